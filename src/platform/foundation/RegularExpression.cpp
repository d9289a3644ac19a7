#include "platform/foundation/RegularExpression.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace platform {

namespace {

    // The match engine's steps a search may take, on the order of a millisecond each: far more
    // than any search of an address needs, and a bound on a pattern that backtracks without end
    // (an imported "(a+)+$"), which would otherwise hold the caller's thread for ever.
    constexpr std::int32_t kRegularExpressionTimeLimit = 50;

} // namespace

struct RegularExpressionSubject::State {
    icu::UnicodeString text;
};

RegularExpressionSubject::RegularExpressionSubject(std::string_view utf8)
    : m_state(std::make_unique<State>(
        State { icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size()))) }))
{
}

RegularExpressionSubject::~RegularExpressionSubject() = default;

struct RegularExpression::State {
    std::unique_ptr<icu::RegexPattern> pattern;
    // Made once and reset for each text: making a matcher costs more than a search of an address.
    std::unique_ptr<icu::RegexMatcher> matcher;
    bool hasTimedOut { false };
};

RegularExpression::RegularExpression(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

RegularExpression::RegularExpression(RegularExpression&&) noexcept = default;
RegularExpression& RegularExpression::operator=(RegularExpression&&) noexcept = default;
RegularExpression::~RegularExpression() = default;

Expected<RegularExpression> RegularExpression::create(std::string_view pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError {};
    auto text
        = icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<std::int32_t>(pattern.size())));
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(text, 0, parseError, status));
    if (U_FAILURE(status) || !compiled)
        return unexpectedError("RegularExpression", static_cast<int>(status), u_errorName(status));
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(status));
    if (U_FAILURE(status) || !matcher)
        return unexpectedError("RegularExpression", static_cast<int>(status), u_errorName(status));
    matcher->setTimeLimit(kRegularExpressionTimeLimit, status);
    if (U_FAILURE(status))
        return unexpectedError("RegularExpression", static_cast<int>(status), u_errorName(status));
    return RegularExpression(std::make_unique<State>(State { std::move(compiled), std::move(matcher) }));
}

bool RegularExpression::hasMatch(const RegularExpressionSubject& subject) const
{
    auto& matcher = *m_state->matcher;
    matcher.reset(subject.m_state->text);
    UErrorCode status = U_ZERO_ERROR;
    bool found = matcher.find(0, status);
    // A search that ran out of time matches nothing; the caller decides what to say of it.
    if (status == U_REGEX_TIME_OUT)
        m_state->hasTimedOut = true;
    return U_SUCCESS(status) && found;
}

bool RegularExpression::hasTimedOut() const { return m_state->hasTimedOut; }

bool RegularExpression::hasMatch(std::string_view text) const { return hasMatch(RegularExpressionSubject(text)); }

} // namespace platform
