#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Geometry.h"
#include "platform/web/ContentWorld.h"
#include "platform/web/FrameInfo.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class DropSession;
class Image;
class ScrollView;
class WebView;
}

namespace vu {

class BrowserPane;
class PageFacts;
class User;

// A browser tab as the commands, their toolbar elements, the screens they open and the stores
// below the tab read it: which pane shows it, the state of its page, and what those screens and
// stores ask of the page. The browser tab implements it.
class CommandTab {
public:
    using JavaScriptCompletion = std::function<void(platform::Expected<platform::Value>)>;
    using ImageCompletion = std::function<void(std::shared_ptr<platform::Image>)>;

    virtual ~CommandTab() = default;

    // The pane that shows the tab; nothing while no pane does.
    virtual BrowserPane* browserPane() const = 0;
    virtual bool isPinned() const = 0;
    virtual bool isPrivate() const = 0;
    // The web view is loading a page.
    virtual bool isLoading() const = 0;
    // The page announced a list of feeds (which may be empty).
    virtual bool hasFeeds() const = 0;
    // The page came over a secure connection whose server trust the web view holds.
    virtual bool hasServerTrust() const = 0;
    // The address of the page shown; nothing before the first load.
    virtual std::optional<platform::URL> pageAddress() const = 0;
    // The scroll view of the tab's web view; nothing without a web view.
    virtual platform::ScrollView* scrollView() const = 0;
    // Text dropped on the address field, treated as a drop on the page.
    virtual void performDrop(const platform::DropSession&) = 0;

    // The user of the tab; nothing once that user is gone.
    virtual User* user() const = 0;
    // The page title, else the host, else the address.
    virtual std::string title() const = 0;
    // Runs a script in the page's main frame in the default client world; the completion gets its
    // result as text (nothing when it failed or gave none), on the main loop.
    virtual void evaluateClientScript(std::string script, std::function<void(std::optional<std::string>)>) = 0;
    // Runs a module's script when it has no host patterns or the page's host matches one.
    virtual void evaluateScriptIfHostMatches(std::string script, const std::optional<std::vector<std::string>>& hostPatterns) = 0;
    // Stores the page's text size (per cent) for its site and applies it.
    virtual void setTextSize(int percent) = 0;
    // The tab as the page information sheet reads it.
    virtual std::shared_ptr<PageFacts> pageFacts() = 0;

    // A handle that lets a later answer find out whether the tab is still there.
    virtual std::weak_ptr<CommandTab> weakCommandTab() = 0;
    // The tab's web view; nothing while it has none (purged, or not shown yet).
    virtual platform::WebView* webView() const = 0;
    // Its web view was released to save memory.
    virtual bool isPurged() const = 0;
    // The size of the tab's view.
    virtual platform::Size frameSize() const = 0;
    // The page's frames as its scripts announced them, the main frame first (nothing stands for
    // the main frame before any announced itself).
    virtual const std::vector<std::optional<platform::FrameInfo>>& allFrames() const = 0;
    // The address of the page whose web process ended, until the tab loads again.
    virtual const std::optional<platform::URL>& crashURL() const = 0;
    // The address of the page's icon, once known.
    virtual const std::optional<platform::URL>& favIconUrl() const = 0;
    // The feeds the page announced; nothing when it announced none.
    virtual const std::optional<std::vector<platform::Dictionary>>& rssFeeds() const = 0;
    // Runs a script in a frame (the main frame when none is given) of a content world.
    virtual void evaluateJavaScript(std::string script, std::optional<platform::FrameInfo>, platform::ContentWorld,
        JavaScriptCompletion = nullptr)
        = 0;
    // A picture of the page: `kind` 0 the visible page (inside `rect` when given), 1 the whole
    // page, 3 a thumbnail; `fullResolution` keeps the screen's scale.
    virtual void takeSnapshot(int kind, std::optional<platform::Rect>, bool fullResolution, ImageCompletion) = 0;
    // Hands the page's message handler to the page's world again (a page that replaced its own
    // document lost it).
    virtual void reinstallPageMessageHandler() = 0;
};

} // namespace vu
