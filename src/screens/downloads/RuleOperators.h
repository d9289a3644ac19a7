#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vu {

// One operator a rule condition may store: the value kept in the record and the text key of its
// title in the editors' operator menus.
struct RuleOperatorChoice {
    std::string_view value;
    std::string_view title;
};

// The ten operators of text conditions ("=", "!=", "prefix", ... "!contains"), in menu order. The
// download-rule editor and the bookmarks' smart-folder editor both offer exactly this list.
std::span<const RuleOperatorChoice> textRuleOperators();
// The operators of size conditions: "=", "!=", ">" and "<".
std::span<const RuleOperatorChoice> sizeRuleOperators();
// The position of a stored operator value in the list, or nothing.
std::optional<std::size_t> operatorChoiceIndex(std::span<const RuleOperatorChoice>, std::string_view value);
// The localized titles of the operators, in list order: an operator popup's choices.
std::vector<std::string> operatorTitles(std::span<const RuleOperatorChoice>);

} // namespace vu
