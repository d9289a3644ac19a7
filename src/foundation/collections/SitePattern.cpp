#include "foundation/collections/SitePattern.h"

#include "foundation/text/WildcardMatch.h"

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

// The rest of an address after "scheme://" without the port of its authority: "host:8080/x"
// becomes "host/x". Nothing when the authority names no port.
std::optional<std::string> withoutPort(std::string_view rest)
{
    auto authorityEnd = rest.find_first_of("/?#");
    auto authority = rest.substr(0, authorityEnd);
    auto colon = authority.rfind(':');
    if (colon == std::string_view::npos || authority.find(']', colon) != std::string_view::npos)
        return std::nullopt;
    auto port = authority.substr(colon + 1);
    if (port.empty() || port.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::string result(rest.substr(0, colon));
    if (authorityEnd != std::string_view::npos)
        result += rest.substr(authorityEnd);
    return result;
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
    // The patterns made for a host or a page carry no port: they hold on every port of the host.
    auto portless = withoutPort(remainder);
    return portless && wildcardMatch(*portless, rest);
}

} // namespace vu
