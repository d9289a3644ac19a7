#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <filesystem>
#include <optional>
#include <string>

namespace vu {

// A link dropped on a list screen.
struct DroppedLink {
    std::string url;
    std::optional<std::string> title;
    bool operator==(const DroppedLink&) const = default;
};

// The link a dropped property list carries: a dictionary with "url" (else "URL") and "title";
// an array whose last text that is an address gives the address, and whose first dictionaries
// give "url" and "title" where still missing; a text that is an address; or, outside a property
// list, the bare text of an address. Nothing for other data, or a text that is no absolute
// address.
std::optional<DroppedLink> droppedLink(const platform::Data&);

// Keeps a dropped file: a new folder of its own inside `folder`, holding the file under its
// outside name ("file" when it has none). A name that is "." or "..", or holds a "/", is
// refused, and nothing is written.
platform::Expected<std::filesystem::path> storeDroppedFile(
    const std::filesystem::path& folder, const platform::Data&, std::optional<std::string> name);

} // namespace vu
