#pragma once

#include "foundation/url/URLDestionation.h"
#include "commands/ToolbarItemType.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Geometry.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Image;
class View;
class ViewController;
class WebViewConfiguration;
}

namespace vu {

class BrowserTabView;
class User;
class WebURL;

// The window's automatic hiding of its bars while a page scrolls.
enum class AutoFullscreenState { off, turningOff, turningOn, on };

// What a command performed for a tab carries besides the command itself.
struct TabActionArguments {
    platform::View* sender { nullptr };
    bool longPress { false };
    std::optional<platform::Dictionary> item;
    std::optional<platform::URL> address;
    std::optional<URLDestionation> destination;
    // Where in the anchor a popover or menu points; its middle when unset.
    std::optional<platform::Point> touchPoint;
    // The view a popover or menu points at, when it is not the sender.
    platform::View* sourceView { nullptr };
    // A new tab of an opening command is private; unset counts as not private.
    std::optional<bool> isPrivate;
    // The command's text: a module id, an element to click.
    std::optional<std::string> text;
};

// What a tab asks of the browser pane that owns it. The browser window implements it; a tab
// holds it weakly and does without it (a preview tab has none).
class BrowserTabController {
public:
    virtual ~BrowserTabController() = default;

    // The controller that presents alerts and sheets for the tab.
    virtual platform::ViewController* presentingViewController() = 0;
    // Whether the pane's privacy shield covers it: its user is still to give the password, and no
    // page of the user is fetched meanwhile.
    virtual bool isCovered() const { return false; }

    // Opens the address where its destination says, with the opening tab's private flag
    // unless one is given.
    virtual void openURL(const WebURL&, std::optional<bool> isPrivate) = 0;
    // Performs one command of the command set; a tab never performs commands itself.
    virtual void performAction(ToolbarItemType, TabActionArguments = {}) = 0;
    // Performs a command with the link, image or video it takes (a command that takes none of
    // those given does nothing).
    virtual void performLinkAction(ToolbarItemType, std::optional<platform::URL> link,
        std::optional<platform::URL> image, std::optional<platform::URL> video, std::optional<platform::Point> anchor,
        std::optional<bool> isPrivate, std::optional<std::string> buttonPath)
        = 0;
    // Asks before a download when the flag (else the user's setting) wants it, else starts it.
    virtual void confirmDownload(const platform::URL&, std::optional<std::string> fileName,
        std::optional<platform::URL> referrer, std::optional<bool> ask, bool skipConfirmation, BrowserTabView*)
        = 0;

    virtual AutoFullscreenState autoFullScreenScrollMode() const = 0;
    virtual void setAutoFullScreenScrollMode(AutoFullscreenState) = 0;
    virtual void buildLayout() = 0;
    // Stores the pane's tabs in the user's tab session.
    virtual void saveTabs() = 0;
    // Stores the one tab's record and files, as after its page finished loading.
    virtual void saveTab(BrowserTabView&) { saveTabs(); }
    // A level of 1000 or more means full brightness; see the window's brightness overlay.
    virtual void updateBrightnessOverlay(double level, bool fromSetting) = 0;

    // What the page's touches, menus and pulls ask of the pane, and the windows pages open and close.
    // The person types in a text field of the pane, or its address entry is shown.
    virtual bool keyboardIsOpen() const = 0;
    virtual bool isAddressEntryShown() const = 0;
    // The pane's tabs in strip order and the index of the active one (as the pane answers them
    // to the command screens).
    virtual std::vector<BrowserTabView*> tabs() const = 0;
    virtual int activeTabIndex() const = 0;
    // A new tab with the page new tabs show, in the background, added after the last tab.
    virtual void newTab(bool inBackground) = 0;
    virtual void activateTab(int index) = 0;
    virtual void updateTabCount(bool animated) = 0;
    // Keeps the scrollbar control and the page's bounce in step with the active page.
    virtual void applyPullGestureSettings() = 0;
    // The page scrolled by `delta` (positive: towards its top) to `offset` of `height`; the
    // values (0, -10000000, -1) say that scrolling ended.
    virtual void updateAutoFullscreen(double delta, double offset, double height) = 0;
    // The pane's scrollbar control; nothing when it shows none.
    virtual platform::View* scrollbarControl() const = 0;
    // Stores an image the way a save command says (album, clipboard or a file of that extension
    // in the downloads, WebDAV or Dropbox), named after the address; `source` anchors a share sheet.
    virtual void saveImage(const std::optional<platform::URL>& page, std::shared_ptr<platform::Image>,
        const std::string& fileExtension, ToolbarItemType saveCommand, std::shared_ptr<platform::View> source)
        = 0;
    // A tab for a window a page opens, made with the engine's configuration and placed after the
    // opener; nothing when the pane cannot make one.
    virtual std::shared_ptr<BrowserTabView> newTabForPopup(platform::WebViewConfiguration, bool isPrivate) = 0;
    // Closes the tab at the index, updating the tab count, a non-private tab into the closed tabs
    // (`addToHistory`), and without `keepEmpty` a new tab when it was the last one.
    virtual void closeTab(int index, bool updateCount, bool addToHistory, bool keepEmpty) = 0;
};

} // namespace vu
