#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class View;

// What changed about a view, as bits, so that a presenter can gather several changes of one
// view before it shows them.
using ViewChanges = std::uint32_t;
inline constexpr ViewChanges kViewChangeSubviews = 1 << 0;
inline constexpr ViewChanges kViewChangeFrame = 1 << 1;
inline constexpr ViewChanges kViewChangeText = 1 << 2;
inline constexpr ViewChanges kViewChangeHidden = 1 << 3;
inline constexpr ViewChanges kViewChangeAlpha = 1 << 4;
inline constexpr ViewChanges kViewChangeColors = 1 << 5;
inline constexpr ViewChanges kViewChangeFont = 1 << 6;
inline constexpr ViewChanges kViewChangeImage = 1 << 7;
inline constexpr ViewChanges kViewChangeEnabled = 1 << 8;
inline constexpr ViewChanges kViewChangeSelected = 1 << 9;
inline constexpr ViewChanges kViewChangeValue = 1 << 10;
inline constexpr ViewChanges kViewChangeContentOffset = 1 << 11;
// The view joined the window with its subtree: anything about it may have changed while it
// was out of it (a table cell that was reused).
inline constexpr ViewChanges kViewChangeWindow = 1 << 12;
// The view's drag sources or drop targets (a text field's drop delegate) changed.
inline constexpr ViewChanges kViewChangeInteractions = 1 << 13;
// The window's first responder changed (told on the window).
inline constexpr ViewChanges kViewChangeFirstResponder = 1 << 14;
// The window asks to fill the screen, or no longer (told on the window).
inline constexpr ViewChanges kViewChangeFullscreen = 1 << 15;

// Told of every change to a view of one window (one observer per window, see
// Window::setChangeObserver). A view outside a window tells nobody: a presenter mirrors a
// subtree whole when it joins the window.
class ViewChangeObserver {
public:
    // Frames go on being announced while it lives.
    class FrameTicks {
    public:
        virtual ~FrameTicks() = default;
    };

    virtual ~ViewChangeObserver() = default;
    virtual void viewDidChange(View&, ViewChanges) = 0;
    // Runs `tick` before each frame the window draws, while the handle lives, so that what
    // moves is drawn at the display's pace. Nothing when the observer draws no frames.
    virtual std::unique_ptr<FrameTicks> frameTicks(std::function<void()> /*tick*/) { return nullptr; }
};

} // namespace platform
