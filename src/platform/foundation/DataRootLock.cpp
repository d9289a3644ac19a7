/*
 * Opens the lock file of a root, creating it when absent, and tries once for an exclusive flock
 * without waiting. The object owns the descriptor before the lock is tried, so the early returns
 * below it close the file.
 */
#include "platform/foundation/DataRootLock.h"

#include "platform/foundation/FileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace platform {

Expected<std::optional<DataRootLock>> DataRootLock::acquire(const std::filesystem::path& root)
{
    auto path = root / kFileName;
    int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) {
        int reason = errno;
        // A lock file that a root made read-only still holds the lock when opened for reading.
        if (reason == EACCES || reason == EROFS)
            descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        // The reason stays that of the first open: a read-only root without a lock file reports
        // EROFS, not the ENOENT of the second try.
        if (descriptor < 0)
            return fileError(reason, "open the lock of", root);
    }
    DataRootLock lock(descriptor);
    while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return std::optional<DataRootLock>();
        if (errno != EINTR)
            return fileError(errno, "lock", root);
    }
    return std::optional<DataRootLock>(std::move(lock));
}

// The source is left with -1, so its destructor does not close the descriptor, which would drop
// the lock.
DataRootLock::DataRootLock(DataRootLock&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1))
{
}

DataRootLock::~DataRootLock()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

} // namespace platform
