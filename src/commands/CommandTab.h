#pragma once

#include "platform/foundation/URL.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class DropSession;
class ScrollView;
}

namespace vu {

class BrowserPane;
class PageFacts;
class User;

// A browser tab as the commands, their toolbar elements and the screens they open read it: which
// pane shows it, the state of its page, and what those screens ask of the page. The browser tab
// implements it.
class CommandTab {
public:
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
};

} // namespace vu
