/*
 * Builds wildcard patterns from a URL's host and path, with fallbacks when the host is missing.
 */
#include "foundation/rules/URLPatterns.h"

#include "platform/foundation/URL.h"

namespace vu {

std::string urlRulePattern(const platform::URL& url, bool siteWide)
{
    auto pattern = "*://" + url.host().value_or("");
    if (siteWide)
        return pattern + "/*";
    auto path = url.path();
    // "/a/" becomes "/a", but the root "/" is kept.
    if (path.size() >= 2 && path.ends_with('/'))
        path.pop_back();
    return pattern + path;
}

std::string urlHostPattern(const platform::URL& url)
{
    if (auto host = url.host())
        return "*://" + *host + "/*";
    if (auto& scheme = url.scheme())
        return *scheme + ":*";
    return "*";
}

} // namespace vu
