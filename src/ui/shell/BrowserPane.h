#pragma once

#include "commands/ToolbarItemType.h"
#include "users/settings/SettingsValueEnums.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Image;
class URL;
class View;
class ViewController;
}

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

    // Where the pane's records live in the user's tab session: the window scene's session id
    // and the pane's browser id, unique within its window.
    virtual std::optional<std::string> sessionId() const = 0;
    virtual std::string browserId() const = 0;
    // The open tabs as the tab session stores them, in strip order.
    virtual std::vector<SessionTab*> sessionTabs() const = 0;

    // The operations the tab screens' handlers are bound to. Each changes the group's tabs in
    // the tab session and, when the pane shows that group, its open tabs too. A missing group
    // means the pane's current one.
    // Closes the tab at `index`; without one every tab that is not pinned but the one at `keep`.
    virtual void closeTabInGroup(std::optional<int> index, std::optional<int> keep, std::optional<std::string> group) = 0;
    virtual void moveTabInGroup(int from, int to, const std::string& group) = 0;
    virtual void activateTabInGroup(int index, const std::string& group) = 0;
    // Without an address the pane chooses the page.
    virtual void addTabInGroup(std::optional<std::string> url, std::optional<std::string> title, bool isPrivate,
        const std::string& group) = 0;
    virtual void pinTabInGroup(bool pinned, int index, const std::string& group) = 0;
    // No target group means a new group.
    virtual void addTabToGroup(int index, std::optional<std::string> sourceGroup, std::optional<std::string> targetGroup) = 0;
    // Replaces the open tabs by those of another group.
    virtual void switchTabGroup(const std::string& group) = 0;
    // Shows the tab count and refreshes the tab strip after a change of the tabs.
    virtual void updateTabCount(bool animated) = 0;

    // Refreshes the state the content-filters button shows.
    virtual void updateFiltersButton() = 0;
    // Adds, changes or removes the pane's dimming overlay for a brightness of 0 to 1.
    virtual void updateBrightnessOverlay(double brightness, bool animated) = 0;
    // Stores an image the way a save command says (album, clipboard or a file of that
    // extension in the downloads, WebDAV or Dropbox); `source` anchors a share sheet.
    virtual void saveImage(const std::optional<platform::URL>& page, std::shared_ptr<platform::Image>,
        const std::string& fileExtension, ToolbarItemType saveCommand, std::shared_ptr<platform::View> source) = 0;

    BrowserTabView* activeTab() const
    {
        auto all = tabs();
        int index = activeTabIndex();
        return index >= 0 && index < static_cast<int>(all.size()) ? all[index] : nullptr;
    }
};

// The root controller of a browser window, as its panes drive it: its direct children are the
// window's panes (two in twin mode), beside hosting controllers of other kinds of screens. The
// app's root controller implements it.
class BrowserWindowRoot {
public:
    virtual ~BrowserWindowRoot() = default;

    virtual User* user() const = 0;
    virtual std::optional<std::string> sceneSessionId() const = 0;
    // The window's browser panes, the first pane first, and the one its commands go to.
    virtual std::vector<BrowserPane*> browserPanes() const = 0;
    virtual BrowserPane* currentBrowserPane() const = 0;

    // Twin mode: a second pane comes or one leaves, the panes take the arrangement and share
    // of the window they are given, swap places or the focus.
    virtual void addBrowserController(std::shared_ptr<platform::ViewController>, TwinBrowserMode, TwinBrowserAspectRatio) = 0;
    virtual void detachPane(platform::ViewController&) = 0;
    virtual void setTwinOrientation(TwinBrowserMode) = 0;
    virtual void setTwinAspectRatio(TwinBrowserAspectRatio) = 0;
    virtual void layoutBrowserControllers() = 0;
    virtual void focusOtherBrowserController() = 0;
    virtual void swapBrowserControllers() = 0;

    // The window scene's title and its browsing activity follow the shown page.
    virtual void updateSceneTitle() = 0;
    virtual void updateBrowsingActivity() = 0;
    virtual bool prefersStatusBarHidden() const = 0;
};

} // namespace vu
