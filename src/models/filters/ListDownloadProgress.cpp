/*
 * Animates a progress alert from a repeating main loop timer: show() opens the alert and resets
 * the diamond, tick() draws a frame and then steps, and hide() stops both.
 */
#include "models/filters/ListDownloadProgress.h"

#include "platform/runloop/RunLoop.h"
#include "platform/ui/AlertController.h"
#include "ui/controls/AlertController.h"

namespace vu {

// Defined here because the header only declares the timer's type, which the unique_ptr must know
// in full to delete it.
ListDownloadProgress::~ListDownloadProgress() = default;

std::string ListDownloadProgress::frame(int position)
{
    // The spaces add up to kLastPosition at every position, so the brackets stay the same distance
    // apart.
    return "\u27E8" + std::string(static_cast<std::size_t>(position), ' ') + "\u25C7"
        + std::string(static_cast<std::size_t>(kLastPosition - position), ' ') + "\u27E9";
}

void ListDownloadProgress::show(std::string title, platform::ViewController* presenter, std::function<void()> abort)
{
    // Two downloads at once would otherwise leave the first alert on screen for good.
    if (m_alert)
        hide({});
    m_alert = AlertController::showProgress(std::move(title), presenter, std::move(abort));
    m_position = 0;
    m_direction = 1;
    m_timer = platform::RunLoop::main().scheduleRepeatingTimer(
        platform::RunLoop::Duration(kTickInterval), [this] { tick(); });
    // Draws the first frame now instead of one interval later.
    tick();
}

void ListDownloadProgress::tick()
{
    if (m_alert)
        m_alert->setMessage(frame(m_position));
    m_position += m_direction;
    // Turning on arrival shows each end once: 14, 15, 14.
    if (m_direction > 0 && m_position >= kLastPosition)
        m_direction = -1;
    if (m_position <= 0)
        m_direction = 1;
}

void ListDownloadProgress::hide(std::function<void()> completion)
{
    m_timer.reset();
    // The member is emptied before the dismissal, so a second hide() finds no alert and runs its
    // completion at once.
    auto alert = std::move(m_alert);
    if (!alert) {
        if (completion)
            completion();
        return;
    }
    alert->dismiss(true, std::move(completion));
}

} // namespace vu
