/*
 * Stores the user's choice of folder in the user defaults and reads, stamps, writes, deletes and
 * moves files under a lock on the folder that holds them. The file operations take complete paths
 * and do not consult the setting; a caller starts from containerURL() and builds the paths itself.
 * Each of them makes a FolderLock as its first local, so the lock outlasts the system calls and is
 * let go on whichever return is taken. Changes report failure as an error made from errno, while
 * modificationDate() just returns nothing.
 */
#include "platform/services/CloudContainer.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <fmt/core.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

    // An advisory lock on a folder, held for the lifetime of the object. Some network file
    // systems refuse locks; access then goes on unlocked, as it would without coordination.
    class FolderLock {
    public:
        enum class Mode { shared, exclusive };

        // O_DIRECTORY makes the open fail for anything but a folder, and O_CLOEXEC keeps the
        // descriptor from passing to a program started meanwhile. Each object opens the folder for
        // itself, so flock also holds two threads of one process apart; taking an exclusive lock
        // while the same thread already holds one on that folder would wait forever.
        FolderLock(const std::filesystem::path& folder, Mode mode)
            : m_descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
        {
            if (m_descriptor < 0)
                return;
            int operation = mode == Mode::shared ? LOCK_SH : LOCK_EX;
            // The call blocks until the lock is granted; a signal may interrupt the wait, which
            // then begins again.
            while (::flock(m_descriptor, operation) != 0 && errno == EINTR) { }
        }
        ~FolderLock()
        {
            if (m_descriptor < 0)
                return;
            ::flock(m_descriptor, LOCK_UN);
            ::close(m_descriptor);
        }
        // A copy would close the same descriptor number twice, and by then the number may belong
        // to another file.
        FolderLock(const FolderLock&) = delete;
        FolderLock& operator=(const FolderLock&) = delete;

    private:
        int m_descriptor;
    };

    timespec timespecFromDate(Date date)
    {
        double seconds = date.timeIntervalSince1970();
        // Rounding down keeps the nanoseconds from going negative, which utimensat refuses. For
        // -1.25 seconds the whole part is -2 and the rest 0.75, giving 750000000 ns; cutting off
        // toward zero would give -1 and -250000000.
        double whole = std::floor(seconds);
        return timespec { static_cast<time_t>(whole), static_cast<long>((seconds - whole) * 1e9) };
    }

} // namespace

std::optional<std::filesystem::path> CloudContainer::syncFolder()
{
    auto folder = UserDefaults::standard().stringForKey(kSyncFolderKey);
    if (!folder || folder->empty())
        return std::nullopt;
    return std::filesystem::path(*folder);
}

void CloudContainer::setSyncFolder(const std::optional<std::filesystem::path>& folder)
{
    // Paths are compared as they are spelled: "/a/Sync" and "/a/Sync/" count as different choices.
    if (folder == syncFolder())
        return;
    if (folder && !folder->empty())
        UserDefaults::standard().setObject(kSyncFolderKey, Value(folder->string()));
    else
        UserDefaults::standard().removeObjectForKey(kSyncFolderKey);
    // Posted after the default has changed, so an observer that asks syncFolder() gets the new
    // choice.
    NotificationCenter::defaultCenter().post(kIdentityDidChangeNotification);
}

std::optional<std::filesystem::path> CloudContainer::containerURL()
{
    auto folder = syncFolder();
    std::error_code error;
    // With the error code a folder that cannot be examined counts as absent instead of throwing.
    if (!folder || !std::filesystem::is_directory(*folder, error))
        return std::nullopt;
    return folder;
}

Expected<Data> CloudContainer::readItem(const std::filesystem::path& path)
{
    FolderLock lock(path.parent_path(), FolderLock::Mode::shared);
    return readFile(path);
}

std::optional<Date> CloudContainer::modificationDate(const std::filesystem::path& path)
{
    FolderLock lock(path.parent_path(), FolderLock::Mode::shared);
    struct stat status { };
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return Date::fromTimeIntervalSince1970(
        static_cast<double>(status.st_mtim.tv_sec) + static_cast<double>(status.st_mtim.tv_nsec) / 1e9);
}

Expected<void> CloudContainer::writeItem(
    const std::filesystem::path& path, std::span<const std::uint8_t> bytes, Date modificationDate)
{
    FolderLock lock(path.parent_path(), FolderLock::Mode::exclusive);
    if (auto written = writeFileAtomically(path, bytes); !written)
        return written;
    // The stamp comes after the write, which gives the file a time of its own, and under the same
    // lock, so coordinated readers do not meet the new bytes with the wrong date. UTIME_OMIT
    // leaves the access time alone.
    timespec times[2] = { { 0, UTIME_OMIT }, timespecFromDate(modificationDate) };
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        return fileError(errno, "set the modification date of", path);
    return {};
}

Expected<void> CloudContainer::removeItem(const std::filesystem::path& path)
{
    FolderLock lock(path.parent_path(), FolderLock::Mode::exclusive);
    if (::unlink(path.c_str()) != 0)
        return fileError(errno, "remove", path);
    return {};
}

Expected<void> CloudContainer::moveItem(const std::filesystem::path& from, const std::filesystem::path& to)
{
    FolderLock lock(from.parent_path(), FolderLock::Mode::exclusive);
    // A move never replaces a file that is already there: renameat2 with RENAME_NOREPLACE.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
        return fileError(errno, "move", from);
    return {};
}

bool CloudContainer::isItemName(std::string_view name) { return !name.empty() && !name.starts_with('.'); }

} // namespace platform
