#pragma once

#include "users/AccountObject.h"

namespace vu {

// The browser-sync service's account. Sync with that service is not offered, so the
// account is never logged in; it only answers whether the user's settings ask for an
// unlock code.
class FirefoxAccount final : public AccountObject {
public:
    using AccountObject::AccountObject;

    std::optional<std::string> identifier() const override { return "ffsync"; }
    bool isLoggedIn() const override { return false; }
    bool boolValue(std::string_view key) const override;
};

} // namespace vu
