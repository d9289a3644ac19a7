#pragma once

#include <filesystem>
#include <optional>

namespace platform {

// The desktop's folders of the person's own files, as the XDG user directories name them
// ("$XDG_CONFIG_HOME/user-dirs.dirs", else "~/.config/user-dirs.dirs").

// The pictures folder: XDG_PICTURES_DIR, else "~/Pictures"; nothing without a home folder.
std::optional<std::filesystem::path> picturesFolder();
// The download folder: XDG_DOWNLOAD_DIR, else "~/Downloads"; nothing without a home folder.
std::optional<std::filesystem::path> downloadFolder();

} // namespace platform
