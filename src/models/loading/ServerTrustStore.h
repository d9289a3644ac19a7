#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vu {

// What the user decided about the servers of one host whose certificates do not pass, as
// codes: 0 ask, 1 block, 2 allow.
enum class TrustDecision : int { ask = 0, block = 1, allow = 2 };

struct StoredTrust {
    TrustDecision decision { TrustDecision::ask };
    // The SHA-256 fingerprint (upper-case hex) of the server certificate an allow was given
    // for; an allow holds for that certificate only.
    std::optional<std::string> certificateFingerprint;
};

// The user's per-host trust decisions; the site rules subsystem's server-trust list answers it.
class ServerTrustStore {
public:
    virtual ~ServerTrustStore() = default;
    // The decision stored for the host; nothing when the host has none.
    virtual std::optional<StoredTrust> storedTrust(std::string_view host) const = 0;
    virtual void setTrust(TrustDecision, std::string_view host, std::optional<std::string> certificateFingerprint) = 0;
};

} // namespace vu
