#pragma once

#include <optional>
#include <string_view>

namespace vu {

// What a named character reference such as "&eacute;" stands for: one code point, or two
// (second is 0 when there is one).
struct NamedCharacterReference {
    char32_t first;
    char32_t second;
};

// The reference of a name without "&" and ";" ("eacute"); names are case-sensitive.
std::optional<NamedCharacterReference> namedCharacterReference(std::string_view name);

} // namespace vu
