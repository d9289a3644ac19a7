#pragma once

#include "platform/foundation/Value.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {
class Bundle;
}

namespace vu {

// The app's way to read property lists among its resources and to turn values into
// binary property-list data. Every failure gives nothing; callers treat that as a
// missing file or as nothing written.
class PropertyList {
public:
    PropertyList() = delete;

    // The resource `name`.`extension` of the main bundle, parsed; nothing when it is
    // missing, unreadable or not a property list.
    static std::optional<platform::Value> load(std::optional<std::string_view> name, std::string_view extension);
    // The value as a binary property list; nothing for a null value or one that holds a null.
    static std::optional<platform::Data> data(const platform::Value&);
    // Reads resources from another bundle (tests); nullptr goes back to the main bundle.
    static void setResourceBundle(const platform::Bundle*);
    // The bundle resources are read from.
    static const platform::Bundle& resourceBundle();

    // The file's content parsed; nothing when missing, unreadable or broken.
    static std::optional<platform::Value> read(const std::filesystem::path&);
};

// Whether a value is an array whose every element is a dictionary: the shape of a list
// of records.
bool isRecords(const platform::Value&);

// Moves a store's file that exists but does not read aside under a numbered ".unreadable"
// name, never replacing an earlier copy, and says so on the console. The store then starts
// without it, and its next save cannot destroy the user's only copy. `contents` names what
// the file held in that line ("Items", "Settings", "Tabs").
void keepUnreadableFileAside(const std::filesystem::path&, std::string_view contents);

} // namespace vu
