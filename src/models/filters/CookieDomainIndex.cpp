/*
 * Files each pattern by its literal ending as it is added, so that a lookup runs the wildcard
 * matcher only on patterns whose ending could fit the domain.
 */
#include "models/filters/CookieDomainIndex.h"

#include "foundation/text/WildcardMatch.h"

#include <algorithm>

namespace vu {

namespace {

    constexpr std::string_view kSpecialCharacters = "*?[]";

    // The matcher compares ASCII letters without regard to case.
    std::string asciiLowercase(std::string_view text)
    {
        std::string lowered(text);
        std::ranges::transform(lowered, lowered.begin(), [](char character) {
            return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a') : character;
        });
        return lowered;
    }

} // namespace

void CookieDomainIndex::add(std::string pattern)
{
    auto last = pattern.find_last_of(kSpecialCharacters);
    if (last == std::string::npos) {
        m_hosts.insert(asciiLowercase(pattern));
        return;
    }
    std::string_view ending = std::string_view(pattern).substr(last + 1);
    auto dot = ending.find('.');
    // "*.example.com" ends in ".example.com" and is filed under "example.com". "*ample.com" is
    // filed under "com", because "ample" may be just the tail of a label. "*com" has no dot to
    // file it by.
    if (dot == std::string_view::npos || dot + 1 == ending.size()) {
        m_unindexed.push_back(std::move(pattern));
        return;
    }
    m_byLabels[asciiLowercase(ending.substr(dot + 1))].push_back(std::move(pattern));
}

bool CookieDomainIndex::matchesAny(std::string_view domain) const
{
    auto lowered = asciiLowercase(domain);
    if (m_hosts.contains(lowered))
        return true;
    auto matches = [domain](const std::string& pattern) { return wildcardMatch(domain, pattern); };
    // "a.b.com" tries the buckets "b.com" and "com". Keys are lower case, hence the lowered copy;
    // the matcher gets the domain as it came.
    for (auto dot = lowered.find('.'); dot != std::string::npos; dot = lowered.find('.', dot + 1)) {
        if (auto bucket = m_byLabels.find(lowered.substr(dot + 1));
            bucket != m_byLabels.end() && std::ranges::any_of(bucket->second, matches))
            return true;
    }
    return std::ranges::any_of(m_unindexed, matches);
}

} // namespace vu
