/*
 * Converts the live activity's attributes and content state to JSON text and back, and hashes the
 * state. Both decoders go through parseNamedObject for the object check and the name; the content
 * state then takes its numbers through requiredInteger. Failures come back as errors of one
 * domain, with code 1 for text that is no JSON object and 2 for a bad field.
 */
#include "extensions/shared/WidgetAttributes.h"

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

    struct NamedObject {
        JSON object;
        std::string name;
    };

    // The JSON object of the text with its required "name" text.
    platform::Expected<NamedObject> parseNamedObject(std::string_view text)
    {
        // The last argument turns exceptions off: broken text yields a discarded value, which the
        // next check refuses along with arrays and bare values.
        auto json = JSON::parse(text, nullptr, false);
        if (json.is_discarded() || !json.is_object())
            return platform::unexpectedError(std::string(kDomain), 1, "not a JSON object");
        auto name = json.find("name");
        if (name == json.end() || !name->is_string())
            return platform::unexpectedError(std::string(kDomain), 2, "\"name\" is missing or no text");
        // The iterator points into json, so the name is copied out before json is moved away.
        auto nameText = name->get<std::string>();
        return NamedObject { std::move(json), std::move(nameText) };
    }

    platform::Expected<std::int64_t> requiredInteger(const JSON& object, const char* key)
    {
        auto entry = object.find(key);
        if (entry == object.end() || !entry->is_number_integer())
            return platform::unexpectedError(
                std::string(kDomain), 2, fmt::format("\"{}\" is missing or no whole number", key));
        // Unsigned values pass the integer check too, and one above 9223372036854775807 does not
        // fit the signed result, so it is refused here instead of wrapping to a negative number.
        if (entry->is_number_unsigned()
            && entry->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return platform::unexpectedError(std::string(kDomain), 2, fmt::format("\"{}\" is out of range", key));
        return entry->get<std::int64_t>();
    }

} // namespace

std::string VuredUvaraz_WidgetAttributes::encode() const { return JSON { { "name", name } }.dump(); }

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

// Keys other than "name" are ignored, so the text of a content state decodes here too.
platform::Expected<VuredUvaraz_WidgetAttributes> VuredUvaraz_WidgetAttributes::decode(std::string_view text)
{
    auto named = parseNamedObject(text);
    if (!named)
        return std::unexpected(named.error());
    return VuredUvaraz_WidgetAttributes { std::move(named->name) };
}

platform::Expected<ContentState> VuredUvaraz_WidgetAttributes::decodeContentState(std::string_view text)
{
    auto named = parseNamedObject(text);
    if (!named)
        return std::unexpected(named.error());
    ContentState state { .name = std::move(named->name) };
    // Pairs each key with a pointer to its member; the first bad key in this order ends the
    // decoding with its error.
    for (auto [key, field] :
        { std::pair { "count", &ContentState::count }, std::pair { "totalSize", &ContentState::totalSize },
            std::pair { "currentSize", &ContentState::currentSize } }) {
        auto value = requiredInteger(named->object, key);
        if (!value)
            return std::unexpected(value.error());
        state.*field = *value;
    }
    return state;
}

std::size_t VuredUvaraz_WidgetAttributes::ContentStateHash::operator()(const ContentState& state) const
{
    // Each step mixes in the seed so far, which makes the result depend on the order of the
    // fields: swapping count and totalSize normally gives another hash.
    std::size_t seed = std::hash<std::string> {}(state.name);
    for (auto value : { state.count, state.totalSize, state.currentSize })
        seed ^= std::hash<std::int64_t> {}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}

} // namespace vu
