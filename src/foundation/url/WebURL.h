#pragma once

#include "foundation/url/URLDestionation.h"
#include "platform/foundation/URL.h"
#include "platform/net/HTTPHeaderFields.h"

#include <any>
#include <optional>
#include <string>
#include <string_view>

namespace vu {

// What the creator of a WebURL gives besides the address, in the order of its fields.
struct WebURLExtras {
    std::optional<std::string> title;
    URLDestionation destination { URLDestionation::standard };
    std::any state;
    std::optional<std::string> searchTerm;
    bool readNow { false };
};

// The address that travels to the opener of a browser pane whenever something is to be
// opened: the URL together with where to open it, a title to show until the page has its
// own, an opaque state of its creator, the search term that produced it, a request for
// reader mode and extra request headers. Only the opener and the tab's loader read the
// extras; anything that takes a platform URL takes url(), and the extras never travel
// with it: a WebURL made from a platform URL (as one read back from an archive is) has
// them all at their defaults.
class WebURL {
public:
    using Extras = WebURLExtras;

    // The plain conversion from a platform URL: destination standard, no extras.
    explicit WebURL(platform::URL);

    // Parses the text, percent-encoding characters that may not stand in a URL (a typed
    // space becomes "%20"); nothing when it is no URL. The headers stay unset.
    static std::optional<WebURL> create(std::string_view text, Extras = {});
    // The same for the absolute text of a URL; the empty text (nothing) when there is none.
    static std::optional<WebURL> create(const platform::URL*, Extras = {});

    const platform::URL& url() const { return m_url; }
    const std::string& absoluteString() const { return m_url.absoluteString(); }

    URLDestionation destination() const { return m_destination; }
    void setDestination(URLDestionation destination) { m_destination = destination; }
    const std::optional<std::string>& title() const { return m_title; }
    void setTitle(std::optional<std::string> title) { m_title = std::move(title); }
    const std::any& state() const { return m_state; }
    void setState(std::any state) { m_state = std::move(state); }
    const std::optional<std::string>& searchTerm() const { return m_searchTerm; }
    void setSearchTerm(std::optional<std::string> term) { m_searchTerm = std::move(term); }
    bool readNow() const { return m_readNow; }
    void setReadNow(bool readNow) { m_readNow = readNow; }
    const std::optional<platform::HTTPHeaderFields>& httpHeaders() const { return m_httpHeaders; }
    void setHTTPHeaders(std::optional<platform::HTTPHeaderFields> headers) { m_httpHeaders = std::move(headers); }

private:
    platform::URL m_url;
    URLDestionation m_destination { URLDestionation::standard };
    std::optional<std::string> m_title;
    std::any m_state;
    std::optional<std::string> m_searchTerm;
    bool m_readNow { false };
    std::optional<platform::HTTPHeaderFields> m_httpHeaders;
};

} // namespace vu
