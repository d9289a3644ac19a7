/*
 * Lays out a title with two captioned switches and reports both states together. instantiateNib()
 * builds the views, with addSwitches() kept apart so that a subclass can place more views to the
 * left of them. make() then fills the cell through setSwitches(), which needs the switches to
 * exist already. Each flip runs switchAction(), which reads both switches afresh instead of
 * keeping a copy of their states.
 */
#include "ui/tables/FilterCheckCheckCell.h"

#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

namespace vu {

namespace {

using platform::LayoutAttribute;

// Registers under the same name that make() passes to loadFromNib(); the two strings must change
// together.
[[maybe_unused]] const bool filterCheckCheckCellRegistered = registerCellNib<FilterCheckCheckCell>("FilterCheckCheckCell");

} // namespace

std::shared_ptr<platform::View> FilterCheckCheckCell::instantiateNib()
{
    auto cell = std::make_shared<FilterCheckCheckCell>();
    auto& content = cell->contentView();
    auto label = addConstrainedSubview(content, std::make_shared<platform::Label>());
    pinAttribute(*label, LayoutAttribute::Left, content.layoutMarginsGuide(), LayoutAttribute::Left);
    pinAttribute(*label, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    cell->addSwitches();
    cell->setLabel(label);
    return cell;
}

// Must run on a cell that a shared pointer already owns, so not from a constructor: otherwise
// weak_from_this() is empty and the switch actions would never find the cell.
std::shared_ptr<platform::View> FilterCheckCheckCell::addSwitches()
{
    auto& content = contentView();
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    // The item the next switch is placed against. It is the margin's right edge at first, then the
    // left edge of the caption added last.
    platform::LayoutItem* trailing = &content.layoutMarginsGuide();
    auto trailingAttribute = LayoutAttribute::Right;
    std::shared_ptr<platform::View> leftmost;
    // Built from the trailing edge: the second switch and its caption, then the first.
    for (auto* outlets : { &m_checkButton2, &m_checkButton1 }) {
        auto toggle = addConstrainedSubview(content, std::make_shared<platform::Switch>());
        auto caption = addConstrainedSubview(content, std::make_shared<platform::Label>());
        // The second switch sits flush with the margin (offset 0); the first ends 12 to the left
        // of the second one's caption.
        pinAttribute(*toggle, LayoutAttribute::Right, *trailing, trailingAttribute, trailing == &content.layoutMarginsGuide() ? 0 : -12);
        pinAttribute(*toggle, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
        pinAttribute(*caption, LayoutAttribute::Right, *toggle, LayoutAttribute::Left, -6);
        pinAttribute(*caption, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
        // Both switches share this action, as the report doesn't depend on which one was flipped.
        toggle->addAction(platform::kControlEventValueChanged, [weakThis](platform::Control&) {
            if (auto cell = std::static_pointer_cast<FilterCheckCheckCell>(weakThis.lock()))
                cell->switchAction();
        });
        *outlets = toggle;
        (outlets == &m_checkButton1 ? m_checkLabel1 : m_checkLabel2) = caption;
        trailing = caption.get();
        trailingAttribute = LayoutAttribute::Left;
        leftmost = caption;
    }
    // The loop ends with the first switch, so this is its caption.
    return leftmost;
}

std::shared_ptr<TableViewCell> FilterCheckCheckCell::make(std::string label, std::string firstCaption, bool firstOn,
    std::string secondCaption, bool secondOn, ResultHandler resultHandler)
{
    auto cell = std::dynamic_pointer_cast<FilterCheckCheckCell>(loadFromNib("FilterCheckCheckCell"));
    if (!cell)
        return std::make_shared<TableViewCell>();
    cell->label()->setText(std::move(label));
    cell->setSwitches(std::move(firstCaption), firstOn, std::move(secondCaption), secondOn, std::move(resultHandler));
    return cell;
}

// Stores the handler last, so setting the initial states can't report to it.
void FilterCheckCheckCell::setSwitches(std::string firstCaption, bool firstOn, std::string secondCaption, bool secondOn,
    ResultHandler resultHandler)
{
    checkLabel1()->setText(std::move(firstCaption));
    checkButton1()->setOn(firstOn);
    checkLabel2()->setText(std::move(secondCaption));
    checkButton2()->setOn(secondOn);
    m_resultHandler = std::move(resultHandler);
}

void FilterCheckCheckCell::switchAction()
{
    if (m_resultHandler)
        m_resultHandler(checkButton1()->isOn(), checkButton2()->isOn());
}

// Leaves the switches working on screen, but switchAction() then finds no handler and stays
// silent.
void FilterCheckCheckCell::releaseHandlers()
{
    TableViewCell::releaseHandlers();
    m_resultHandler = nullptr;
}

} // namespace vu
