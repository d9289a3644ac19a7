#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/PopoverSource.h"

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace platform {
class BarButtonItem;
class View;
class ViewController;
class Window;
}

namespace vu {

// What a controller may say about itself when it is shown as a popover.
class PopoverContent {
public:
    virtual ~PopoverContent() = default;
    // The navigation stack to show when the controller is wrapped (a folder list under its root);
    // nothing shows the controller alone.
    virtual std::optional<std::vector<std::shared_ptr<platform::ViewController>>> defaultViewControllers() { return std::nullopt; }
    // The popover's size; nothing takes the standard size.
    virtual std::optional<platform::Size> defaultPreferredContentSize() const { return std::nullopt; }
};

using platform::PopoverSource;

inline constexpr platform::Size kDefaultPopoverSize { 380, 44 };

// The controller that is visibly on top, found from the controller downwards: what it presents,
// the top of a navigation stack, or the first child whose view is in a window.
platform::ViewController& topmostViewController(platform::ViewController&);

// Presents `content` as a popover that stays a popover in every size class, pointing at
// `source`, on top of whatever `presenter` already presents. A content with a title or bar
// buttons is wrapped in a navigation controller. At a view, the 2 × 22 point anchor sits at
// `point`, or with `anchorFromSource` at the view's middle (35 points from a cell's right edge).
void presentAsPopover(platform::ViewController& content, PopoverSource source, platform::ViewController& presenter,
    platform::Point point = {}, bool anchorFromSource = false);

// Puts a close button (action "doneAction:") at the left of the controller's navigation item.
void addCloseButton(platform::ViewController&);
// Whether the controller wants the close button: it has a title that does not begin with a blank.
bool wantsCloseButton(const platform::ViewController&);
// Dismisses what the controller presents, or the controller itself when it presents nothing.
void doneAction(platform::ViewController&);

// Whether the presented screen that holds the controller (the controller itself, or its
// navigation or split controller) is on its way out. A screen that only leaves the display
// (covered by a pushed one, or taken out of a collapsing split view) is not.
bool isBeingDismissed(const platform::ViewController&);

// Closes a screen from the keyboard: pops it from a navigation stack that holds more than one
// screen, else dismisses it.
void closeViewController(platform::ViewController&);

enum class InterfaceOrientation { Portrait, Landscape };

// The key window of the controller's scene, else the application's key window.
platform::Window* currentKeyWindow(platform::ViewController&);
// A desktop window has no fixed orientation: it is landscape when it is at least as wide as high.
InterfaceOrientation interfaceOrientation(platform::ViewController&);
// A desktop window has no status bar: always the empty rectangle.
platform::Rect statusBarFrame(platform::ViewController&);

} // namespace vu
