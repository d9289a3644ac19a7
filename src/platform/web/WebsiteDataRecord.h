#pragma once

#include <set>
#include <string>

namespace platform {

// The data a store keeps for one site: its display name (the domain, "example.com") and the
// kinds of data held for it (the kWebsiteDataType... texts).
struct WebsiteDataRecord {
    std::string displayName;
    std::set<std::string> dataTypes;

    bool operator==(const WebsiteDataRecord&) const = default;
};

} // namespace platform
