/*
 * Runs the operator popup for rows that pair an operator with another value. A subclass calls
 * addOperatorButton() while building its views and setOperators() when filling the cell, in that
 * order, since the title is written to the button. A press opens the titles through
 * presentPopup(), and a pick updates the index and ends in the subclass's reportOperatorChange().
 */
#include "ui/tables/FilterOperatorCell.h"

#include "ui/menus/PopupMenuController.h"
#include "ui/shell/ResponderLookup.h"
#include "foundation/rules/ListEditing.h"
#include "platform/ui/Button.h"
#include "ui/controls/ImageRoutines.h"
#include "ui/tables/CellViews.h"

namespace vu {

using platform::LayoutAttribute;

std::shared_ptr<platform::Button> FilterOperatorCell::makePopupButton()
{
    auto button = std::make_shared<platform::Button>();
    button->setImage(firstAvailableImage({ "chevron.up.chevron.down" }));
    // The system mirrors the button and then its title and image back, so that the image
    // follows the title: the configuration says the same directly.
    auto configuration = button->configuration().value_or(platform::ButtonConfiguration {});
    // Changes only the image's place; the rest of the button's configuration is kept if it has
    // one.
    configuration.imagePlacement = platform::ButtonConfiguration::ImagePlacement::Trailing;
    button->setConfiguration(std::move(configuration));
    return button;
}

// Pins the vertical centre only. The caller must place the button horizontally, as it alone knows
// what stands beside it.
std::shared_ptr<platform::Button> FilterOperatorCell::addOperatorButton(FilterOperatorCell& cell)
{
    auto& content = cell.contentView();
    auto button = addConstrainedSubview(content, makePopupButton());
    pinAttribute(*button, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    std::weak_ptr<platform::Responder> weakCell = cell.weak_from_this();
    button->addAction(platform::kControlEventTouchUpInside, [weakCell](platform::Control& sender) {
        if (auto cell = std::static_pointer_cast<FilterOperatorCell>(weakCell.lock()))
            cell->operatorAction(static_cast<platform::Button&>(sender));
    });
    cell.m_operatorButton = button;
    return button;
}

// The index is stored unchecked; updateOperatorTitle() copes with one outside the list.
void FilterOperatorCell::setOperators(std::vector<std::string> values, int selectedIndex)
{
    m_operatorValues = std::move(values);
    m_selectedOperatorIndex = selectedIndex;
    updateOperatorTitle();
}

void FilterOperatorCell::updateOperatorTitle()
{
    std::optional<std::string> title;
    // With three titles, 0 to 2 show one, while -1 or 3 clears the button's title.
    if (isPosition(m_operatorValues, m_selectedOperatorIndex))
        title = m_operatorValues[static_cast<std::size_t>(m_selectedOperatorIndex)];
    operatorButton()->setTitle(std::move(title));
}

void FilterOperatorCell::operatorAction(platform::Button& sender)
{
    presentPopup(sender, popupItems(m_operatorValues), m_selectedOperatorIndex, [](FilterOperatorCell& cell, int row) {
        // The index must be stored before the report, because subclasses read it back through
        // selectedOperatorIndex().
        cell.m_selectedOperatorIndex = row;
        cell.updateOperatorTitle();
        cell.reportOperatorChange();
    });
}

void FilterOperatorCell::presentPopup(platform::Button& sender, std::vector<PopupItem> items, int selection,
    std::function<void(FilterOperatorCell&, int)> picked)
{
    // Without a view controller to present from, the press does nothing.
    auto* presenter = firstViewController(*this);
    if (!presenter)
        return;
    // The menu may outlast the cell, so a pick made after the cell is gone is ignored.
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    PopupMenuController::present(std::move(items), std::nullopt, std::nullopt, std::nullopt, sender.sharedView(), std::nullopt,
        *presenter, selection, [weakThis, picked = std::move(picked)](int row, std::optional<int>) {
            if (auto cell = std::static_pointer_cast<FilterOperatorCell>(weakThis.lock()))
                picked(*cell, row);
        });
}

} // namespace vu
