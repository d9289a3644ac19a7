/*
 * Finds two of the person's folders from the environment and the XDG user-dirs file. Both public
 * functions need HOME and read the file afresh on each call through userDirectory, falling back to
 * a fixed name under the home folder when it yields nothing.
 */
#include "platform/foundation/UserFolders.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace platform {

namespace {

std::optional<std::filesystem::path> environmentFolder(const char* name)
{
    auto* value = std::getenv(name);
    // A variable set to an empty string counts as unset.
    if (!value || !*value)
        return std::nullopt;
    return std::filesystem::path(value);
}

// The value of one entry of user-dirs.dirs: KEY="$HOME/Folder" or KEY="/absolute/folder".
std::optional<std::filesystem::path> userDirectory(std::string_view key, const std::filesystem::path& home)
{
    auto config = environmentFolder("XDG_CONFIG_HOME").value_or(home / ".config");
    std::ifstream file(config / "user-dirs.dirs");
    std::string line;
    while (std::getline(file, line)) {
        std::string_view text(line);
        if (!text.starts_with(key) || text.substr(key.size()).substr(0, 2) != "=\"")
            continue;
        text.remove_prefix(key.size() + 2);
        // The last quote on the line closes the value, so anything after it is dropped.
        auto end = text.rfind('"');
        if (end == std::string_view::npos)
            return std::nullopt;
        text = text.substr(0, end);
        // For "$HOME/Photos" the rest is "/Photos"; relative_path() strips its slash, since
        // joining an absolute path would discard home.
        if (text.starts_with("$HOME"))
            return home / std::filesystem::path(std::string(text.substr(5))).relative_path();
        if (text.starts_with('/'))
            return std::filesystem::path(std::string(text));
        // The first matching line decides, even when unusable; later ones are not tried.
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::filesystem::path> picturesFolder()
{
    auto home = environmentFolder("HOME");
    if (!home)
        return std::nullopt;
    return userDirectory("XDG_PICTURES_DIR", *home).value_or(*home / "Pictures");
}

std::optional<std::filesystem::path> downloadFolder()
{
    auto home = environmentFolder("HOME");
    if (!home)
        return std::nullopt;
    return userDirectory("XDG_DOWNLOAD_DIR", *home).value_or(*home / "Downloads");
}

} // namespace platform
