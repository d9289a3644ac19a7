#pragma once

#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vu {

// The common keys of list items (bookmarks, folders, separators, tiles, tab records): "id",
// "title", "url" as texts and "childs", whose presence makes a record a folder. A value of
// another kind reads as the empty text.

std::string stringOfItem(const platform::Dictionary&, std::string_view key);
std::string idOfItem(const platform::Dictionary&);
std::string titleOfItem(const platform::Dictionary&);
std::string urlStringOfItem(const platform::Dictionary&);
// Nothing when the "url" text is no address (the empty text included).
std::optional<platform::URL> urlOfItem(const platform::Dictionary&);
// The children when "childs" is a list of records only.
std::optional<std::vector<platform::Dictionary>> childsOfItem(const platform::Dictionary&);
// A folder has "childs", whatever it holds.
bool isFolderItem(const platform::Dictionary&);
// A separator has "-" as both title and address.
bool isSeparatorItem(const platform::Dictionary&);

void setStringOfItem(platform::Dictionary&, std::string value, std::string_view key);
void setIDOfItem(platform::Dictionary&, std::string);
void setTitleOfItem(platform::Dictionary&, std::string);
void setURLStringOfItem(platform::Dictionary&, std::string);
// An empty list is stored too; nothing removes the key.
void setChildsOfItem(platform::Dictionary&, std::optional<std::vector<platform::Dictionary>>);
// Stores the address's text; nothing removes the key.
void setURLOfItem(platform::Dictionary&, const std::optional<platform::URL>&);

// The first entry, in key order, whose key begins with the prefix (case-sensitive).
const platform::Dictionary::value_type* firstEntryWithKeyPrefix(const platform::Dictionary&, std::string_view prefix);

} // namespace vu
