/*
 * Shows a title with the icon chosen from a list, and opens the icon grid when the row is
 * selected. The cell is registered under its class name, and make loads it by that name and then
 * fills in the title, the icons and the handler. The list and the selected index are the state
 * that counts: currentName turns them into a name, and updateIcon turns the name into the picture.
 * A choice in the grid comes back as a name, is turned into an index again, redraws the icon and
 * goes to the result handler.
 */
#include "ui/controls/IconSelectionCell.h"

#include "ui/shell/ResponderLookup.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "ui/controls/IconSelectionViewController.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

#include <algorithm>

namespace vu {

namespace {

using platform::LayoutAttribute;

// Only the side effect of the initializer matters: it registers the class during static
// initialization, so that loadFromNib can find it by name in make.
[[maybe_unused]] const bool iconSelectionCellRegistered = registerCellNib<IconSelectionCell>("IconSelectionCell");

constexpr double kIconSide = 30;

} // namespace

std::shared_ptr<platform::View> IconSelectionCell::instantiateNib()
{
    auto cell = std::make_shared<IconSelectionCell>();
    auto& content = cell->contentView();
    // The chosen icon is the row's value: it stands at the trailing margin, where the popup
    // rows show theirs, with the (unused) detail before it and the title before that.
    auto label = addConstrainedSubview(content, std::make_shared<platform::Label>());
    auto detail = addConstrainedSubview(content, std::make_shared<platform::Label>());
    detail->setTextColor(platform::Color::secondaryLabel());
    auto icon = addConstrainedSubview(content, std::make_shared<platform::ImageView>());
    icon->setContentMode(platform::ImageView::ContentMode::ScaleAspectFit);
    makeSizeConstraint(*icon, LayoutAttribute::Width, kIconSide, "width");
    makeSizeConstraint(*icon, LayoutAttribute::Height, kIconSide, "height");
    // The chain runs from the title column through the detail to the icon, with 8 points between
    // neighbours, and ends at the trailing margin. The offsets are negative because each view's
    // right edge lies before the next one's left edge.
    pinToTitleColumn(*label, content);
    pinAttribute(*label, LayoutAttribute::Right, *detail, LayoutAttribute::Left, -8);
    pinAttribute(*detail, LayoutAttribute::Right, *icon, LayoutAttribute::Left, -8);
    pinAttribute(*icon, LayoutAttribute::Right, content.layoutMarginsGuide(), LayoutAttribute::Right);
    for (auto* view : std::initializer_list<platform::View*> { label.get(), detail.get(), icon.get() })
        pinAttribute(*view, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    // The cell's own references to the detail and the icon are weak; the content view they were
    // added to keeps them alive.
    cell->setLabel(label);
    cell->m_detailLabel = detail;
    cell->m_iconView = icon;
    return cell;
}

std::shared_ptr<TableViewCell> IconSelectionCell::make(
    const std::string& text, std::vector<std::string> icons, int selectedIndex, int columns, ResultHandler resultHandler)
{
    auto cell = std::dynamic_pointer_cast<IconSelectionCell>(loadFromNib("IconSelectionCell"));
    // If no cell of this class could be loaded, the table still gets a plain row instead of null.
    if (!cell)
        return std::make_shared<TableViewCell>();
    cell->label()->setText(text);
    cell->m_icons = std::move(icons);
    cell->m_columns = columns;
    cell->iconView()->setCornerRadius(5);
    cell->m_selectedIndex = selectedIndex;
    // Reads the icon list and the selected index, so both must be set before this call.
    cell->updateIcon();
    cell->m_resultHandler = std::move(resultHandler);
    cell->showPopupIndicator();
    return cell;
}

std::string IconSelectionCell::currentName() const
{
    // An index outside the list, or an empty list, gives an empty name. The row then shows no
    // icon, and the grid opens with none marked.
    if (m_selectedIndex < 0 || m_selectedIndex >= static_cast<int>(m_icons.size()))
        return {};
    return m_icons[static_cast<std::size_t>(m_selectedIndex)];
}

void IconSelectionCell::updateIcon()
{
    iconView()->setImage(iconNamed(currentName()));
}

void IconSelectionCell::select(TableViewController&, bool)
{
    // The grid needs a view controller to present it; a cell that is in none ignores the
    // selection.
    auto* presenter = firstViewController(*this);
    if (!presenter)
        return;
    auto name = currentName();
    // The grid may outlast the cell, so its handler holds the cell weakly and drops the choice if
    // the cell is gone.
    std::weak_ptr<platform::Responder> weakCell = weak_from_this();
    IconSelectionViewController::present(*presenter, *iconView(), m_icons,
        name.empty() ? std::nullopt : std::optional(name), m_columns, [weakCell](const std::string& chosen) {
            auto cell = std::static_pointer_cast<IconSelectionCell>(weakCell.lock());
            if (!cell)
                return;
            // The grid reports a name, so a name that occurs twice gives the index of its first
            // place: with "a", "b", "a", choosing the last one reports 0. A name not in the list
            // also gives 0.
            auto found = std::ranges::find(cell->m_icons, chosen);
            cell->m_selectedIndex = found == cell->m_icons.end() ? 0 : static_cast<int>(found - cell->m_icons.begin());
            cell->updateIcon();
            if (cell->m_resultHandler)
                cell->m_resultHandler(cell->m_selectedIndex);
        });
}

void IconSelectionCell::releaseHandlers()
{
    TableViewCell::releaseHandlers();
    // A grid still open after this can change the icon shown, but its choice is no longer
    // reported.
    m_resultHandler = nullptr;
}

} // namespace vu
