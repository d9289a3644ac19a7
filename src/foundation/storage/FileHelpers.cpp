/*
 * Reads and writes the backup flag kept in an extended attribute, reads modification times and
 * lists the files of a folder tree. Both recursive operations go through the same folder listing,
 * so they skip the same entries. Failures of the file system surface as a default result, not as
 * an exception from the error-code calls.
 */
#include "foundation/storage/FileHelpers.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/ExtendedAttributes.h"

#include <chrono>
#include <system_error>

namespace vu {

namespace {

    // The test applies to files and folders alike, and a skipped folder hides everything below it.
    bool isSkippedInWalks(const std::filesystem::path& entry)
    {
        auto name = entry.filename().string();
        return name.starts_with('.') || name == "Inbox";
    }

    bool isFolder(const std::filesystem::path& path)
    {
        std::error_code error;
        // symlink_status looks at the link itself, so a link to a folder is no folder here. This
        // keeps the recursion from leaving the tree or running in a circle through links.
        return std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::directory;
    }

    // The entries of a folder in listing order; none when it cannot be listed.
    std::vector<std::filesystem::path> folderEntries(const std::filesystem::path& folder)
    {
        std::vector<std::filesystem::path> entries;
        std::error_code error;
        std::filesystem::directory_iterator listing(folder, error);
        // An error in the middle of the listing ends the loop; the entries gathered before it are
        // still returned.
        for (auto end = std::filesystem::directory_iterator(); !error && listing != end; listing.increment(error)) {
            if (!isSkippedInWalks(listing->path()))
                entries.push_back(listing->path());
        }
        return entries;
    }

    void collectFiles(const std::filesystem::path& folder, std::vector<std::filesystem::path>& files)
    {
        for (auto& entry : folderEntries(folder)) {
            if (isFolder(entry))
                collectFiles(entry, files);
            else
                files.push_back(std::move(entry));
        }
    }

} // namespace

bool isIncludedInBackup(const std::filesystem::path& path)
{
    return platform::extendedAttribute(path, platform::kBackupAttribute) == "true";
}

// The argument says whether to include: true stores "true", which isIncludedInBackup() reads back
// as included.
void setExcludedFromBackup(const std::filesystem::path& path, bool includeInBackup)
{
    (void)platform::setExtendedAttribute(path, platform::kBackupAttribute, includeInBackup ? "true" : "false");
    if (!isFolder(path))
        return;
    for (const auto& entry : folderEntries(path))
        setExcludedFromBackup(entry, includeInBackup);
}

double fileAge(const std::filesystem::path& path)
{
    std::error_code error;
    auto written = std::filesystem::last_write_time(path, error);
    if (error)
        return 0;
    // The epoch of file_clock is up to the library, so the time is converted to the system clock's
    // 1970 epoch first. A file written at 2001-01-01 00:01:00 UTC gives 60 in the end.
    auto sinceEpoch = std::chrono::duration<double>(std::chrono::file_clock::to_sys(written).time_since_epoch());
    return platform::Date::fromTimeIntervalSince1970(sinceEpoch.count()).timeIntervalSinceReferenceDate();
}

std::vector<std::filesystem::path> allFilesInFolder(const std::filesystem::path& path)
{
    if (!isFolder(path))
        return { path };
    std::vector<std::filesystem::path> files;
    collectFiles(path, files);
    return files;
}

} // namespace vu
