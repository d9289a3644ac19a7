#pragma once

#include "platform/foundation/Value.h"
#include "ui/tables/TableViewController.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class View;
}

namespace vu {

// Edits one download rule of a user: its title, whether all or one of its conditions must
// match, its conditions and its actions. Every change goes into a working copy, which is stored
// into "downloadsSmartFolderRules" when the screen goes away; there is no cancel. The rule is
// found again by its "id", so a rule list changed meanwhile elsewhere keeps its other rules.
class DownloadRuleEditViewController : public TableViewController {
public:
    // Told after the screen has gone whether the rule was changed.
    using FinishedHandler = std::function<void(bool modified)>;

    // The rule at `index` of the user's rules, or a new one.
    DownloadRuleEditViewController(User&, std::optional<std::size_t> index, FinishedHandler);
    ~DownloadRuleEditViewController() override;

    const platform::Dictionary& rule() const { return m_rule; }
    bool isModified() const { return m_modified; }

    // The menus of the two add buttons and what their choices append.
    void showConditionMenu(const std::shared_ptr<platform::View>& sender);
    void appendCondition(int kind);
    void showActionMenu(const std::shared_ptr<platform::View>& sender);
    void appendAction(int kind);
    // The folder of the export action at that position: the picker, and what it reports.
    void chooseExportFolder(std::size_t position);
    void storeExportFolder(std::size_t position, const std::optional<std::vector<std::filesystem::path>>& folders);
    // Removes the condition ("rules") or action ("actions") at the position.
    void deleteEntry(const std::string& listKey, std::size_t position);

    // The text beside an export action's folder button.
    static std::string exportDestinationText(const platform::Value* destinationData);
    // The folders directly inside the user's downloads root, as popup items ({"title", "icon"}).
    static std::vector<platform::Dictionary> moveDestinations(User*);

    void willMoveToParent(platform::ViewController*) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

protected:
    void configure() override;
    void buildSections() override;

private:
    using WeakEditor = std::weak_ptr<DownloadRuleEditViewController*>;
    static DownloadRuleEditViewController* editor(const WeakEditor&);
    platform::Array list(std::string_view key) const;
    void storeList(std::string_view key, platform::Array);
    // Changes the element of the list at the position (nothing past its end) and stores the list.
    void changeEntry(std::string_view key, std::size_t position, const std::function<void(platform::Dictionary&)>&);
    void setModified() { m_modified = true; }
    std::shared_ptr<TableViewCell> conditionCell(const platform::Dictionary&, std::size_t position);
    std::shared_ptr<TableViewCell> actionCell(const platform::Dictionary&, std::size_t position);
    void storeRule();
    void endTextEditing();

    std::shared_ptr<DownloadRuleEditViewController*> m_anchor;
    platform::Dictionary m_rule;
    std::optional<std::size_t> m_index;
    FinishedHandler m_finishedHandler;
    bool m_modified { false };
};

} // namespace vu
