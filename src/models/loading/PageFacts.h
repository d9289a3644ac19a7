#pragma once

#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class Trust;
}

namespace vu {

// What the page information sheet knows of the tab it describes. The browser tab answers it;
// both requests answer on the main loop.
class PageFacts {
public:
    virtual ~PageFacts() = default;

    // The page title, else the host, else the address.
    virtual std::string title() const = 0;
    // The full text of the page's address; empty when there is none.
    virtual std::string urlText() const = 0;
    // Whether the tab still has its web view.
    virtual bool hasWebView() const = 0;
    // The trust of the page's secure connection, or none.
    virtual std::shared_ptr<platform::Trust> serverTrust() const = 0;

    // The values collected about the site ("dnt", "gpc", "ulink", "headers"), once every fetch
    // has ended. Nothing ever arrives for a page that is not an http or https address with a host.
    virtual void collectPageInfo(std::function<void(platform::Dictionary)>) = 0;
    // A summary of the page's visible text; nothing when the text yields none.
    virtual void summarizePage(std::function<void(std::optional<std::string>)>) = 0;
};

} // namespace vu
