#pragma once

#include "models/tabs/shell/ShellPane.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class ViewController;
}

namespace vu {

class User;

// A browser pane as the root controller of its window drives it: created for a user and a window
// session, torn down, its tabs restored and saved, its privacy shield raised. The browser window
// implements it; the root controller finds its panes among its children.
class WindowPane : public ShellPane {
public:
    // The pane's user; none clears the user of its tabs too.
    virtual void setUser(User*) = 0;
    // Whether the pane is still rebuilding its tabs from their records.
    virtual bool isRestoringTabs() const = 0;
    // Invalidates its timers and observers; the tabs stay.
    virtual void tearDown() = 0;
    // Takes the tab container and scrollbar away and tears down and removes every tab, without
    // saving them.
    virtual void removeAllTabs() = 0;
    // Restores the tabs of its session; `returningToForeground` when the window comes back.
    virtual void restoreTabs(bool returningToForeground) = 0;
    virtual void makePrivacyShield(bool force) = 0;
    virtual void showPrivacyShield() = 0;
    virtual bool prefersStatusBarHidden() const = 0;
    // Makes the active tab's page the first responder; nothing without an active tab.
    virtual void focusActiveTab() = 0;
    // The window turned light or dark: the bars take the user's colours of the new appearance.
    virtual void windowAppearanceDidChange() { }
};

// What a new pane is made with.
struct WindowPaneConfiguration {
    // The pane's browser id; a new one when none is given.
    std::optional<std::string> id;
    std::optional<std::string> sessionId;
    User* user { nullptr };
    bool fullscreenMode { false };
    // 1 for the first pane of a window, 2 for the second, 0 for the pane of a window without user.
    int twinIndex { 0 };
};

// Makes the pane controllers of the windows' root controllers: the browser window's, installed at
// start, or a test's.
using WindowPaneFactory = std::function<std::shared_ptr<platform::ViewController>(const WindowPaneConfiguration&)>;

} // namespace vu
