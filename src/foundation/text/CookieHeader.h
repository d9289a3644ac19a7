#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/URL.h"

#include <optional>
#include <span>
#include <string>

namespace vu {

// A cookie of the user's website data as requests the app sends itself (outside a web view)
// need it.
struct RequestCookie {
    std::string name;
    std::string value;
    std::string domain; // with or without a leading "."
    std::string path; // empty means "/"
    bool isSecure { false };
    std::optional<platform::Date> expiresDate; // nothing for a session cookie

    bool operator==(const RequestCookie&) const = default;
};

// The value of the "Cookie" header for a request to `url`: "name=value" of each cookie that
// belongs to it, in list order, joined with "; ". A cookie belongs to the request when the
// host domain-matches its domain (the host itself, or a host ending in "." and the domain; never
// an IP address by suffix), the path path-matches its path, it is not secure or the request is
// (https, wss), and it has not expired at `now`. Nothing when no cookie belongs to the request or
// the URL has no host.
std::optional<std::string> cookieHeaderValue(
    const platform::URL& url, std::span<const RequestCookie> cookies, platform::Date now);

} // namespace vu
