/*
 * Holds the two fixed operator lists of rule conditions and maps a stored operator value to its
 * menu position, and a list to its localized titles. Both helpers take the list as an argument, so
 * a position is meaningful only with the list it was found in. The titles keep the list's order,
 * so one position serves both.
 */
#include "screens/downloads/RuleOperators.h"

#include "foundation/locale/LocalizedString.h"

#include <algorithm>
#include <array>

namespace vu {

namespace {

    constexpr std::array<RuleOperatorChoice, 10> kTextRuleOperators { {
        { "=", "Is" },
        { "!=", "IsNot" },
        { "prefix", "StartsWith" },
        { "!prefix", "DoesntStartWith" },
        { "suffix", "EndsWith" },
        { "!suffix", "DoesntEndWith" },
        { "match", "Matches" },
        { "!match", "DoesntMatch" },
        { "contains", "Contains" },
        { "!contains", "DoesntContain" },
    } };

    constexpr std::array<RuleOperatorChoice, 4> kSizeRuleOperators { {
        { "=", "Is" },
        { "!=", "IsNot" },
        { ">", "Larger" },
        { "<", "Smaller" },
    } };

} // namespace

std::span<const RuleOperatorChoice> textRuleOperators() { return kTextRuleOperators; }

std::span<const RuleOperatorChoice> sizeRuleOperators() { return kSizeRuleOperators; }

std::optional<std::size_t> operatorChoiceIndex(std::span<const RuleOperatorChoice> choices, std::string_view value)
{
    // Compares the whole value, case included: in the size list ">" gives 2, while "prefix" gives
    // nothing.
    auto found = std::ranges::find(choices, value, &RuleOperatorChoice::value);
    if (found == choices.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - choices.begin());
}

std::vector<std::string> operatorTitles(std::span<const RuleOperatorChoice> choices)
{
    std::vector<std::string> titles;
    for (const auto& choice : choices)
        titles.push_back(localizedString(choice.title));
    return titles;
}

} // namespace vu
