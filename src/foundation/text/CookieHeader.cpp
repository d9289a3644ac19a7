/*
 * Builds the Cookie header for one request by filtering a list of cookies. The request's host,
 * path and scheme are worked out once, then each cookie has to pass the domain, path, secure and
 * expiry tests before it is appended. Names and values are copied as they are, without quoting or
 * encoding.
 */
#include "foundation/text/CookieHeader.h"

#include "platform/foundation/ASCIIText.h"

#include <algorithm>

namespace vu {

namespace {

bool isIPAddress(std::string_view host)
{
    if (host.find(':') != std::string_view::npos || host.starts_with('['))
        return true;
    // A host made only of digits and dots counts as an address; the number of parts and their
    // ranges are not checked.
    return !host.empty() && std::ranges::all_of(host, [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// Expects `host` in lower case already, since only the cookie's domain is lowered here.
bool domainMatches(std::string_view host, std::string_view cookieDomain)
{
    std::string domain = platform::asciiLowercased(cookieDomain);
    if (domain.starts_with('.'))
        domain.erase(0, 1);
    if (domain.empty())
        return false;
    if (host == domain)
        return true;
    return !isIPAddress(host) && host.size() > domain.size() && host.ends_with(domain)
        && host[host.size() - domain.size() - 1] == '.';
}

bool pathMatches(std::string_view requestPath, std::string_view cookiePath)
{
    if (cookiePath.empty())
        cookiePath = "/";
    if (requestPath == cookiePath)
        return true;
    if (!requestPath.starts_with(cookiePath))
        return false;
    // The request path is longer than the cookie path at this point, so the index is valid. A
    // cookie for "/docs" matches "/docs/a" but not "/docs2".
    return cookiePath.ends_with('/') || requestPath[cookiePath.size()] == '/';
}

bool isSecureScheme(const std::optional<std::string>& scheme) { return scheme == "https" || scheme == "wss"; }

} // namespace

std::optional<std::string> cookieHeaderValue(
    const platform::URL& url, std::span<const RequestCookie> cookies, platform::Date now)
{
    auto urlHost = url.host();
    if (cookies.empty() || !urlHost || urlHost->empty())
        return std::nullopt;
    std::string host = platform::asciiLowercased(*urlHost);
    std::string_view path = url.percentEncodedPath();
    if (path.empty())
        path = "/";
    bool isSecureRequest = isSecureScheme(url.scheme());

    std::string header;
    for (const auto& cookie : cookies) {
        if (!domainMatches(host, cookie.domain) || !pathMatches(path, cookie.path))
            continue;
        if (cookie.isSecure && !isSecureRequest)
            continue;
        // A cookie that expires exactly at `now` is already left out.
        if (cookie.expiresDate && *cookie.expiresDate <= now)
            continue;
        if (!header.empty())
            header += "; ";
        header += cookie.name;
        header += '=';
        header += cookie.value;
    }
    if (header.empty())
        return std::nullopt;
    return header;
}

} // namespace vu
