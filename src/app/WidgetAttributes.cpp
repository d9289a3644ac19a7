/*
 * Turns the widget's attributes and content state into JSON text and back. Encoding builds an
 * object and dumps it; decoding first parses the text to an object, then fetches each required
 * field with its type checked. The first failure ends decoding with an error value, so a
 * half-filled result is never returned. Keys that aren't asked for are ignored. The hash mixes the
 * same four fields that the content state's text carries.
 */
#include "app/WidgetAttributes.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <limits>

namespace vu {

namespace {

using JSON = nlohmann::ordered_json;
using ContentState = VuredUvaraz_WidgetAttributes::ContentState;

constexpr std::string_view kDomain = "WidgetAttributes";

platform::Expected<JSON> parseObject(std::string_view text)
{
    // With these arguments the parser returns a discarded value for malformed text instead of
    // throwing, so bad text ends as error 1, just as a valid array does.
    auto json = JSON::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return platform::unexpectedError(std::string(kDomain), 1, "not a JSON object");
    return json;
}

platform::Expected<std::string> requiredText(const JSON& object, const char* key)
{
    auto entry = object.find(key);
    if (entry == object.end() || !entry->is_string())
        return platform::unexpectedError(std::string(kDomain), 2, fmt::format("\"{}\" is missing or no text", key));
    return entry->get<std::string>();
}

platform::Expected<std::int64_t> requiredInteger(const JSON& object, const char* key)
{
    auto entry = object.find(key);
    if (entry == object.end() || !entry->is_number_integer())
        return platform::unexpectedError(
            std::string(kDomain), 2, fmt::format("\"{}\" is missing or no whole number", key));
    // The parser keeps a non-negative number as unsigned, so 9223372036854775808 passes the
    // integer test but doesn't fit the signed result. It is refused here, while
    // 9223372036854775807 passes.
    if (entry->is_number_unsigned() && entry->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return platform::unexpectedError(std::string(kDomain), 2, fmt::format("\"{}\" is out of range", key));
    return entry->get<std::int64_t>();
}

} // namespace

std::string VuredUvaraz_WidgetAttributes::encode() const
{
    // dump throws when a string is not valid UTF-8, so the name must be in that encoding.
    return JSON { { "name", name } }.dump();
}

std::string VuredUvaraz_WidgetAttributes::encode(const ContentState& state)
{
    return JSON {
        { "name", state.name },
        { "count", state.count },
        { "totalSize", state.totalSize },
        { "currentSize", state.currentSize },
    }
        .dump();
}

platform::Expected<VuredUvaraz_WidgetAttributes> VuredUvaraz_WidgetAttributes::decode(std::string_view text)
{
    auto object = parseObject(text);
    if (!object)
        return std::unexpected(object.error());
    auto name = requiredText(*object, "name");
    if (!name)
        return std::unexpected(name.error());
    return VuredUvaraz_WidgetAttributes { std::move(*name) };
}

platform::Expected<ContentState> VuredUvaraz_WidgetAttributes::decodeContentState(std::string_view text)
{
    auto object = parseObject(text);
    if (!object)
        return std::unexpected(object.error());
    auto name = requiredText(*object, "name");
    if (!name)
        return std::unexpected(name.error());
    ContentState state { .name = std::move(*name) };
    // Pairs each key with the member it fills; a new integer field needs an entry here, in encode
    // and in the hash.
    for (auto [key, field] : { std::pair { "count", &ContentState::count }, std::pair { "totalSize", &ContentState::totalSize },
             std::pair { "currentSize", &ContentState::currentSize } }) {
        auto value = requiredInteger(*object, key);
        if (!value)
            return std::unexpected(value.error());
        state.*field = *value;
    }
    return state;
}

std::size_t VuredUvaraz_WidgetAttributes::ContentStateHash::operator()(const ContentState& state) const
{
    std::size_t seed = std::hash<std::string> {}(state.name);
    // Each step mixes in the seed so far, so order counts: swapping count and totalSize generally
    // gives another hash.
    for (auto value : { state.count, state.totalSize, state.currentSize })
        seed ^= std::hash<std::int64_t> {}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}

} // namespace vu
