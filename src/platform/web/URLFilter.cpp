/*
 * Checks a content rule's pattern against the restricted syntax, then answers whether a text
 * contains a match. create() refuses what the walk does not accept, but the std::regex is left
 * unbuilt until matches() first needs it. Copies of a filter share that one expression through a
 * shared pointer, and std::call_once lets several threads ask at once while only one of them
 * builds it.
 */
#include "platform/web/URLFilter.h"

#include <mutex>
#include <optional>
#include <regex>

namespace platform {

// A once flag can be neither copied nor moved, so it sits behind a shared pointer, which keeps
// URLFilter copyable. If the expression is still empty after the build, the library refused the
// pattern.
struct URLFilter::Compiled {
    std::once_flag once;
    std::optional<std::regex> expression;
};

namespace {

bool isASCIILetterOrDigit(char character)
{
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z')
        || (character >= '0' && character <= '9');
}

// Walks the pattern once with the subset's grammar; true when the engine would accept it.
bool isSupportedPattern(std::string_view pattern)
{
    // A ")" while this is zero, or a count above zero at the end, makes the pattern unbalanced and
    // refused.
    int openGroups = 0;
    // Whether the previous token can take a quantifier: an atom or a closed group.
    bool canQuantify = false;
    for (std::size_t index = 0; index < pattern.size(); ++index) {
        char character = pattern[index];
        // Where char is signed, bytes from 0x80 up are negative and would pass this comparison
        // without the cast.
        if (static_cast<unsigned char>(character) >= 0x80)
            return false;
        switch (character) {
        case '|':
        case '{':
        case '}':
            return false;
        case '^':
            if (index != 0)
                return false;
            canQuantify = false;
            break;
        case '$':
            if (index != pattern.size() - 1)
                return false;
            canQuantify = false;
            break;
        case '*':
        case '+':
        case '?':
            // In "a+?" the "+" clears the flag, so the "?" is refused; in "(ab)+" the closed group
            // has set it, so the "+" passes.
            if (!canQuantify)
                return false;
            canQuantify = false;
            break;
        case '(':
            if (index + 1 < pattern.size() && pattern[index + 1] == '?')
                return false;
            ++openGroups;
            canQuantify = false;
            break;
        case ')':
            // An open group means a "(" came earlier, so index is at least 1 and the look back
            // stays in range. The look back refuses the empty group "()".
            if (openGroups == 0 || pattern[index - 1] == '(')
                return false;
            --openGroups;
            canQuantify = true;
            break;
        case '\\':
            if (index + 1 >= pattern.size() || isASCIILetterOrDigit(pattern[index + 1]))
                return false;
            // Steps onto the escaped character so that the loop does not read it as syntax: in
            // "\.*" the dot is consumed here and the "*" then applies to it.
            ++index;
            if (static_cast<unsigned char>(pattern[index]) >= 0x80)
                return false;
            canQuantify = true;
            break;
        case '[': {
            std::size_t position = index + 1;
            if (position < pattern.size() && pattern[position] == '^')
                ++position;
            bool hasMember = false;
            // A "]" closes the set only after a member, so "[]" and "[^]" run off the end and are
            // refused. Quantifiers and parentheses are plain members here: "[*(]" passes.
            while (position < pattern.size() && (pattern[position] != ']' || !hasMember)) {
                if (static_cast<unsigned char>(pattern[position]) >= 0x80)
                    return false;
                if (pattern[position] == '\\') {
                    if (position + 1 >= pattern.size() || isASCIILetterOrDigit(pattern[position + 1]))
                        return false;
                    ++position;
                }
                hasMember = true;
                ++position;
            }
            if (position >= pattern.size())
                return false;
            // Leaves index on the closing "]"; the loop's own increment moves past it.
            index = position;
            canQuantify = true;
            break;
        }
        case ']':
            return false;
        default:
            canQuantify = true;
            break;
        }
    }
    return openGroups == 0;
}

} // namespace

// Members are initialised in declaration order, so m_pattern is filled before the comparisons read
// it; the parameter has been moved from by then.
URLFilter::URLFilter(std::string pattern, bool isCaseSensitive)
    : m_pattern(std::move(pattern))
    , m_isCaseSensitive(isCaseSensitive)
    , m_matchesEverything(m_pattern == ".*" || m_pattern == "^.*" || m_pattern == ".*$")
    , m_compiled(std::make_shared<Compiled>())
{
}

bool URLFilter::isSupported(std::string_view pattern) { return isSupportedPattern(pattern); }

Expected<URLFilter> URLFilter::create(std::string_view pattern, bool isCaseSensitive)
{
    if (!isSupportedPattern(pattern))
        return unexpectedError("ContentRuleList", 0, "Invalid or unsupported regular expression.");
    return URLFilter(std::string(pattern), isCaseSensitive);
}

bool URLFilter::matches(std::string_view text) const
{
    // These patterns can match an empty stretch, so a search succeeds in any text and no
    // expression is built for them.
    if (m_matchesEverything)
        return true;
    std::call_once(m_compiled->once, [this] {
        auto flags = std::regex::ECMAScript | std::regex::nosubs | std::regex::optimize;
        if (!m_isCaseSensitive)
            flags |= std::regex::icase;
        // The subset is a subset of ECMAScript's syntax; the library's exception is caught
        // here all the same, and an expression it refuses matches nothing.
        try {
            m_compiled->expression.emplace(m_pattern, flags);
        } catch (const std::regex_error&) {
            // The exception ends inside the lambda, so call_once counts the build as done and
            // later calls do not try the pattern again.
            m_compiled->expression.reset();
        }
    });
    if (!m_compiled->expression)
        return false;
    return std::regex_search(text.begin(), text.end(), *m_compiled->expression);
}

} // namespace platform
