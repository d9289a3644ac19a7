/*
 * Runs a small panel for choosing one of a numbered run of elements and how widely to hide it.
 * make() stores the start position, the count and two callbacks; loadView() builds the controls
 * and viewDidLoad() fills and measures them. A successful step goes straight to the select
 * callback, while the destination and the confirmation gather in m_hideType and m_isConfirmed.
 * Cancel and Hide set these and dismiss; the result leaves through viewWillDisappear(), so both
 * must be settled before the dismissal starts.
 */
#include "screens/filters/HideElementSelectionController.h"

#include "ui/menus/PopupMenuController.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImpactFeedbackGenerator.h"
#include "platform/ui/Label.h"
#include "platform/ui/StackView.h"

#include <utility>

namespace vu {

namespace {

    constexpr double kHideButtonCornerRadius = 7;

    void playLightImpact() { platform::ImpactFeedbackGenerator(platform::ImpactFeedbackGenerator::Style::Light).impactOccurred(); }

} // namespace

std::shared_ptr<HideElementSelectionController> HideElementSelectionController::make(
    int value, int count, HideElementType defaultHideMode, SelectHandler select, FinishedHandler finished)
{
    auto controller = std::make_shared<HideElementSelectionController>();
    controller->m_value = value;
    controller->m_count = count;
    controller->m_defaultHideMode = defaultHideMode;
    controller->m_selectHandler = std::move(select);
    controller->m_finishedHandler = std::move(finished);
    return controller;
}

void HideElementSelectionController::loadView()
{
    auto weak = weak_from_this();
    // The controller owns these buttons, so their actions hold it weakly; a strong reference would
    // form a cycle and keep the panel alive after it closes.
    auto button = [weak](void (HideElementSelectionController::*action)()) {
        auto made = std::make_shared<platform::Button>();
        made->addAction(platform::kControlEventTouchUpInside, [weak, action](platform::Control&) {
            if (auto self = std::static_pointer_cast<HideElementSelectionController>(weak.lock()))
                ((*self).*action)();
        });
        return made;
    };
    m_prevButton = button(&HideElementSelectionController::prevAction);
    m_prevButton->setTitle("◀");
    m_nextButton = button(&HideElementSelectionController::nextAction);
    m_nextButton->setTitle("▶");
    m_cancelButton = button(&HideElementSelectionController::cancelAction);
    m_hideButton = button(&HideElementSelectionController::hideAction);
    m_popupButton = button(&HideElementSelectionController::destinationAction);
    m_label = std::make_shared<platform::Label>();
    m_label->setNumberOfLines(0);
    m_filterLabel = std::make_shared<platform::Label>();

    auto steps = std::make_shared<platform::StackView>(std::vector<std::shared_ptr<platform::View>> { m_prevButton, m_nextButton });
    auto destination = std::make_shared<platform::StackView>(std::vector<std::shared_ptr<platform::View>> { m_filterLabel, m_popupButton });
    auto decision = std::make_shared<platform::StackView>(std::vector<std::shared_ptr<platform::View>> { m_cancelButton, m_hideButton });
    for (auto& row : { steps, destination, decision }) {
        row->setSpacing(8);
        row->setDistribution(platform::StackView::Distribution::FillEqually);
    }
    auto column = std::make_shared<platform::StackView>(
        std::vector<std::shared_ptr<platform::View>> { m_label, steps, destination, decision });
    column->setAxis(platform::LayoutAxis::Vertical);
    column->setSpacing(12);
    setView(column);
}

void HideElementSelectionController::viewDidLoad()
{
    KeyCommandViewController::viewDidLoad();
    m_label->setText(localizedString("HideElementSelectionDescription"));
    for (auto* button : { m_prevButton.get(), m_nextButton.get(), m_cancelButton.get(), m_hideButton.get() })
        button->setCornerRadius(kHideButtonCornerRadius);
    m_cancelButton->setTitle(localizedString("Cancel"));
    m_hideButton->setTitle(localizedString("Hide"));
    m_filterLabel->setText(localizedString("HideElementDestination"));
    m_prevButton->setAccessibilityLabel(localizedString("IncreaseHiddenArea"));
    m_nextButton->setAccessibilityLabel(localizedString("DecreaseHiddenArea"));
    // The texts set above count in the measured size, so they come first. The width gets a tenth
    // more: a fitting size of 200 by 150 becomes 220 by 150.
    auto fitting = view().systemLayoutSizeFitting({ 0, 0 }, 750, 750);
    setPreferredContentSize({ fitting.width * 1.1, fitting.height });
    updateControls();
}

void HideElementSelectionController::updateControls()
{
    // Positions run from 0 to m_count - 1. Of 3 elements, position 0 disables the back button and
    // position 2 the forward one; with a single element both are disabled.
    m_prevButton->setEnabled(m_value > 0);
    m_nextButton->setEnabled(m_value < m_count - 1);
    // Off here means that no destination was picked yet, so the default is shown without being
    // stored.
    auto shown = m_hideType == HideElementType::off ? m_defaultHideMode : m_hideType;
    m_popupButton->setTitle(localizedString(shown == HideElementType::site ? "WholeSite" : "PageOnly"));
}

void HideElementSelectionController::step(int delta)
{
    playLightImpact();
    int next = m_value + delta;
    // The end is tested here too because the actions are public and don't depend on a button being
    // enabled. At position 2 of 3, a step forward gives the tap feedback but neither moves nor
    // calls the handler.
    if (delta < 0 ? m_value <= 0 : m_value >= m_count - 1)
        return;
    m_value = next;
    if (m_selectHandler)
        m_selectHandler(m_value);
    updateControls();
}

void HideElementSelectionController::prevAction() { step(-1); }

void HideElementSelectionController::nextAction() { step(1); }

void HideElementSelectionController::cancelAction()
{
    playLightImpact();
    // Drops a destination picked earlier, so hideType() also reads off after a cancel.
    m_hideType = HideElementType::off;
    dismiss(true);
}

void HideElementSelectionController::hideAction()
{
    playLightImpact();
    // Confirming without a choice from the menu takes the default. Type and flag are set before
    // dismiss() because viewWillDisappear() reads them.
    if (m_hideType == HideElementType::off)
        m_hideType = m_defaultHideMode;
    m_isConfirmed = true;
    dismiss(true);
}

void HideElementSelectionController::destinationAction()
{
    auto weak = weak_from_this();
    // The order of these titles fixes the row numbers that chooseDestination() decodes.
    PopupMenuController::present(popupItems({ localizedString("PageOnly"), localizedString("WholeSite") }), std::nullopt,
        std::nullopt, std::nullopt, std::static_pointer_cast<platform::View>(m_popupButton), std::nullopt, *this, -1,
        [weak](int row, std::optional<int>) {
            if (auto self = std::static_pointer_cast<HideElementSelectionController>(weak.lock()))
                self->chooseDestination(row);
        });
}

void HideElementSelectionController::chooseDestination(int item)
{
    if (item != 0 && item != 1)
        return;
    m_hideType = item == 0 ? HideElementType::page : HideElementType::site;
    updateControls();
}

void HideElementSelectionController::viewWillDisappear(bool animated)
{
    // std::exchange empties the stored handler before the call, so a second disappearance, even
    // one caused from within the handler, reports nothing more.
    KeyCommandViewController::viewWillDisappear(animated);
    // Only Hide hides: a popover closed from outside reports nothing chosen.
    if (auto finished = std::exchange(m_finishedHandler, nullptr))
        finished(m_isConfirmed ? m_hideType : HideElementType::off, m_value);
}

} // namespace vu
