#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vu {

// Domain patterns of the wildcard matcher, looked up by what a matching domain must end with.
// A plain host matches only itself. Any other pattern ends with a literal text that every
// matching domain ends with; its part after the first "." there is a run of whole labels, so a
// lookup tries only the patterns filed under one of the domain's own label suffixes, and those
// whose literal ending holds no ".". Answers whether any pattern matches, which is all the cookie
// decisions ask (every matching rule gives the same answer).
class CookieDomainIndex {
public:
    void add(std::string pattern);
    bool matchesAny(std::string_view domain) const;

private:
    std::unordered_set<std::string> m_hosts;
    std::unordered_map<std::string, std::vector<std::string>> m_byLabels;
    std::vector<std::string> m_unindexed;
};

} // namespace vu
