/*
 * Looks up dictionary entries by key and checks their type, so that a missing entry and one of the
 * wrong type look the same to callers. The results point into the dictionary passed in, so they
 * last no longer than the entry they came from.
 */
#include "models/tabs/store/TabRecords.h"

#include "foundation/storage/PropertyList.h"

namespace vu {

std::string_view textEntry(const platform::Dictionary& record, std::string_view key)
{
    auto* value = platform::find(record, key);
    auto* text = value ? value->string() : nullptr;
    return text ? std::string_view(*text) : std::string_view();
}

const platform::Array* tabList(const platform::Dictionary& record)
{
    auto* value = platform::find(record, "tabs");
    return value && isRecords(*value) ? value->array() : nullptr;
}

const platform::Dictionary* dictionaryEntry(const platform::Dictionary& dictionary, std::string_view key)
{
    auto* value = platform::find(dictionary, key);
    return value ? value->dictionary() : nullptr;
}

platform::Dictionary* dictionaryEntry(platform::Dictionary& dictionary, std::string_view key)
{
    auto entry = dictionary.find(key);
    return entry == dictionary.end() ? nullptr : entry->second.dictionary();
}

platform::Dictionary& makeDictionaryEntry(platform::Dictionary& dictionary, std::string_view key)
{
    auto entry = dictionary.find(key);
    if (entry == dictionary.end())
        entry = dictionary.emplace(std::string(key), platform::Dictionary {}).first;
    else if (!entry->second.isDictionary())
        entry->second = platform::Dictionary {};
    // Both branches above leave a dictionary in the entry, so the pointer is not null here.
    return *entry->second.dictionary();
}

} // namespace vu
