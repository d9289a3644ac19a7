#pragma once

#include "platform/foundation/Value.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vu {

// The extra keys above the keyboard while a web address is typed.

// "⌫/", "⌫#", "⌫?": remove the address from the last "/", "#" or "?" on.
inline constexpr std::array<std::string_view, 3> kURLDeleteKeys { "\u232B/", "\u232B#", "\u232B?" };

// The ending of a locale's region ("GB" gives ".co.uk"); nothing without a two-letter region.
std::optional<std::string> localeDomainEnding(std::optional<std::string_view> regionCode);
// ".com", ".org", ".net", ".edu", then the endings of the current and the system locale.
std::vector<std::string> domainEndingKeys();
std::vector<std::string> defaultAdditionalURLKeys();
// The built-in key groups offered when the list is edited.
platform::Array defaultURLKeySources();

} // namespace vu
