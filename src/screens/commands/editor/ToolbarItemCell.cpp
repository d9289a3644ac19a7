/*
 * Builds the table row that shows a command with its icon, its title and a button for sending it
 * elsewhere. make loads the cell by its registered nib name, takes the views laid out by
 * instantiateNib, and fills in the command, targets and handler. A tap on the button runs
 * moreAction, which lists the target titles in a popup and passes the chosen one's section to the
 * handler. The popup answers later, so its callback holds the cell weakly and checks again that
 * there is still a handler to call.
 */
#include "screens/commands/editor/ToolbarItemCell.h"

#include "ui/menus/PopupMenuController.h"
#include "ui/shell/ResponderLookup.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"
#include "ui/controls/ImageRoutines.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

namespace vu {

namespace {

using platform::LayoutAttribute;

constexpr double kIconSize = 24;
constexpr double kToolbarItemSpacing = 12;

// Exists for its side effect during static initialization. The name must stay equal to the one
// make passes to loadFromNib, or make falls back to a plain cell.
[[maybe_unused]] const bool registered = registerCellNib<ToolbarItemCell>("ToolbarItemCell");

} // namespace

std::shared_ptr<platform::View> ToolbarItemCell::instantiateNib()
{
    auto cell = std::make_shared<ToolbarItemCell>();
    auto& content = cell->contentView();
    auto& margins = content.layoutMarginsGuide();
    auto icon = addConstrainedSubview(content, std::make_shared<platform::ImageView>());
    auto label = addConstrainedSubview(content, std::make_shared<platform::Label>());
    auto more = addConstrainedSubview(content, std::make_shared<platform::Button>());
    pinAttribute(*icon, LayoutAttribute::Left, margins, LayoutAttribute::Left);
    pinAttribute(*icon, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    makeSizeConstraint(*icon, LayoutAttribute::Width, kIconSize, "iconWidth");
    makeSizeConstraint(*icon, LayoutAttribute::Height, kIconSize, "iconHeight");
    pinAttribute(*label, LayoutAttribute::Left, *icon, LayoutAttribute::Right, kToolbarItemSpacing);
    pinAttribute(*label, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    // The offset is negative because the label ends before the button begins. With the left margin
    // at 16, the icon spans 16 to 40 and the label starts at 52; a button starting at 300 ends it
    // at 288.
    pinAttribute(*label, LayoutAttribute::Right, *more, LayoutAttribute::Left, -kToolbarItemSpacing);
    pinAttribute(*more, LayoutAttribute::Right, margins, LayoutAttribute::Right);
    pinAttribute(*more, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    cell->setLabel(label);
    cell->m_iconView = icon;
    cell->m_moreButton = more;
    // The button sits inside the cell, so an action holding the cell strongly would form a cycle
    // and neither would be freed.
    std::weak_ptr<platform::Responder> weakCell = cell->weak_from_this();
    more->addAction(platform::kControlEventTouchUpInside, [weakCell](platform::Control& sender) {
        auto self = std::static_pointer_cast<ToolbarItemCell>(weakCell.lock());
        if (auto* button = dynamic_cast<platform::Button*>(&sender); self && button)
            self->moreAction(*button);
    });
    return cell;
}

std::shared_ptr<TableViewCell> ToolbarItemCell::make(ToolbarItemType command, std::vector<Target> targets, TargetHandler handler)
{
    auto cell = std::dynamic_pointer_cast<ToolbarItemCell>(loadFromNib("ToolbarItemCell"));
    if (!cell)
        return std::make_shared<TableViewCell>();
    cell->m_toolbarItem = command;
    auto title = command.listTitle();
    if (auto* label = cell->label()) {
        // Tested on the bare title, because the submenu prefix added below would hide a leading
        // dash and the row would lose its dimming.
        bool dimmed = title.starts_with("—");
        label->setText(command.isSubmenu() ? localizedString("SubMenu") + ": " + title : title);
        if (dimmed)
            label->setTextColor(platform::Color::secondaryLabel());
    }
    if (auto* icon = cell->iconView())
        icon->setImage(command.icon());
    cell->m_targets = std::move(targets);
    cell->m_targetHandler = std::move(handler);
    if (auto* more = cell->moreButton()) {
        more->setHidden(cell->m_targets.empty() || !cell->m_targetHandler);
        auto configuration = more->configuration().value_or(platform::ButtonConfiguration {});
        configuration.contentInsets = { 2, 2, 2, 2 };
        configuration.preferredSymbolScale = platform::ButtonConfiguration::SymbolScale::Medium;
        configuration.image = firstAvailableImage({ "ellipsis.circle" });
        more->setConfiguration(std::move(configuration));
    }
    return cell;
}

void ToolbarItemCell::moreAction(platform::Button& button)
{
    auto* presenter = firstViewController(*this);
    if (!presenter || m_targets.empty())
        return;
    std::vector<PopupItem> items;
    // The popup reports a row number, so the items must keep the order of m_targets: with sections
    // 2, 3 and -1, row 2 yields -1, which is kRemoveSection.
    for (auto& target : m_targets)
        items.push_back(PopupItem::titled(target.title));
    std::weak_ptr<platform::Responder> weakCell = weak_from_this();
    PopupMenuController::present(std::move(items), std::nullopt, std::nullopt, std::nullopt,
        std::static_pointer_cast<platform::View>(button.shared_from_this()), std::nullopt, *presenter, -1,
        [weakCell](int row, std::optional<int>) {
            auto self = std::static_pointer_cast<ToolbarItemCell>(weakCell.lock());
            // releaseHandlers may have run while the popup was open, and calling an empty
            // std::function throws.
            if (!self || !self->m_targetHandler || row < 0 || row >= static_cast<int>(self->m_targets.size()))
                return;
            self->m_targetHandler(self->m_targets[static_cast<std::size_t>(row)].section);
        });
}

void ToolbarItemCell::releaseHandlers()
{
    TableViewCell::releaseHandlers();
    setDeleteHandler(nullptr);
    m_targetHandler = nullptr;
}

} // namespace vu
