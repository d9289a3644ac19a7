/*
 * Keeps the descriptor of an open file and offers two ways to get one: a new file with a unique
 * name, or an existing regular file confined to a folder. Both functions return a handle that owns
 * the descriptor, and a failed system call comes back as an error with its errno.
 */
#include "platform/foundation/FileHandle.h"

#include "platform/foundation/FileSystem.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform {

// Setting -1 makes a second call harmless, which matters because the destructor calls this too.
void FileHandle::reset()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
}

Expected<void> FileHandle::write(std::span<const std::uint8_t> bytes)
{
    // Each pass drops the bytes already taken: if 4 of 10 are written, the next call gets the last
    // 6. An empty span succeeds without a system call.
    while (!bytes.empty()) {
        auto written = ::write(m_descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return unexpectedError("FileHandle", errno, "Could not write");
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

Expected<std::uint64_t> FileHandle::size() const
{
    struct stat status {};
    if (::fstat(m_descriptor, &status))
        return unexpectedError("FileHandle", errno, "Could not read the file's size");
    return static_cast<std::uint64_t>(status.st_size);
}

Expected<std::pair<std::filesystem::path, FileHandle>> createUniqueFile(
    const std::filesystem::path& folder, std::string_view prefix)
{
    auto pattern = (folder / (std::string(prefix) + "XXXXXX")).string();
    // mkostemp puts the chosen name into the pattern itself, so the pattern is the file's real
    // path from here on.
    int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor < 0)
        return fileError(errno, "create", folder);
    return std::pair { std::filesystem::path(pattern), FileHandle(descriptor) };
}

Expected<FileHandle> openFileBeneath(const std::filesystem::path& folder, const std::filesystem::path& relative)
{
    // The system reads a path only up to a NUL: "a.txt\0.png" would open "a.txt".
    if (folder.native().find('\0') != std::string::npos || relative.native().find('\0') != std::string::npos)
        return fileError(EINVAL, "open", folder / relative);
    // This handle is needed only as the starting point of the lookup and closes on return.
    FileHandle directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.isOpen())
        return fileError(errno, "open", folder);
    open_how how {};
    how.flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    auto descriptor = ::syscall(SYS_openat2, directory.descriptor(), relative.c_str(), &how, sizeof how);
    if (descriptor < 0)
        return fileError(errno, "open", folder / relative);
    FileHandle file(static_cast<int>(descriptor));
    struct stat status {};
    // The check is made on the open descriptor, not on the path, so it holds for the very file
    // that is returned. Folders, FIFOs and devices end here with EACCES.
    if (::fstat(file.descriptor(), &status) || !S_ISREG(status.st_mode))
        return fileError(EACCES, "open", folder / relative);
    // Read from here on without the non-blocking mode that kept a FIFO from stalling the open.
    ::fcntl(file.descriptor(), F_SETFL, 0);
    return file;
}

} // namespace platform
