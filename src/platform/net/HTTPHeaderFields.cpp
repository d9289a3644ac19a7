/*
 * Keeps header fields in a flat list and finds them by a linear scan that ignores ASCII case.
 * Lookups leave the stored spelling and order alone, and a name may occur more than once, so reads
 * either join or list the repeats.
 */
#include "platform/net/HTTPHeaderFields.h"

#include "platform/foundation/ASCIIText.h"

#include <algorithm>

namespace platform {

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b)
{
    // Strings of different lengths are unequal, so a prefix of a name does not match it.
    return std::ranges::equal(a, b, [](char x, char y) { return asciiLowercase(x) == asciiLowercase(y); });
}

HTTPHeaderFields::HTTPHeaderFields(std::initializer_list<Field> fields)
    : m_fields(fields)
{
}

std::optional<std::string> HTTPHeaderFields::value(std::string_view name) const
{
    // Stays empty when no field matches, which tells a missing field from one present with an
    // empty value.
    std::optional<std::string> joined;
    for (const auto& [fieldName, fieldValue] : m_fields) {
        if (!equalsIgnoringASCIICase(fieldName, name))
            continue;
        // "Accept: a" followed by "accept: b" gives "a, b".
        if (joined)
            *joined += ", " + fieldValue;
        else
            joined = fieldValue;
    }
    return joined;
}

std::vector<std::string> HTTPHeaderFields::values(std::string_view name) const
{
    std::vector<std::string> found;
    for (const auto& [fieldName, fieldValue] : m_fields) {
        if (equalsIgnoringASCIICase(fieldName, name))
            found.push_back(fieldValue);
    }
    return found;
}

bool HTTPHeaderFields::contains(std::string_view name) const
{
    return std::ranges::any_of(m_fields, [&](const Field& field) { return equalsIgnoringASCIICase(field.first, name); });
}

void HTTPHeaderFields::set(std::string_view name, std::string_view value)
{
    std::vector<Field> kept;
    bool replaced = false;
    for (auto& field : m_fields) {
        if (!equalsIgnoringASCIICase(field.first, name)) {
            kept.push_back(std::move(field));
            continue;
        }
        // The first match keeps its place and spelling, and later ones are dropped: setting
        // "accept" to "c" on Accept: a, Host: h, accept: b leaves Accept: c, Host: h.
        if (!replaced)
            kept.emplace_back(std::move(field.first), std::string(value));
        replaced = true;
    }
    if (!replaced)
        kept.emplace_back(std::string(name), std::string(value));
    m_fields = std::move(kept);
}

void HTTPHeaderFields::add(std::string_view name, std::string_view value)
{
    m_fields.emplace_back(std::string(name), std::string(value));
}

void HTTPHeaderFields::remove(std::string_view name)
{
    std::erase_if(m_fields, [&](const Field& field) { return equalsIgnoringASCIICase(field.first, name); });
}

} // namespace platform
