#pragma once

#include "platform/foundation/Error.h"

#include <memory>
#include <string_view>

namespace platform {

// A text made ready once for the searches of several regular expressions (the expressions
// work on UTF-16, as the platform's do).
class RegularExpressionSubject {
public:
    explicit RegularExpressionSubject(std::string_view utf8);
    ~RegularExpressionSubject();
    RegularExpressionSubject(const RegularExpressionSubject&) = delete;
    RegularExpressionSubject& operator=(const RegularExpressionSubject&) = delete;

private:
    friend class RegularExpression;
    struct State;
    std::unique_ptr<State> m_state;
};

// A regular expression in ICU's syntax, the platform's own, compiled without options: matching
// is case-sensitive and "." stops at line ends. Not for use on two threads at once.
class RegularExpression {
public:
    // Fails, with ICU's reason, for a pattern that is no valid expression.
    static Expected<RegularExpression> create(std::string_view pattern);

    RegularExpression(RegularExpression&&) noexcept;
    RegularExpression& operator=(RegularExpression&&) noexcept;
    ~RegularExpression();

    // Whether the expression matches anywhere in the text. A search that backtracks past a
    // bound of about a twentieth of a second stops and counts as no match.
    bool hasMatch(std::string_view text) const;
    bool hasMatch(const RegularExpressionSubject&) const;
    // Whether a search of this expression ever stopped at the bound.
    bool hasTimedOut() const;

private:
    struct State;
    explicit RegularExpression(std::unique_ptr<State>);
    std::unique_ptr<State> m_state;
};

} // namespace platform
