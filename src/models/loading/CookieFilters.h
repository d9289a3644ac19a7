#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vu {

// What the website data of a user asks of the user's cookie rules. The content filtering
// subsystem's cookie filter manager answers it.
class CookieFilters {
public:
    virtual ~CookieFilters() = default;

    // The number of cookie rules, enabled or not.
    virtual int cookieRuleCount() const = 0;
    // The domain patterns of the enabled rules that keep cookies; nothing when there are none.
    virtual std::optional<std::vector<std::string>> keptCookieDomains() const = 0;
    // Whether the cookies of the domain are to be removed.
    virtual bool blocksCookiesForDomain(std::string_view domain) const = 0;
};

} // namespace vu
