#include "platform/net/ProxyConfiguration.h"

#include "platform/foundation/ASCIIText.h"

#include <algorithm>

namespace platform {

namespace {

    bool hostIsInDomain(std::string_view host, std::string domain)
    {
        domain = asciiLowercased(domain);
        if (domain.starts_with("*."))
            domain.erase(0, 1);
        if (domain.starts_with('.'))
            domain.erase(0, 1);
        if (domain.empty())
            return false;
        return host == domain || (host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.');
    }

    bool hostIsInAny(std::string_view host, const std::vector<std::string>& domains)
    {
        return std::ranges::any_of(domains, [&](const std::string& domain) { return hostIsInDomain(host, domain); });
    }

} // namespace

std::optional<std::string> proxyAddressForHost(const std::vector<ProxyConfiguration>& proxies, std::string_view host)
{
    auto lowercasedHost = asciiLowercased(host);
    for (const auto& proxy : proxies) {
        if (proxy.host.empty() || proxy.port <= 0 || proxy.port > 65535)
            continue;
        bool takesHost = proxy.matchDomains.empty() ? !hostIsInAny(lowercasedHost, proxy.excludedDomains)
                                                    : hostIsInAny(lowercasedHost, proxy.matchDomains);
        if (!takesHost)
            continue;
        auto scheme = proxy.kind == ProxyConfiguration::Kind::SOCKSv5 ? "socks5h://" : "http://";
        auto address = proxy.host.contains(':') && !proxy.host.starts_with('[') ? "[" + proxy.host + "]" : proxy.host;
        return scheme + address + ":" + std::to_string(proxy.port);
    }
    return std::nullopt;
}

} // namespace platform
