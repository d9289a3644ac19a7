#include "foundation/collections/SitePattern.h"

#include "foundation/text/WildcardMatch.h"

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
    return wildcardMatch(remainder, rest);
}

} // namespace vu
