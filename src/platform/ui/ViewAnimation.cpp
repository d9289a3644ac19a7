/*
 * Carries one view's frame and alpha from their present values to given targets. animateView
 * records both ends in a shared state and hooks a tick to it; step turns elapsed time into an
 * eased share and applies it, and finish sets the exact targets, then posts the cleanup and the
 * completion to the main run loop. The view is held weakly, so an animation does not keep it
 * alive, while a running state is kept by a cycle that its own completion breaks.
 */
#include "platform/ui/ViewAnimation.h"

#include "platform/foundation/Clock.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewChangeObserver.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <variant>

namespace platform {

namespace {

constexpr double kFallbackFrameInterval = 1.0 / 60;

double viewAnimationSeconds() { return std::chrono::duration<double>(currentClock().uptime()).count(); }

double easeInOut(double progress) { return progress * progress * (3 - 2 * progress); }

double between(double from, double to, double share) { return from + (to - from) * share; }

struct ViewAnimationState : std::enable_shared_from_this<ViewAnimationState> {
    std::weak_ptr<View> view;
    Rect fromFrame;
    double fromAlpha { 1 };
    Rect toFrame;
    double toAlpha { 1 };
    double start { 0 };
    double duration { 0 };
    std::function<void()> completion;
    std::variant<std::monostate, std::unique_ptr<ViewChangeObserver::FrameTicks>, std::unique_ptr<Timer>> ticks;
    // A window that draws no frames for a while (hidden, minimised) still ends the animation.
    std::unique_ptr<Timer> deadline;
    bool isFinished { false };

    void step()
    {
        // Ticks can still arrive between finish and its posted cleanup; without this check each
        // would force the view back to the targets.
        if (isFinished)
            return;
        auto shown = view.lock();
        double progress = duration > 0 ? (viewAnimationSeconds() - start) / duration : 1;
        // A destroyed view, a view outside a window and time run out all end through finish, so
        // the completion runs in each case.
        if (!shown || !shown->window() || progress >= 1)
            return finish();
        double share = easeInOut(std::clamp(progress, 0.0, 1.0));
        shown->setFrame({ { between(fromFrame.origin.x, toFrame.origin.x, share),
                              between(fromFrame.origin.y, toFrame.origin.y, share) },
            { between(fromFrame.size.width, toFrame.size.width, share),
                between(fromFrame.size.height, toFrame.size.height, share) } });
        shown->setAlpha(between(fromAlpha, toAlpha, share));
    }

    void finish()
    {
        isFinished = true;
        if (auto shown = view.lock()) {
            shown->setFrame(toFrame);
            shown->setAlpha(toAlpha);
        }
        // The ticks are let go after this step returns: the timer or the frame callback that
        // runs it is still on the stack.
        RunLoop::main().post([self = shared_from_this()] {
            self->ticks = std::monostate {};
            self->deadline.reset();
            // Taken out of the state before it runs, so a second run finds nothing to call.
            if (auto completion = std::exchange(self->completion, nullptr))
                completion();
        });
    }
};

} // namespace

void animateView(View& view, double duration, Rect frame, double alpha, std::function<void()> completion)
{
    auto state = std::make_shared<ViewAnimationState>();
    state->view = view.sharedView();
    state->fromFrame = view.frame();
    state->fromAlpha = view.alpha();
    state->toFrame = frame;
    state->toAlpha = alpha;
    state->start = viewAnimationSeconds();
    state->duration = duration;
    state->completion = std::move(completion);
    auto* window = view.window();
    // No cycle exists yet at this point: the task that finish posts holds the state until the
    // completion has run.
    if (duration <= 0 || !window)
        return state->finish();
    // The state lives as long as its ticks, which it owns: the ticks hold it weakly.
    std::weak_ptr<ViewAnimationState> weak = state;
    auto tick = [weak] {
        if (auto animation = weak.lock())
            animation->step();
    };
    std::unique_ptr<ViewChangeObserver::FrameTicks> frames;
    if (auto* observer = window->changeObserver())
        frames = observer->frameTicks(tick);
    if (frames)
        state->ticks = std::move(frames);
    else
        state->ticks = RunLoop::main().scheduleRepeatingTimer(RunLoop::Duration(kFallbackFrameInterval), tick);
    // Calls the same step one frame late: for 0.25 s it is due at about 0.267 s, when progress is
    // past 1 and step finishes.
    state->deadline = RunLoop::main().scheduleTimer(RunLoop::Duration(duration + kFallbackFrameInterval), tick);
    // Kept by a cycle through its completion until it finishes and breaks it.
    auto keeper = std::make_shared<std::shared_ptr<ViewAnimationState>>(state);
    state->completion = [keeper, completion = std::move(state->completion)]() mutable {
        keeper->reset();
        if (completion)
            completion();
    };
}

} // namespace platform
