#pragma once

#include <filesystem>
#include <vector>

namespace vu {

// Small file helpers of the downloads: whether a file goes into backups, a file's time and the
// files below a folder. Walks skip hidden entries and "Inbox" folders and never follow symbolic
// links.

// True only when the file's backup flag can be read and says it is included.
bool isIncludedInBackup(const std::filesystem::path&);
// Sets the file's flag, and for a folder that of every entry below it; failures are ignored.
void setExcludedFromBackup(const std::filesystem::path&, bool includeInBackup);
// The modification time in seconds since 2001-01-01 UTC; 0 when it cannot be read.
double fileAge(const std::filesystem::path&);
// The files below a folder, in listing order, subfolders giving their files; for anything that
// is not a folder, the path alone.
std::vector<std::filesystem::path> allFilesInFolder(const std::filesystem::path&);

} // namespace vu
