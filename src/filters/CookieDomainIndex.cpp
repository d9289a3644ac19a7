/*
 * Files wildcard patterns by the last characters of their literal ending, so a lookup runs the
 * matcher on one bucket and on the patterns too short to file, not on the whole set.
 */
#include "filters/CookieDomainIndex.h"

#include "foundation/text/WildcardMatch.h"

#include <algorithm>

namespace vu {

namespace {

    // The matcher compares ASCII letters without regard to case.
    std::string asciiLowercase(std::string_view text)
    {
        std::string lowered(text);
        std::ranges::transform(lowered, lowered.begin(), [](char character) {
            return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a') : character;
        });
        return lowered;
    }

    // The text after the pattern's last special character, which every matching text ends with.
    std::string_view literalEnding(std::string_view pattern)
    {
        auto last = pattern.find_last_of("*?[]");
        return last == std::string_view::npos ? pattern : pattern.substr(last + 1);
    }

} // namespace

// If the key length were 4, "*.Example.com" would be filed under ".com", while "ads*", with
// nothing after its star, would stay unindexed.
void CookieDomainIndex::add(std::string pattern)
{
    auto ending = literalEnding(pattern);
    if (ending.size() < kKeyLength) {
        m_unindexed.push_back(std::move(pattern));
        return;
    }
    // The key is copied out before the move, since ending points into pattern.
    m_buckets[asciiLowercase(ending.substr(ending.size() - kKeyLength))].push_back(std::move(pattern));
}

bool CookieDomainIndex::matchesAny(std::string_view domain) const
{
    auto matches = [domain](const std::string& pattern) { return wildcardMatch(domain, pattern); };
    // A shorter domain cannot match a filed pattern, whose literal ending alone is longer.
    if (domain.size() >= kKeyLength) {
        if (auto bucket = m_buckets.find(asciiLowercase(domain.substr(domain.size() - kKeyLength)));
            bucket != m_buckets.end() && std::ranges::any_of(bucket->second, matches))
            return true;
    }
    return std::ranges::any_of(m_unindexed, matches);
}

} // namespace vu
