/*
 * Builds a row with a title, secondary information and a button that gives a light haptic tap and
 * calls a handler. The button's action is attached while the views are assembled, before any
 * handler exists, and it reads the handler from the cell at each tap. That lets make() supply the
 * handler afterwards and releaseHandlers() take it away without touching the button.
 */
#include "ui/tables/LabelButtonCell.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImpactFeedbackGenerator.h"
#include "platform/ui/Label.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

namespace vu {

namespace {

using platform::LayoutAttribute;

[[maybe_unused]] const bool labelButtonCellRegistered = registerCellNib<LabelButtonCell>("LabelButtonCell");

} // namespace

std::shared_ptr<platform::View> LabelButtonCell::instantiateNib()
{
    auto cell = std::make_shared<LabelButtonCell>();
    // The button stands at the trailing margin at its own width, the information before it, and
    // the title takes what is left, starting where the other rows' titles start.
    auto& content = cell->contentView();
    auto title = addConstrainedSubview(content, std::make_shared<platform::Label>());
    auto info = addConstrainedSubview(content, std::make_shared<platform::Label>());
    auto button = addConstrainedSubview(content, std::make_shared<platform::Button>());
    info->setTextColor(platform::Color::secondaryLabel());
    info->setTextAlignment(platform::TextAlignment::Right);
    for (auto* view : std::initializer_list<platform::View*> { title.get(), info.get(), button.get() })
        pinAttribute(*view, LayoutAttribute::CenterY, content, LayoutAttribute::CenterY);
    pinAttribute(*button, LayoutAttribute::Right, content.layoutMarginsGuide(), LayoutAttribute::Right);
    // The views are chained from the right with gaps of 8: if the button starts at 300, the
    // information ends at 292 and the title ends 8 before the information starts.
    pinAttribute(*info, LayoutAttribute::Right, *button, LayoutAttribute::Left, -8);
    pinToTitleColumn(*title, content);
    pinAttribute(*title, LayoutAttribute::Right, *info, LayoutAttribute::Left, -8);
    cell->setLabel(title);
    // A strong capture would make the cell and its own button keep each other alive.
    std::weak_ptr<platform::Responder> weakCell = cell;
    button->addAction(platform::kControlEventTouchUpInside, [weakCell](platform::Control& sender) {
        auto cell = std::static_pointer_cast<LabelButtonCell>(weakCell.lock());
        if (!cell)
            return;
        // The feedback comes before the handler and does not depend on one being set.
        platform::ImpactFeedbackGenerator(platform::ImpactFeedbackGenerator::Style::Light).impactOccurred();
        if (cell->m_selectHandler)
            cell->m_selectHandler(static_cast<platform::Button&>(sender));
    });
    cell->m_button = button;
    cell->m_infoLabel = info;
    return cell;
}

std::shared_ptr<TableViewCell> LabelButtonCell::make(
    std::string title, std::optional<std::string> info, std::string buttonTitle, bool enabled, SelectHandler selectHandler)
{
    auto cell = std::dynamic_pointer_cast<LabelButtonCell>(loadFromNib("LabelButtonCell"));
    // If the named view is not of this class, the caller gets a plain empty cell instead of a null
    // pointer.
    if (!cell)
        return std::make_shared<TableViewCell>();
    cell->label()->setText(std::move(title));
    auto& button = *cell->button();
    button.setCornerRadius(8);
    button.setTitle(std::move(buttonTitle));
    button.setEnabled(enabled);
    cell->infoLabel()->setText(std::move(info));
    cell->m_selectHandler = std::move(selectHandler);
    return cell;
}

void LabelButtonCell::releaseHandlers()
{
    TableViewCell::releaseHandlers();
    // Frees whatever the handler captured; the button stays usable and still gives its feedback.
    m_selectHandler = nullptr;
}

} // namespace vu
