/*
 * Reads and writes the common fields of list items that are stored as plain dictionaries. The
 * named getters and setters go through one generic text getter and setter, so they share the same
 * treatment of missing or mistyped values. Children are converted between a list of records and
 * the stored array, and the presence of their key alone decides whether an item is a folder.
 */
#include "browser/window/ItemDictionary.h"

#include <algorithm>

namespace vu {

namespace {
    constexpr std::string_view kIdKey = "id";
    constexpr std::string_view kTitleKey = "title";
    constexpr std::string_view kURLKey = "url";
    constexpr std::string_view kChildsKey = "childs";
    constexpr std::string_view kSeparatorText = "-";
}

std::string stringOfItem(const platform::Dictionary& item, std::string_view key)
{
    // A missing key and a value that is not text both end as the empty string, so callers cannot
    // tell them apart.
    auto* value = platform::find(item, key);
    auto* text = value ? value->string() : nullptr;
    return text ? *text : std::string();
}

std::string idOfItem(const platform::Dictionary& item) { return stringOfItem(item, kIdKey); }

std::string titleOfItem(const platform::Dictionary& item) { return stringOfItem(item, kTitleKey); }

std::string urlStringOfItem(const platform::Dictionary& item) { return stringOfItem(item, kURLKey); }

std::optional<platform::URL> urlOfItem(const platform::Dictionary& item)
{
    auto text = urlStringOfItem(item);
    if (text.empty())
        return std::nullopt;
    return platform::URL::create(text);
}

std::optional<std::vector<platform::Dictionary>> childsOfItem(const platform::Dictionary& item)
{
    auto* value = platform::find(item, kChildsKey);
    auto* list = value ? value->array() : nullptr;
    // One child that is not a record rejects the whole list, which also makes the dereference in
    // the loop below valid. An empty list passes and comes back as an empty vector, not as
    // nothing.
    if (!list || !std::ranges::all_of(*list, [](auto& child) { return child.dictionary() != nullptr; }))
        return std::nullopt;
    std::vector<platform::Dictionary> childs;
    childs.reserve(list->size());
    for (auto& child : *list)
        childs.push_back(*child.dictionary());
    return childs;
}

// Looser than childsOfItem: an item whose "childs" is not a list of records is still a folder,
// although its children read as nothing.
bool isFolderItem(const platform::Dictionary& item) { return platform::find(item, kChildsKey) != nullptr; }

bool isSeparatorItem(const platform::Dictionary& item)
{
    return titleOfItem(item) == kSeparatorText && urlStringOfItem(item) == kSeparatorText;
}

void setStringOfItem(platform::Dictionary& item, std::string value, std::string_view key)
{
    // Replaces whatever was stored under the key, including a value of another kind.
    item.insert_or_assign(std::string(key), platform::Value(std::move(value)));
}

void setIDOfItem(platform::Dictionary& item, std::string value) { setStringOfItem(item, std::move(value), kIdKey); }

void setTitleOfItem(platform::Dictionary& item, std::string value)
{
    setStringOfItem(item, std::move(value), kTitleKey);
}

void setURLStringOfItem(platform::Dictionary& item, std::string value)
{
    setStringOfItem(item, std::move(value), kURLKey);
}

void setChildsOfItem(platform::Dictionary& item, std::optional<std::vector<platform::Dictionary>> childs)
{
    if (!childs) {
        // Without the key the item is no longer a folder, whereas storing an empty list keeps it
        // an empty folder.
        item.erase(std::string(kChildsKey));
        return;
    }
    platform::Array list;
    list.reserve(childs->size());
    // The records are moved out of the by-value parameter, so a caller that passes an lvalue keeps
    // its own list.
    for (auto& child : *childs)
        list.emplace_back(std::move(child));
    item.insert_or_assign(std::string(kChildsKey), platform::Value(std::move(list)));
}

void setURLOfItem(platform::Dictionary& item, const std::optional<platform::URL>& url)
{
    if (!url) {
        item.erase(std::string(kURLKey));
        return;
    }
    setURLStringOfItem(item, url->absoluteString());
}

const platform::Dictionary::value_type* firstEntryWithKeyPrefix(
    const platform::Dictionary& dictionary, std::string_view prefix)
{
    // Keys are kept in order, so every key with the prefix follows the prefix itself.
    auto entry = dictionary.lower_bound(prefix);
    // The bound may land on a later key without the prefix: with keys "a" and "tc", the prefix
    // "tb" finds "tc", which is refused here.
    if (entry == dictionary.end() || !entry->first.starts_with(prefix))
        return nullptr;
    // Points into the dictionary, so it must not be used after that entry is erased or the
    // dictionary is destroyed.
    return &*entry;
}

} // namespace vu
