#pragma once

#include "models/filters/FilterRule.h"

#include <cstddef>
#include <span>
#include <string>

namespace vu {

// The web engine's content-blocker JSON of a collection's filter records, and what went into it.
struct ContentBlockerRules {
    std::string json;
    std::size_t ruleCount { 0 };
    // Enabled records left out because the engine would refuse them, and with them the whole
    // list: an empty pattern or one outside the engine's expression subset, an action the engine
    // does not know, an element-hiding rule without a selector, an address pattern that a domain
    // breaks.
    std::size_t skippedCount { 0 };
};

// The records as one JSON array of rules, assembled as text in the records' order (an
// "ignore-previous-rules" rule acts on the rules before it). A pattern is written as it is
// stored, the form it takes between JSON quotes, with quotes and apostrophes turned into "."
// (which still matches them); domains and selectors are escaped for JSON; domains are written
// in lower case, in their "xn--" form. Records that make no rule (disabled, procedural hiding
// rules, refused ones) leave no trace; without any rule the text is "[]".
ContentBlockerRules contentBlockerJSON(std::span<const FilterRule>);

// Whether the engine takes a record's stored pattern as the list writes it: false for an empty
// one, or one outside the engine's expression subset ("*/ads" starts with a repetition of
// nothing). Such a rule is left out of the list.
bool isAcceptedFilterPattern(std::string_view stored);

// The text of a JSON string literal, without its quotes, read back; nothing when it is no valid
// literal text (a raw control character or quote, an unknown escape).
std::optional<std::string> decodedJSONString(std::string_view literal);

// Appends the text as it stands between the quotes of a JSON string.
void appendJSONEscaped(std::string& json, std::string_view text);

} // namespace vu
