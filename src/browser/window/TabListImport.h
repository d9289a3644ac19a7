#pragma once

#include "foundation/url/WebURL.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <vector>

namespace vu {

// One tab of an imported tab list (the "tabs" kind of the data export).
struct ImportedTab {
    WebURL url;
    std::optional<std::string> title;
    bool isPrivate { false };
};

// The usable entries of an imported tab list, in order: a property list whose root is a
// non-empty array of dictionaries, each with a "url" text that makes an address, and optionally
// a "title" text and a "private" flag. Entries without a usable address are skipped; a list that
// leaves none is an error, so importing it changes nothing.
platform::Expected<std::vector<ImportedTab>> readImportedTabList(const std::optional<platform::Data>&);

} // namespace vu
