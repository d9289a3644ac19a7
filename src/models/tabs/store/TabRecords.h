#pragma once

#include "platform/foundation/Value.h"

#include <string>
#include <string_view>

namespace vu {

// Readers of the tab store's records. Values of the wrong type count as missing.

// A text entry, or the empty text.
std::string_view textEntry(const platform::Dictionary&, std::string_view key);
// The record's "id" text, or the empty text.
inline std::string_view tabId(const platform::Dictionary& record) { return textEntry(record, "id"); }
// The record's "tabs" when it is an array of dictionaries, else nullptr.
const platform::Array* tabList(const platform::Dictionary& record);
// The dictionary stored under a key, else nullptr.
const platform::Dictionary* dictionaryEntry(const platform::Dictionary&, std::string_view key);
platform::Dictionary* dictionaryEntry(platform::Dictionary&, std::string_view key);
// The dictionary under a key, made (replacing any other value) when there is none.
platform::Dictionary& makeDictionaryEntry(platform::Dictionary&, std::string_view key);

} // namespace vu
