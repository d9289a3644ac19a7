#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vu {

// Domain patterns of the wildcard matcher, looked up by the literal text they end with: a domain
// can only match a pattern whose literal ending it ends with, so a lookup tries the few patterns
// that share its last characters and those too short to index. Answers whether any pattern
// matches, which is all the cookie decisions ask (every matching rule gives the same answer).
class CookieDomainIndex {
public:
    void add(std::string pattern);
    bool matchesAny(std::string_view domain) const;
    bool isEmpty() const { return m_buckets.empty() && m_unindexed.empty(); }

private:
    static constexpr std::size_t kKeyLength = 3;

    std::unordered_map<std::string, std::vector<std::string>> m_buckets;
    std::vector<std::string> m_unindexed;
};

} // namespace vu
