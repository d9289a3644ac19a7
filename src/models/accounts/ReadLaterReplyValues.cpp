/*
 * Reads single values out of a parsed JSON reply without throwing on a missing key or an
 * unexpected type.
 */
#include "models/accounts/ReadLaterReplyValues.h"

#include <nlohmann/json.hpp>

namespace vu {

std::optional<std::string> replyText(const nlohmann::json& object, std::string_view key)
{
    if (!object.is_object())
        return std::nullopt;
    auto found = object.find(key);
    return found != object.end() && found->is_string() ? std::optional(found->get<std::string>()) : std::nullopt;
}

std::optional<std::string> replyIdText(const nlohmann::json& object, std::string_view key)
{
    if (!object.is_object())
        return std::nullopt;
    auto found = object.find(key);
    if (found == object.end())
        return std::nullopt;
    if (found->is_string())
        return found->get<std::string>();
    // Must come before the signed test, which is true for unsigned numbers as well:
    // 18446744073709551615 read as a signed 64-bit number would become "-1".
    if (found->is_number_unsigned())
        return std::to_string(found->get<std::uint64_t>());
    if (found->is_number_integer())
        return std::to_string(found->get<std::int64_t>());
    return std::nullopt;
}

} // namespace vu
