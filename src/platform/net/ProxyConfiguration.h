#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A proxy loads go through. With match domains only their loads use it; otherwise every load
// but those of the excluded domains does. A domain names itself and its subdomains.
struct ProxyConfiguration {
    enum class Kind { HTTPConnect, SOCKSv5 };

    Kind kind { Kind::HTTPConnect };
    std::string host;
    int port { 0 };
    std::vector<std::string> excludedDomains;
    std::vector<std::string> matchDomains;

    // Whether a load of the host goes through this proxy.
    bool appliesTo(std::string_view host) const;

    bool operator==(const ProxyConfiguration&) const = default;
};

// The first proxy of the list that a load of the host goes through, else none.
const ProxyConfiguration* proxyForHost(const std::vector<ProxyConfiguration>&, std::string_view host);

} // namespace platform
