#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace vu {

// Values of the read-later services' JSON replies, read leniently: a value of another type counts
// as absent.

// The text under the key of an object.
std::optional<std::string> replyText(const nlohmann::json& object, std::string_view key);
// An item id, given as text or as a whole number (then in decimal).
std::optional<std::string> replyIdText(const nlohmann::json& object, std::string_view key);

} // namespace vu
