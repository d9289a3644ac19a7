#pragma once

#include "commands/model/ToolbarItemType.h"

#include <optional>
#include <string>
#include <vector>

namespace vu {

class BrowserTabView;
class CommandTab;
class SessionTab;
class User;

// A browser pane of a window, as the screens around it see it: whose data it shows, its tabs
// and the commands it performs. The browser window implements it; screens find it from any of
// their views or controllers (browserViewController).
class BrowserPane {
public:
    virtual ~BrowserPane() = default;

    virtual User* user() const = 0;
    // The tabs in strip order.
    virtual std::vector<BrowserTabView*> tabs() const = 0;
    // Index into tabs(); negative or out of range means no tab is active.
    virtual int activeTabIndex() const = 0;
    virtual void performAction(ToolbarItemType) = 0;
    // The pane shows its pages without bars.
    virtual bool isFullscreenMode() const = 0;
    // The active tab as the commands and their toolbar elements read it; nothing without one.
    virtual CommandTab* activeCommandTab() const = 0;
    // The keys of the pane's record in its user's tab session: the window session id of its
    // window (nothing while the window has none) and its browser id, unique within the window.
    virtual std::optional<std::string> sessionId() const = 0;
    virtual std::string browserId() const = 0;
    // tabs() as the tab session stores them, in the same order.
    virtual std::vector<SessionTab*> sessionTabs() const = 0;

    BrowserTabView* activeTab() const
    {
        auto all = tabs();
        int index = activeTabIndex();
        return index >= 0 && index < static_cast<int>(all.size()) ? all[index] : nullptr;
    }
};

// The root controller of a browser window: its direct children are the window's panes (two in
// twin mode), beside hosting controllers of other kinds of screens.
class BrowserWindowRoot {
public:
    virtual ~BrowserWindowRoot() = default;
};

} // namespace vu
