#pragma once

#include "platform/foundation/Error.h"

#include <memory>
#include <string>
#include <string_view>

namespace platform {

// The regular expressions of content rules ("url-filter", "if-top-url", "unless-top-url"):
// the engine's restricted subset. Allowed are literal ASCII characters, ".", character
// sets "[a-z]" and "[^/]", groups "( )", the quantifiers "*", "+" and "?", escaped
// punctuation ("\." "\/"), "^" at the start and "$" at the end. Refused, as the engine
// refuses them: "|", "{n,m}", "(?", escapes of letters and digits (\d, \w, back-references),
// a quantifier without an atom or after another quantifier, characters outside ASCII.
//
// Matching searches the whole URL text, so an expression without "^" matches anywhere.
class URLFilter {
public:
    static Expected<URLFilter> create(std::string_view pattern, bool isCaseSensitive);
    // Whether create() takes the pattern, without making a filter.
    static bool isSupported(std::string_view pattern);

    const std::string& pattern() const { return m_pattern; }
    bool isCaseSensitive() const { return m_isCaseSensitive; }
    bool matches(std::string_view text) const;

private:
    URLFilter(std::string pattern, bool isCaseSensitive);

    struct Compiled;
    std::string m_pattern;
    bool m_isCaseSensitive;
    bool m_matchesEverything;
    // Built on first use: lists of a hundred thousand rules compile without building
    // an automaton for rules that never get asked.
    std::shared_ptr<Compiled> m_compiled;
};

} // namespace platform
