/*
 * Builds comparable origins from separate parts, a URL or a stored text. The routes meet in one
 * factory that lower-cases the names and drops redundant ports, which is what lets the defaulted
 * equality work. Parsing fails with nothing instead of giving a partial origin.
 */
#include "foundation/rules/SiteOrigin.h"

#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/URL.h"

#include <algorithm>
#include <fmt/format.h>

namespace vu {

namespace {

std::optional<int> defaultPort(std::string_view scheme)
{
    if (scheme == "http" || scheme == "ws")
        return 80;
    if (scheme == "https" || scheme == "wss")
        return 443;
    return std::nullopt;
}

} // namespace

std::optional<SiteOrigin> SiteOrigin::create(std::string_view scheme, std::string_view host, std::optional<int> port)
{
    if (scheme.empty() || host.empty())
        return std::nullopt;
    SiteOrigin origin;
    origin.m_scheme = platform::asciiLowercased(scheme);
    origin.m_host = platform::asciiLowercased(host);
    // The lower-cased scheme is used because the port table is in lower case. Port 443 is dropped
    // for "HTTPS" while 8443 stays; a scheme without a known default keeps any nonzero port.
    if (port && *port != 0 && port != defaultPort(origin.m_scheme))
        origin.m_port = port;
    return origin;
}

std::optional<SiteOrigin> SiteOrigin::fromURL(const platform::URL& url)
{
    auto& scheme = url.scheme();
    auto host = url.host();
    if (!scheme || !host)
        return std::nullopt;
    return create(*scheme, *host, url.port());
}

std::optional<SiteOrigin> SiteOrigin::fromText(std::string_view text)
{
    if (text.find("://") == std::string_view::npos) {
        // Characters that would start a path, query, fragment or user part are refused, so a bare
        // text can hold only a host and perhaps a port: "host:8443" is read as https on port 8443.
        if (text.empty() || text.find_first_of("/?#@") != std::string_view::npos)
            return std::nullopt;
        auto url = platform::URL::create(fmt::format("https://{}", text), platform::URL::InvalidCharacters::Reject);
        return url ? fromURL(*url) : std::nullopt;
    }
    auto url = platform::URL::create(text, platform::URL::InvalidCharacters::Reject);
    return url ? fromURL(*url) : std::nullopt;
}

std::string SiteOrigin::text() const
{
    if (m_port)
        return fmt::format("{}://{}:{}", m_scheme, m_host, *m_port);
    return fmt::format("{}://{}", m_scheme, m_host);
}

} // namespace vu
