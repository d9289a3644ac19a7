#pragma once

#include "commands/ToolbarItemType.h"
#include "ui/tables/TableViewCell.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Button;
class ImageView;
}

namespace vu {

// A command in the command list editor: its icon and title, and a more button that offers the
// places the command can be sent to (another list, or out of its own).
class ToolbarItemCell : public TableViewCell {
public:
    // Where a row can be sent: its title in the menu and the section it goes to; -1 takes the
    // command out of its own list.
    struct Target {
        std::string title;
        int section { 0 };
    };
    using TargetHandler = std::function<void(int section)>;

    static constexpr int kRemoveSection = -1;

    // A plain empty cell when the interface description cannot be loaded.
    static std::shared_ptr<TableViewCell> make(ToolbarItemType, std::vector<Target>, TargetHandler);
    static std::shared_ptr<platform::View> instantiateNib();

    platform::ImageView* iconView() const { return m_iconView.lock().get(); }
    platform::Button* moreButton() const { return m_moreButton.lock().get(); }
    const std::vector<Target>& targets() const { return m_targets; }
    const std::optional<ToolbarItemType>& toolbarItem() const { return m_toolbarItem; }

    // Shows the targets in a popup menu from the more button; a choice goes to the handler.
    void moreAction(platform::Button&);

    void releaseHandlers() override;

private:
    std::weak_ptr<platform::ImageView> m_iconView;
    std::weak_ptr<platform::Button> m_moreButton;
    TargetHandler m_targetHandler;
    std::vector<Target> m_targets;
    std::optional<ToolbarItemType> m_toolbarItem;
};

} // namespace vu
