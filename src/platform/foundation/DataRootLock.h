#pragma once

#include "platform/foundation/Error.h"

#include <filesystem>
#include <optional>

namespace platform {

// Holds a data root for one process: an exclusive lock (flock) on the file ".lock" in the root,
// taken before any store reads or writes there, so that a second app on the same folder, by
// whatever path it names it (a symlink, a trailing slash), finds the root taken instead of
// overwriting the first one's files. The system releases the lock when the process ends, however
// it ends; the file is opened close-on-exec, so the web engine's processes do not inherit it.
// Processes that only talk to the app (a client of its actions) never take it.
class DataRootLock {
public:
    static constexpr const char* kFileName = ".lock";

    // The lock, or nothing when another process holds it. An error when the file cannot be
    // opened or locked: EROFS or EACCES for a root the process may not write to.
    static Expected<std::optional<DataRootLock>> acquire(const std::filesystem::path& root);

    DataRootLock(DataRootLock&&) noexcept;
    DataRootLock& operator=(DataRootLock&&) = delete;
    DataRootLock(const DataRootLock&) = delete;
    DataRootLock& operator=(const DataRootLock&) = delete;
    ~DataRootLock();

private:
    explicit DataRootLock(int descriptor)
        : m_descriptor(descriptor)
    {
    }

    int m_descriptor;
};

} // namespace platform
