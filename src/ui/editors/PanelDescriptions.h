#pragma once

#include "platform/foundation/Value.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace vu {

// The settings panel descriptions and help documents among the app's resources, each read the
// first time it is asked for and kept: resources do not change while the app runs, and the
// settings search looks through all of them at every keystroke.
class PanelDescriptions {
public:
    using Sections = std::vector<platform::Dictionary>;

    PanelDescriptions() = delete;

    // The sections of the panel "<name>.plist"; nothing when it is missing, unreadable or not an
    // array of dictionaries.
    static const std::optional<Sections>& panel(std::string_view name);
    // The text of a document file in lower case; nothing when it cannot be read.
    static const std::optional<std::string>& lowercasedDocument(const std::filesystem::path&);
    // Forgets what was read (tests that write panels of their own).
    static void forget();
};

} // namespace vu
