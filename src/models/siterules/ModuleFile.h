#pragma once

#include "platform/foundation/Value.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vu {

// The text form of a module: a header of "//key=value" lines that ends at "//endconfig" (the
// file must also hold "//startconfig" somewhere), then the module's code. Reading makes the
// module record: "id", "code", "enabled", "icon", "version", "category", "domains", the
// titles and descriptions with their "...Localized" dictionaries, and "settings" (variable name
// -> {"type", "title", "values", "valueTitles", "defaultValue"}). Writing gives the file back.
class ModuleFile {
public:
    static constexpr std::string_view kExtension = "vantumodule";
    static constexpr std::string_view kDefaultFileName = "Module.vantumodule";
    static constexpr std::string_view kStartMarker = "//startconfig";
    static constexpr std::string_view kEndMarker = "//endconfig";

    // The record of a module's text; nothing without both markers. With a file name the record
    // keeps it under "file", which marks a built-in module.
    static std::optional<platform::Dictionary> parse(std::string_view text, std::optional<std::string> fileName = {});
    // The file read as text in whatever encoding it is in (UTF-8 first); nothing when it cannot be
    // read or parsed.
    static std::optional<platform::Dictionary> read(
        const std::filesystem::path&, std::optional<std::string> recordedFileName = {});

    // The module's file in UTF-8. Unlike the first module files, the header keeps "version" and
    // "domains", a key the module lacks (category, icon, title, description) gets no line, and the
    // code follows the end marker as the record holds it, so reading the text again gives the same
    // record (but the user's setting values, "enabled", "file" and header keys of their own kind
    // such as "titleShort").
    static std::string text(const platform::Dictionary& record);
    // The record's "file", else "Module.vantumodule".
    static std::string fileName(const platform::Dictionary& record);
};

} // namespace vu
