#include "foundation/locale/LanguageBundle.h"

#include <system_error>
#include <utility>

namespace vu {

std::optional<LanguageBundle> LanguageBundle::open(const std::filesystem::path& folder)
{
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        return std::nullopt;
    auto table = readStringTable(folder / kTableFileName);
    return LanguageBundle(folder, std::move(table).value_or(StringTable()));
}

LanguageBundle::LanguageBundle(std::filesystem::path folder, StringTable table)
    : m_folder(std::move(folder))
    , m_table(std::move(table))
{
}

std::string LanguageBundle::localizedString(std::string_view key, std::string_view value) const
{
    auto found = m_table.find(key);
    return found == m_table.end() ? std::string(value) : found->second;
}

std::optional<std::filesystem::path> LanguageBundle::pathForResource(
    std::string_view name, std::string_view extension) const
{
    std::string fileName(name);
    if (!extension.empty())
        fileName.append(".").append(extension);
    std::filesystem::path relative(fileName);
    if (fileName.empty() || relative.has_root_path() || relative.has_parent_path() || fileName == "..")
        return std::nullopt;
    auto path = m_folder / relative;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    return path;
}

} // namespace vu
