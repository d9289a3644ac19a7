#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A proxy that loads go through (a website data store's, a URL session's). With match domains
// only their loads use it; otherwise every load but those of the excluded domains does. A
// domain names itself and every host below it.
struct ProxyConfiguration {
    enum class Kind { HTTPConnect, SOCKSv5 };

    Kind kind { Kind::HTTPConnect };
    std::string host;
    int port { 0 };
    std::vector<std::string> excludedDomains;
    std::vector<std::string> matchDomains;

    bool operator==(const ProxyConfiguration&) const = default;
};

// The proxy a load of the host goes through, as a proxy address ("http://host:port",
// "socks5h://host:port", names resolved by the proxy); nothing for a direct load. The first
// configuration that takes the host decides.
std::optional<std::string> proxyAddressForHost(const std::vector<ProxyConfiguration>&, std::string_view host);

} // namespace platform
