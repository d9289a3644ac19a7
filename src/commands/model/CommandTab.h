#pragma once

#include "platform/foundation/URL.h"

#include <optional>

namespace platform {
class DropSession;
class ScrollView;
}

namespace vu {

class BrowserPane;

// A browser tab as the commands and their toolbar elements read it: which pane shows it and the
// state of its page. The browser tab implements it.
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
};

} // namespace vu
