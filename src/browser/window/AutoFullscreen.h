#pragma once

#include "browser/tab/BrowserTabController.h"
#include "commands/ToolbarItemType.h"

#include <optional>
#include <utility>

namespace vu {

// Gives the page more room while the person reads: with the setting "autoFullscreenMode" 1 the
// window's top and bottom bars slide out as the page scrolls down and back as it scrolls up;
// with 3 a clear flick switches fullscreen mode. The window feeds it every step of a drag and
// the end of each drag; it answers by moving the bars through its client. The state and the
// recorded step are the window's own; the machine borrows them for one step.
class AutoFullscreen {
public:
    using State = AutoFullscreenState;
    // The last delta of a slide in progress, and whether it grew over the one before.
    using RecordedStep = std::optional<std::pair<double, bool>>;

    AutoFullscreen(State& state, RecordedStep& recordedStep)
        : m_state(state)
        , m_step(recordedStep)
    {
    }

    // What the scrolling moves.
    class Client {
    public:
        virtual ~Client() = default;
        virtual void performCommand(ToolbarItemType) = 0;
        // Fraction 0 leaves the bars in place, 1 moves them out by their heights; `animated`
        // lays the change out over 0.2 s, `immediate` at once.
        virtual void setToolbarsOffset(double fraction, double topHeight, double bottomHeight, bool immediate,
            bool animated) = 0;
        virtual void updateStatusBarView() = 0;
    };

    // The window as it stands at one step.
    struct Pane {
        int mode { 0 }; // "autoFullscreenMode"
        int browserLayout { 1 }; // 0 all bars above the page, 1 top and bottom, 2 all below
        bool isFullscreenMode { false }; // the user's "fullscreenMode"
        bool hasToolbarViews { false }; // both sliding views exist
        double topToolbarHeight { 0 };
        double bottomToolbarHeight { 0 };
        double tabStripHeight { 0 };
        double viewHeight { 0 };
    };

    // The end of a drag or of its deceleration, as the tab reports it.
    static constexpr double kEndOffset = -10000000;
    static constexpr double kEndContentHeight = -1;

    // One step: delta = offset at the start of the drag minus the current offset (negative while
    // the page moves further down).
    void update(double delta, double offset, double contentHeight, const Pane&, Client&);
    State state() const { return m_state; }

    // Fullscreen by orientation ("autoFullscreenMode" 2): the command that a rotation performs.
    static std::optional<ToolbarItemType> orientationCommand(int mode, bool isLandscape, bool isFullscreenMode);

private:
    void record(double delta);
    void settle(double top, double bottom, Client&);
    void move(double fraction, double top, double bottom, Client&);

    State& m_state;
    RecordedStep& m_step;
};

} // namespace vu
