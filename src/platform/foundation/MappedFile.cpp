/*
 * Opens a file, checks it and maps it read-only, handing back a move-only owner that unmaps it
 * when destroyed. The kind and size are checked through the same descriptor that is then mapped,
 * so the checks concern that very file even if the path is renamed meanwhile. A null address
 * stands for "nothing mapped", the state shared by an empty file, a default-made object and one
 * moved from.
 */
#include "platform/foundation/MappedFile.h"

#include <fmt/core.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

Expected<MappedFile> MappedFile::map(const std::filesystem::path& path, std::uint64_t maximumSize)
{
    // Non-blocking, so that opening a FIFO that no one writes returns at once.
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0)
        return fileError(errno, "open", path);
    // The mapping holds the file: the descriptor goes once it is made.
    auto mapped = map(descriptor, path, maximumSize);
    ::close(descriptor);
    return mapped;
}

Expected<MappedFile> MappedFile::map(int descriptor, const std::filesystem::path& path, std::uint64_t maximumSize)
{
    struct stat status { };
    if (::fstat(descriptor, &status) != 0)
        return fileError(errno, "read", path);
    // Opening a directory for reading succeeds, so it has to be caught here.
    if (S_ISDIR(status.st_mode))
        return fileError(EISDIR, "read", path);
    if (!S_ISREG(status.st_mode))
        return unexpectedError(kFileErrorDomain, EINVAL, fmt::format("Cannot read \"{}\": it is not a regular file", path.string()));
    auto size = static_cast<std::uint64_t>(status.st_size);
    if (size > maximumSize)
        return unexpectedError(kFileErrorDomain, EFBIG, fmt::format("Cannot read \"{}\": it is larger than {} bytes", path.string(), maximumSize));
    // An empty file has nothing to map.
    if (size == 0)
        return MappedFile();
    void* address = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, descriptor, 0);
    // mmap() reports failure with MAP_FAILED, which is not null.
    if (address == MAP_FAILED)
        return fileError(errno, "read", path);
    return MappedFile(address, static_cast<std::size_t>(size));
}

MappedFile::MappedFile(void* address, std::size_t size)
    : m_address(address)
    , m_size(size)
{
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : m_address(std::exchange(other.m_address, nullptr))
    , m_size(std::exchange(other.m_size, 0))
{
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept
{
    if (this != &other) {
        // Takes over the old mapping and unmaps it at the end of this block. Without the
        // self-check above, assigning an object to itself would lose its mapping.
        MappedFile gone(std::move(*this));
        m_address = std::exchange(other.m_address, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

MappedFile::~MappedFile()
{
    if (m_address)
        ::munmap(m_address, m_size);
}

} // namespace platform
