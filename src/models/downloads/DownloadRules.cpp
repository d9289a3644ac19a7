/*
 * Decides whether a single condition of a download rule holds. Operators arrive as the text stored
 * in the rule, and one that is not known makes the comparison false. Text conditions go through
 * compareRuleText(), which handles a leading "!" and leaves the plain operators to one helper.
 * Number conditions need their stored text turned into a number by ruleNumberValue() first, and
 * then go to compareRuleNumber(). Nothing here keeps any state.
 */
#include "models/downloads/DownloadRules.h"

#include "foundation/text/WildcardMatch.h"
#include "platform/foundation/UnicodeText.h"

#include <charconv>

namespace vu {

namespace {

    bool holdsRuleText(std::string_view subject, std::string_view value, std::string_view ruleOperator)
    {
        if (ruleOperator == "=")
            return subject == value;
        if (ruleOperator == "prefix")
            return subject.starts_with(value);
        if (ruleOperator == "suffix")
            return subject.ends_with(value);
        if (ruleOperator == "match")
            return wildcardMatch(subject, value);
        // Nothing is found of an empty value.
        if (ruleOperator == "contains")
            return !value.empty() && platform::containsIgnoringCase(subject, value);
        return false;
    }

    // Must list the same operators as holdsRuleText(): one missing here would work plainly but
    // never hold when negated.
    bool isTextOperator(std::string_view ruleOperator)
    {
        for (std::string_view known : { "=", "prefix", "suffix", "match", "contains" }) {
            if (ruleOperator == known)
                return true;
        }
        return false;
    }

} // namespace

bool compareRuleText(std::string_view subject, std::string_view value, std::string_view ruleOperator)
{
    if (ruleOperator == "!=")
        return subject != value;
    if (ruleOperator.starts_with('!')) {
        auto positive = ruleOperator.substr(1);
        // The operator is checked before negating, because holdsRuleText() is false for an unknown
        // one and "!foo" would otherwise hold for everything. "!contains" with an empty value does
        // hold, as nothing is found.
        return isTextOperator(positive) && !holdsRuleText(subject, value, positive);
    }
    return holdsRuleText(subject, value, ruleOperator);
}

bool compareRuleNumber(std::int64_t subject, std::int64_t value, std::string_view ruleOperator)
{
    if (ruleOperator == "=")
        return subject == value;
    if (ruleOperator == "!=")
        return subject != value;
    if (ruleOperator == "<" || ruleOperator == "beforeDate")
        return subject < value;
    if (ruleOperator == ">")
        return subject > value;
    // "lastXDays" holds a point in time too, as the rule editor writes it.
    if (ruleOperator == "sinceDate" || ruleOperator == "lastXDays")
        return subject >= value;
    return false;
}

std::int64_t ruleNumberValue(std::string_view text)
{
    bool hasPlus = text.starts_with('+');
    if (hasPlus)
        text.remove_prefix(1);
    // std::from_chars reads a minus but no plus, so the plus is cut off above; "+-5" would then
    // pass as -5 and is refused here.
    if (text.empty() || (hasPlus && text.starts_with('-')))
        return 0;
    std::int64_t number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text must be used up: "12kb" stops at the "k" and gives 0, as does a number too
    // large for 64 bits.
    if (error != std::errc() || end != text.data() + text.size())
        return 0;
    return number;
}

} // namespace vu
