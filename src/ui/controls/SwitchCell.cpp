/*
 * Builds a caption row with a switch and passes its changes to one handler. Taps arrive through
 * the value-changed action and the keyboard through keyboardSelect; both end in switchAction,
 * which reads the state off the switch, so the switch must be changed before that call.
 */
#include "ui/controls/SwitchCell.h"

#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/CellViews.h"

namespace vu {

namespace {

[[maybe_unused]] const bool switchCellRegistered = registerCellNib<SwitchCell>("SwitchCell");

} // namespace

std::shared_ptr<platform::View> SwitchCell::instantiateNib()
{
    auto cell = std::make_shared<SwitchCell>();
    auto control = std::make_shared<platform::Switch>();
    addTitleAndControl(*cell, control);
    cell->m_switchButton = control;
    cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    // The cell holds the switch, so a strong reference in the switch's action would form a cycle.
    std::weak_ptr<platform::Responder> weakCell = cell;
    control->addAction(platform::kControlEventValueChanged, [weakCell](platform::Control&) {
        if (auto cell = std::static_pointer_cast<SwitchCell>(weakCell.lock()))
            cell->switchAction();
    });
    return cell;
}

std::shared_ptr<TableViewCell> SwitchCell::make(const std::string& text, bool state, ResultHandler resultHandler)
{
    auto cell = std::dynamic_pointer_cast<SwitchCell>(loadFromNib("SwitchCell"));
    if (!cell)
        return std::make_shared<TableViewCell>();
    cell->label()->setText(text);
    // Set before the handler is stored, so the starting state is not reported as a change.
    cell->switchButton()->setOn(state, false);
    cell->m_resultHandler = std::move(resultHandler);
    return cell;
}

void SwitchCell::switchAction()
{
    if (m_resultHandler)
        m_resultHandler(switchButton()->isOn());
}

void SwitchCell::releaseHandlers()
{
    TableViewCell::releaseHandlers();
    m_resultHandler = nullptr;
}

void SwitchCell::keyboardSelect(TableViewController&, bool)
{
    auto* control = switchButton();
    control->setOn(!control->isOn(), false);
    switchAction();
}

} // namespace vu
