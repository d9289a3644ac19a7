/*
 * Builds and fills a row that adds a captioned button to the two switches of its base class.
 * instantiateNib() creates the views and wires the button, and make() loads such a cell by name
 * and then sets texts, states and handlers. Flips take the base class's path to the result
 * handler, while a press goes through selectAction() to a handler of its own.
 */
#include "ui/tables/FilterButtonCheckCheckCell.h"

#include "foundation/locale/LocalizedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

namespace vu {

namespace {

using platform::LayoutAttribute;

// The initializer is run for its effect. The name must match the one make() loads, or make() ends
// in its plain fallback cell.
[[maybe_unused]] const bool filterButtonCheckCheckCellRegistered = registerCellNib<FilterButtonCheckCheckCell>("FilterButtonCheckCheckCell");

} // namespace

std::shared_ptr<platform::View> FilterButtonCheckCheckCell::instantiateNib()
{
    auto cell = std::make_shared<FilterButtonCheckCheckCell>();
    auto& content = cell->contentView();
    auto label = addConstrainedSubview(content, std::make_shared<platform::Label>());
    pinAttribute(*label, LayoutAttribute::Left, content.layoutMarginsGuide(), LayoutAttribute::Left);
    pinAttribute(*label, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    // Comes before the button because the view it returns, the first switch's caption, is what the
    // button is pinned to.
    auto switches = cell->addSwitches();
    auto button = addConstrainedSubview(content, std::make_shared<platform::Button>());
    auto caption = addConstrainedSubview(content, std::make_shared<platform::Label>());
    pinAttribute(*button, LayoutAttribute::Right, *switches, LayoutAttribute::Left, -12);
    pinAttribute(*button, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    pinAttribute(*caption, LayoutAttribute::Right, *button, LayoutAttribute::Left, -6);
    pinAttribute(*caption, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    // The action holds the cell weakly: a shared pointer would let the cell's own button keep the
    // cell alive in a cycle.
    std::weak_ptr<platform::Responder> weakCell = cell;
    button->addAction(platform::kControlEventTouchUpInside, [weakCell](platform::Control& sender) {
        if (auto cell = std::static_pointer_cast<FilterButtonCheckCheckCell>(weakCell.lock()))
            cell->selectAction(static_cast<platform::Button&>(sender));
    });
    cell->setLabel(label);
    cell->m_selectButton = button;
    cell->m_selectLabel = caption;
    return cell;
}

std::shared_ptr<TableViewCell> FilterButtonCheckCheckCell::make(std::string label, std::string buttonCaption, std::string firstCaption,
    bool firstOn, std::string secondCaption, bool secondOn, SelectHandler selectHandler, ResultHandler resultHandler)
{
    auto cell = std::dynamic_pointer_cast<FilterButtonCheckCheckCell>(loadFromNib("FilterButtonCheckCheckCell"));
    // A failed load or a cell of another type gives an empty plain cell, so callers need no null
    // check; the handlers are then dropped.
    if (!cell)
        return std::make_shared<TableViewCell>();
    cell->label()->setText(std::move(label));
    cell->selectLabel()->setText(std::move(buttonCaption));
    cell->selectButton()->setTitle(localizedString("Select"));
    cell->selectButton()->setCornerRadius(8);
    cell->setSwitches(std::move(firstCaption), firstOn, std::move(secondCaption), secondOn, std::move(resultHandler));
    cell->m_selectHandler = std::move(selectHandler);
    return cell;
}

void FilterButtonCheckCheckCell::selectAction(platform::Button& sender)
{
    if (m_selectHandler)
        m_selectHandler(sender);
}

// Once both handlers are empty, later presses and flips find nothing to call, and whatever the
// handlers captured is let go.
void FilterButtonCheckCheckCell::releaseHandlers()
{
    FilterCheckCheckCell::releaseHandlers();
    m_selectHandler = nullptr;
}

} // namespace vu
