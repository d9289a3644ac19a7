#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <vector>

namespace platform {
class ScrollView;
class Timer;
}

namespace vu {

// A wide scroll handle laid over the edge of a browser pane's pages, for people who would rather
// grab and drag through a long page than swipe: a strip 14 points wide whose rounded handle
// mirrors the visible part of the active tab's page. It is fully visible while the page scrolls
// or it is touched and fades to 30 % 1.25 s after the last activity; dragging along it scrolls
// the page so that the handle follows the finger.
class ScrollbarControl final : public platform::View {
public:
    static constexpr double kWidth = 14;
    static constexpr double kFadedAlpha = 0.3;

    // A control along the container's safe-area edge: the left for side 2 (the setting
    // "hasScrollbar"), else the right.
    static std::shared_ptr<ScrollbarControl> install(platform::View& container, int side);

    ScrollbarControl();
    ~ScrollbarControl() override;

    platform::View& handleView() const { return *m_handleView; }
    // The scroll view of the active tab's page of the control's browser pane; nothing without
    // pane, active tab or web view.
    platform::ScrollView* scrollView() const;
    // Brings the control to the front and moves the handle to mirror the page.
    void update();
    // Scrolls the page to where the first of the touches is.
    void scrollToTouch(const std::vector<platform::Touch>&);

    void touchesBegan(const std::vector<platform::Touch>&, const platform::Event&) override;
    void touchesMoved(const std::vector<platform::Touch>&, const platform::Event&) override;

private:
    // Shows the control and starts the fade anew; the page's scroll view, or nothing.
    platform::ScrollView* wakeUp();

    std::shared_ptr<platform::View> m_handleView;
    std::unique_ptr<platform::Timer> m_hideTimer;
};

} // namespace vu
