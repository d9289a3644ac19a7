#pragma once

#include "platform/foundation/Value.h"

#include <functional>
#include <optional>
#include <string>

namespace vu {

class User;

// The cookie rules the web engine enforces while pages load, as the user's cookie filters make
// them: one collection of filter records ({"id", "enabled", "filters"}) that the filter engine
// compiles and attaches with the page's other rule lists, and a stamp that changes with it and
// goes into each page's rule-list key. The cookie filters implement it and install the
// provider that finds a user's; without one, pages get no cookie rules.
class CookieRuleSource {
public:
    virtual ~CookieRuleSource() = default;

    // Nothing when the engine enforces no cookie rule.
    virtual std::optional<platform::Dictionary> cookieRuleCollection() = 0;
    virtual std::string ruleListHash() = 0;

    using Provider = std::function<CookieRuleSource*(User&)>;
    // The user's source (borrowed), or nullptr without one.
    static CookieRuleSource* forUser(User&);
    static void setProvider(Provider);
};

} // namespace vu
