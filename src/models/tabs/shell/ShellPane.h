#pragma once

#include "foundation/url/URLDestionation.h"
#include "ui/shell/BrowserPane.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class ViewController;
}

namespace vu {

class ShellTab;
class WebURL;

// How a pane opens a tab it is handed.
struct PaneNewTab {
    std::optional<std::string> title;
    bool inBackground { false };
    bool isPrivate { false };
    bool isPinned { false };
    std::optional<platform::Data> state;
    // The page loads only when the tab is first shown.
    bool deferredLoading { false };
};

// A browser pane as the app's outside interfaces drive it: the x-callback-url commands, Handoff,
// the watch and the App Intents. The browser window implements it beside BrowserPane.
class ShellPane : public BrowserPane {
public:
    using BrowserPane::performAction;

    // The pane's own screen.
    virtual platform::ViewController& viewController() = 0;
    // 1 for the first pane of a window, 2 for the second.
    virtual int twinIndex() const = 0;
    // The pane covers its content (the app is in the background or waits for a login).
    virtual bool hasPrivacyShield() const = 0;

    // The tabs in strip order, as the outside links read them.
    virtual std::vector<ShellTab*> shellTabs() const = 0;

    // The dispatcher: a command with an address and where to open it.
    virtual void performAction(ToolbarItemType, std::optional<platform::URL>, std::optional<URLDestionation>) = 0;
    // Opens the address by its destination.
    virtual void openURL(const WebURL&) = 0;
    // Offers the download of an address. With `alwaysAsk` the person confirms it whatever the
    // user's download settings say (for downloads other programs ask for).
    virtual void confirmDownload(const platform::URL&, std::optional<std::string> fileName,
        std::optional<platform::URL> referrer, bool alwaysAsk)
        = 0;
    // Shows the open tab with that address.
    virtual void activateTabWithURL(std::string_view) = 0;
    // Opens a tab; without an address it shows the pane's default content.
    virtual void newTab(const std::optional<WebURL>&, const PaneNewTab&) = 0;
    // Ends the pane's tabs and observers before the pane leaves its window.
    virtual void tearDown() = 0;

    // The open tabs for the export and the Wi-Fi transfer server, and imported tab lists.
    virtual std::optional<platform::Data> openTabsList() const = 0;
    virtual std::string openTabsHTML() const = 0;
    // Opens the tabs of an imported list, merged with the open ones or in their place; false,
    // changing nothing, for a list without a usable tab.
    virtual bool restoreTabsFromFile(const std::optional<platform::Data>&, bool merge) = 0;
};

// The current pane of the key window: its root must be a browser window's root controller.
ShellPane* keyWindowPane();
// The pane's active tab, or nothing.
ShellTab* activeShellTab(const ShellPane&);

// Runs a command for a pane the way every outside request does: when the pane presents a screen
// and shows no privacy shield, the screen is dismissed first and the command runs once it is
// gone (and only while the pane still exists); otherwise at once.
void performWhenPresentable(ShellPane&, std::function<void(ShellPane&)> command);

} // namespace vu
