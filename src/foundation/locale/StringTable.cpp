/*
 * Converts between property-list values and text tables, in both directions. Reading is all or
 * nothing, so a caller never gets a partly filled table.
 */
#include "foundation/locale/StringTable.h"

#include "foundation/storage/PropertyList.h"

namespace vu {

std::optional<StringTable> stringTableFromValue(const platform::Value& value)
{
    const auto* dictionary = value.dictionary();
    if (!dictionary)
        return std::nullopt;
    StringTable table;
    for (const auto& [key, text] : *dictionary) {
        const auto* string = text.string();
        // One value that is no string rejects the whole dictionary, not just its own key.
        if (!string)
            return std::nullopt;
        // The end hint only affects speed; the map still sorts each key into place.
        table.emplace_hint(table.end(), key, *string);
    }
    return table;
}

std::optional<StringTable> readStringTable(const std::filesystem::path& path)
{
    auto value = PropertyList::read(path);
    if (!value)
        return std::nullopt;
    return stringTableFromValue(*value);
}

platform::Value valueFromStringTable(const StringTable& table)
{
    platform::Dictionary dictionary;
    for (const auto& [key, text] : table)
        dictionary.emplace_hint(dictionary.end(), key, platform::Value(text));
    return dictionary;
}

} // namespace vu
