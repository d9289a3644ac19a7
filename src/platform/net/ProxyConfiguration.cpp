/*
 * Picks the proxy for a load by comparing the host with each proxy's domain lists as name
 * suffixes, ignoring ASCII case and leading dots in the listed domain.
 */
#include "platform/net/ProxyConfiguration.h"

#include "platform/net/HTTPHeaderFields.h"

#include <algorithm>

namespace platform {

namespace {

    bool isInDomain(std::string_view host, std::string_view domain)
    {
        while (domain.starts_with('.'))
            domain.remove_prefix(1);
        // The size check keeps the offsets below from wrapping; a domain made only of dots matches
        // no host.
        if (domain.empty() || host.size() < domain.size())
            return false;
        if (!equalsIgnoringASCIICase(host.substr(host.size() - domain.size()), domain))
            return false;
        // For the domain "example.com", "a.example.com" has a dot before the suffix and matches;
        // "badexample.com" has a 'd' there and does not.
        return host.size() == domain.size() || host[host.size() - domain.size() - 1] == '.';
    }

    bool isInAnyDomain(std::string_view host, const std::vector<std::string>& domains)
    {
        return std::ranges::any_of(domains, [&](const std::string& domain) { return isInDomain(host, domain); });
    }

} // namespace

bool ProxyConfiguration::appliesTo(std::string_view host) const
{
    if (this->host.empty() || port < 1)
        return false;
    // A proxy with match domains ignores its excluded ones.
    if (!matchDomains.empty())
        return isInAnyDomain(host, matchDomains);
    return !isInAnyDomain(host, excludedDomains);
}

const ProxyConfiguration* proxyForHost(const std::vector<ProxyConfiguration>& proxies, std::string_view host)
{
    auto found = std::ranges::find_if(proxies, [&](const ProxyConfiguration& proxy) { return proxy.appliesTo(host); });
    return found == proxies.end() ? nullptr : &*found;
}

} // namespace platform
