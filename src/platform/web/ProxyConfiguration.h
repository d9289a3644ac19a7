#pragma once

#include <string>
#include <vector>

namespace platform {

// A proxy a website data store sends its loads through. With match domains only their
// loads use it; otherwise every load but those of the excluded domains does.
struct ProxyConfiguration {
    enum class Kind { HTTPConnect, SOCKSv5 };

    Kind kind { Kind::HTTPConnect };
    std::string host;
    int port { 0 };
    std::vector<std::string> excludedDomains;
    std::vector<std::string> matchDomains;

    bool operator==(const ProxyConfiguration&) const = default;
};

} // namespace platform
