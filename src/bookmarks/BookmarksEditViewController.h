#pragma once

#include "platform/foundation/Value.h"
#include "ui/tables/TableViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class BarButtonItem;
}

namespace vu {

// The form of one node of the bookmark tree: title and address of a bookmark, title and flags of
// a folder, the colour label and the folder the node lives in. It edits a copy and writes it back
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
    void viewWillDisappear(bool animated) override;

protected:
    void configure() override;
    void buildSections() override;
    std::optional<BarItems> leftBarItems() override;
    std::optional<BarItems> rightBarItems() override;

private:
    void setText(std::string_view key, const std::string& text);
    void takeTypedTexts();
    void save();

    platform::Dictionary m_bookmark;
    std::optional<std::string> m_folderId;
    std::optional<std::string> m_destinationId;
    bool m_wasFavorites { false };
    std::function<void()> m_finishedHandler;
    bool m_modified { false };
    bool m_dontSave { false };
    bool m_finished { false };
    std::shared_ptr<platform::BarButtonItem> m_cancelItem;
    std::shared_ptr<platform::BarButtonItem> m_saveItem;
};

} // namespace vu
