#pragma once

#include <string>

namespace platform {
class URL;
}

namespace vu {

// The patterns the per-site lists make for an address. Both begin with "*://", so the star
// stands for the scheme only (see sitePatternMatches).

// Site-wide: "*://" + host + "/*". For one page: "*://" + host + the decoded path, where a
// path of two or more characters loses a trailing "/". The query and fragment take no part,
// so one page pattern serves the secure and the plain address and every query variant.
std::string urlRulePattern(const platform::URL&, bool siteWide);

// "*://" + host + "/*"; without a host the scheme + ":*"; with neither "*".
std::string urlHostPattern(const platform::URL&);

} // namespace vu
