#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class AlertController;
class Timer;
class ViewController;
}

namespace vu {

// The alert shown while a filter list downloads: its message is a diamond that bounces between
// two brackets ("⟨◇               ⟩") every 0.05 s, and its "Abort" button hides it (the download
// goes on and its result is still taken in).
class ListDownloadProgress {
public:
    static constexpr double kTickInterval = 0.05;
    static constexpr int kLastPosition = 15;

    ~ListDownloadProgress();

    // A shown alert is dismissed first.
    void show(std::string title, platform::ViewController* presenter, std::function<void()> abort);
    // The completion runs once the alert is gone, at once without one.
    void hide(std::function<void()> completion);

    const std::shared_ptr<platform::AlertController>& alert() const { return m_alert; }
    bool isAnimating() const { return m_timer != nullptr; }
    // The message with the diamond after `position` spaces.
    static std::string frame(int position);

private:
    void tick();

    std::shared_ptr<platform::AlertController> m_alert;
    std::unique_ptr<platform::Timer> m_timer;
    int m_position { 0 };
    int m_direction { 1 };
};

} // namespace vu
