#pragma once

#include "platform/foundation/Value.h"
#include "ui/tables/TableViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class BarButtonItem;
class Button;
}

namespace vu {

// The form of one node of the bookmark tree: title and address of a bookmark, title and flags of
// a folder, title and rules of a smart folder, the colour label and the folder the node lives in. It edits a copy and writes it back
// when the screen goes away, only when something changed, or when the node is new (it has no id:
// the add-bookmark command's page or tabs), which Cancel leaves out.
class BookmarksEditViewController final : public TableViewController {
public:
    static constexpr double kPreferredWidth = 450;

    BookmarksEditViewController(User&, platform::Dictionary node, std::optional<std::string> folderId,
        std::function<void()> finishedHandler);

    const platform::Dictionary& bookmark() const { return m_bookmark; }
    const std::optional<std::string>& folderId() const { return m_folderId; }
    const std::optional<std::string>& destinationId() const { return m_destinationId; }
    bool isModified() const { return m_modified; }
    bool isNew() const;

    void cancelAction();
    void saveAction();
    // The "Add Rule" menu's entries, in order: "URL", "Title", "Label", "IsFolder", "DateDays",
    // "DateDate". Appends a new check of that kind to a smart folder's rules.
    void appendCheck(int entry);
    // Removes the check at the position of the rules' "checks" (rows address their check so).
    void deleteCheck(std::size_t position);
    void viewWillDisappear(bool animated) override;

protected:
    void configure() override;
    void buildSections() override;
    std::optional<BarItems> leftBarItems() override;
    std::optional<BarItems> rightBarItems() override;

private:
    void setText(std::string_view key, const std::string& text);
    void takeTypedTexts();
    void buildRuleSections();
    std::shared_ptr<TableViewCell> checkCell(const platform::Dictionary& check, std::size_t position);
    void showAddRuleMenu(platform::Button&);
    // Rewrites the check at the position (while it is still there) and stores the rules.
    void changeCheck(std::size_t position, const std::function<void(platform::Dictionary&)>&);
    // Stores the shared checks in the shared rules, and those as the node's "rules".
    void writeBackChecks();
    void storeRules();
    void save();

    platform::Dictionary m_bookmark;
    std::optional<std::string> m_folderId;
    std::optional<std::string> m_destinationId;
    bool m_wasFavorites { false };
    std::function<void()> m_finishedHandler;
    bool m_modified { false };
    bool m_dontSave { false };
    bool m_finished { false };
    // A smart folder's rules record and its checks as the last build read them; every rule row
    // edits these two.
    platform::Dictionary m_rules;
    platform::Array m_checks;
    std::shared_ptr<platform::BarButtonItem> m_cancelItem;
    std::shared_ptr<platform::BarButtonItem> m_saveItem;
};

} // namespace vu
