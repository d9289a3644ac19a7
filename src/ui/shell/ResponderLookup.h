#pragma once

#include <memory>
#include <string_view>

namespace platform {
class Responder;
class View;
class ViewController;
}

namespace vu {

class BrowserPane;
class User;

// Finds the responder that has the keyboard focus now: the key window's first responder.
struct FirstResponderFinder {
    std::weak_ptr<platform::Responder> firstResponder;

    // Records the current first responder (nothing when no window is key or nothing there has
    // the focus).
    void checkForFirstResponder();
};

// A screen that says whose data it shows; the list screens are such screens.
class UserScreen {
public:
    virtual ~UserScreen() = default;
    virtual User* user() const = 0;
};

// The browser pane that owns a controller: the controller itself, or the pane reached through
// parents and presenting controllers. At a window's root the pane that is first responder wins,
// else the last pane among the root's children (hosting controllers are never panes). Nothing
// when the walk meets no pane.
BrowserPane* browserViewController(platform::ViewController&);
// The same from any responder, through the first view controller of its responder chain.
BrowserPane* browserViewController(platform::Responder&);

// The first view controller of the responder chain from the responder, or nothing.
platform::ViewController* firstViewController(const platform::Responder&);

// The user whose data the responder's screen shows: a user screen's user (which may be none),
// else the user of the responder's browser pane.
User* user(platform::Responder&);

// Whether a label, text field or text view among the view's descendants shows a text whose lower
// case holds `term` (compared as is; callers pass lower-case terms). Buttons and what is inside
// them are never searched; the view's own text is not looked at.
bool containsText(const platform::View&, std::string_view term);

} // namespace vu
