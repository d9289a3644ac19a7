/*
 * Builds a row with a title, a popup button under it and a captioned switch on the right. The
 * chosen index and the menu entries are kept in the cell, while the switch itself holds the on or
 * off state. A choice in the menu and a flip of the switch both end in the one result handler,
 * which is given the pair of values each time, so the receiver needs no memory of the other half.
 */
#include "ui/editors/FilterCheckPopupCell.h"

#include "ui/menus/PopupMenuController.h"
#include "ui/shell/ResponderLookup.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

namespace vu {

namespace {

[[maybe_unused]] const bool filterCheckPopupCellRegistered = registerCellNib<FilterCheckPopupCell>("FilterCheckPopupCell");

using platform::LayoutAttribute;

} // namespace

std::shared_ptr<platform::View> FilterCheckPopupCell::instantiateNib()
{
    auto cell = std::make_shared<FilterCheckPopupCell>();
    auto& content = cell->contentView();
    auto title = addConstrainedSubview(content, std::make_shared<platform::Label>());
    auto popup = addConstrainedSubview(content, std::make_shared<platform::Button>());
    auto checkLabel = addConstrainedSubview(content, std::make_shared<platform::Label>());
    auto check = addConstrainedSubview(content, std::make_shared<platform::Switch>());
    // The chevron follows the title: the image sits on the trailing side of the button.
    auto configuration = platform::ButtonConfiguration {};
    configuration.image = platform::Image::systemImage("chevron.up.chevron.down");
    configuration.imagePadding = 4;
    popup->setConfiguration(configuration);
    pinToTitleColumn(*title, content);
    pinAttribute(*title, LayoutAttribute::Top, content.layoutMarginsGuide(), LayoutAttribute::Top);
    pinAttribute(*popup, LayoutAttribute::Left, *title, LayoutAttribute::Left);
    pinAttribute(*popup, LayoutAttribute::Top, *title, LayoutAttribute::Bottom, 4);
    pinAttribute(*check, LayoutAttribute::Right, content.layoutMarginsGuide(), LayoutAttribute::Right);
    pinAttribute(*check, LayoutAttribute::CenterY, *popup, LayoutAttribute::CenterY);
    // The offset is negative because the caption ends 8 before the left edge of the switch.
    pinAttribute(*checkLabel, LayoutAttribute::Right, *check, LayoutAttribute::Left, -8);
    pinAttribute(*checkLabel, LayoutAttribute::CenterY, *popup, LayoutAttribute::CenterY);
    // Both actions below hold the cell weakly, as the cell's own subviews keep them and a strong
    // capture would keep the cell alive.
    std::weak_ptr<platform::Responder> weakCell = cell;
    popup->addAction(platform::kControlEventTouchUpInside, [weakCell](platform::Control& sender) {
        if (auto cell = std::static_pointer_cast<FilterCheckPopupCell>(weakCell.lock()))
            cell->showMenu(static_cast<platform::Button&>(sender));
    });
    check->addAction(platform::kControlEventValueChanged, [weakCell](platform::Control&) {
        if (auto cell = std::static_pointer_cast<FilterCheckPopupCell>(weakCell.lock()))
            cell->switchAction();
    });
    cell->setLabel(title);
    cell->m_popupButton = popup;
    cell->m_checkButton = check;
    cell->m_checkLabel = checkLabel;
    return cell;
}

std::shared_ptr<TableViewCell> FilterCheckPopupCell::make(std::string title, std::vector<platform::Dictionary> menu,
    int selectedIndex, std::string checkTitle, bool isOn, ResultHandler resultHandler)
{
    auto cell = std::dynamic_pointer_cast<FilterCheckPopupCell>(loadFromNib("FilterCheckPopupCell"));
    if (!cell)
        return std::make_shared<TableViewCell>();
    cell->label()->setText(std::move(title));
    cell->checkLabel()->setText(std::move(checkTitle));
    cell->checkButton()->setOn(isOn);
    cell->m_selectedIndex = selectedIndex;
    // The menu has to be in place before showTitle, which looks the index up in m_menu.
    cell->m_menu = std::move(menu);
    cell->m_resultHandler = std::move(resultHandler);
    cell->showTitle(selectedIndex);
    return cell;
}

void FilterCheckPopupCell::showTitle(int index)
{
    // Stays without a value when the index is outside the menu or the entry has no text title, and
    // the button's title is then cleared. With three entries, the indexes -1 and 3 both end that
    // way.
    std::optional<std::string> title;
    if (index >= 0 && index < static_cast<int>(m_menu.size())) {
        if (auto* text = platform::find(m_menu[index], "title"); text && text->isString())
            title = *text->string();
    }
    popupButton()->setTitle(std::move(title));
}

void FilterCheckPopupCell::showMenu(platform::Button& sender)
{
    // The menu is presented from a view controller, so a tap does nothing while the row has none
    // above it.
    auto* presenter = firstViewController(*this);
    if (!presenter)
        return;
    std::vector<PopupItem> items;
    // One item is made for each entry in the same order, so the row the menu reports can serve as
    // an index into m_menu.
    for (auto& entry : m_menu)
        items.push_back(PopupItem::fromDictionary(entry));
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    PopupMenuController::present(std::move(items), std::nullopt, std::nullopt, std::nullopt, sender.sharedView(),
        std::nullopt, *presenter, m_selectedIndex, [weakThis](int row, std::optional<int>) {
            auto cell = std::static_pointer_cast<FilterCheckPopupCell>(weakThis.lock());
            // The cell may be gone by the time a row is chosen, and the row is checked against the
            // menu the cell holds at that moment.
            if (!cell || row < 0 || row >= static_cast<int>(cell->m_menu.size()))
                return;
            // Index and title change before the handler runs, so a handler that asks
            // selectedIndex() already gets the new choice.
            cell->m_selectedIndex = row;
            cell->showTitle(row);
            if (cell->m_resultHandler)
                cell->m_resultHandler(cell->checkButton()->isOn(), row);
        });
}

void FilterCheckPopupCell::switchAction()
{
    // The switch has already changed when this runs, and the index is the one last chosen or given
    // to make.
    if (m_resultHandler)
        m_resultHandler(checkButton()->isOn(), m_selectedIndex);
}

void FilterCheckPopupCell::releaseHandlers()
{
    TableViewCell::releaseHandlers();
    // From here on a choice or a flip still changes what the row shows but is reported to nobody,
    // and whatever the handler captured is released.
    m_resultHandler = nullptr;
}

} // namespace vu
