#include "foundation/collections/SitePattern.h"

#include "foundation/text/WildcardMatch.h"

#include <algorithm>
#include <optional>
#include <string>

namespace vu {

namespace {

constexpr std::string_view kSchemeSeparator = "://";

bool isSchemeCharacter(char character, bool first)
{
    bool letter = (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
    if (first)
        return letter;
    return letter || (character >= '0' && character <= '9') || character == '+' || character == '-' || character == '.';
}

bool isScheme(std::string_view text)
{
    if (text.empty())
        return false;
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (!isSchemeCharacter(text[index], index == 0))
            return false;
    }
    return true;
}

// The address after its scheme without the port of its host ("localhost:8080/a" becomes
// "localhost/a"), or nothing when it names no port.
std::optional<std::string> withoutPort(std::string_view remainder)
{
    auto authorityEnd = std::min(remainder.find_first_of("/?#"), remainder.size());
    auto authority = remainder.substr(0, authorityEnd);
    auto hostStart = authority.rfind('@');
    hostStart = hostStart == std::string_view::npos ? 0 : hostStart + 1;
    // An IPv6 host's own colons stand inside its brackets.
    auto hostEnd = authority.find(']', hostStart);
    auto colon = authority.find(':', hostEnd == std::string_view::npos ? hostStart : hostEnd);
    if (colon == std::string_view::npos)
        return std::nullopt;
    auto port = authority.substr(colon + 1);
    if (!std::ranges::all_of(port, [](char character) { return character >= '0' && character <= '9'; }))
        return std::nullopt;
    return std::string(remainder.substr(0, colon)).append(remainder.substr(authorityEnd));
}

} // namespace

bool sitePatternMatches(std::string_view address, std::string_view pattern)
{
    if (!pattern.starts_with("*://"))
        return wildcardMatch(address, pattern);
    auto separator = address.find(kSchemeSeparator);
    if (separator == std::string_view::npos || !isScheme(address.substr(0, separator)))
        return false;
    auto rest = pattern.substr(4);
    auto remainder = address.substr(separator + kSchemeSeparator.size());
    // "*://*" and the like: the rest of the pattern may itself be a lone star.
    if (wildcardMatch(remainder, rest))
        return true;
    // The app makes its patterns of the host alone, so they stand for every port of it; a
    // pattern that names a port still matches only that one.
    auto portless = withoutPort(remainder);
    return portless && wildcardMatch(*portless, rest);
}

} // namespace vu
