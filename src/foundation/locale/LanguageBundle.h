#pragma once

#include "foundation/locale/StringTable.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vu {

// One localization of the app's resources, a folder "<code>.lproj", opened as a bundle:
// its default text table "Localizable.strings" and its localized documents.
class LanguageBundle {
public:
    static constexpr std::string_view kFolderExtension = ".lproj";
    static constexpr std::string_view kTableFileName = "Localizable.strings";

    // Nothing when the folder does not exist. A missing or broken text table opens as an
    // empty one, as the platform's bundles do.
    static std::optional<LanguageBundle> open(const std::filesystem::path& folder);

    const std::filesystem::path& folder() const { return m_folder; }
    // The text of the key in the default table, or `value` when the table lacks it.
    std::string localizedString(std::string_view key, std::string_view value) const;
    // The file "<name>.<extension>" in the folder, when it exists.
    std::optional<std::filesystem::path> pathForResource(std::string_view name, std::string_view extension) const;

private:
    LanguageBundle(std::filesystem::path folder, StringTable);

    std::filesystem::path m_folder;
    StringTable m_table;
};

} // namespace vu
