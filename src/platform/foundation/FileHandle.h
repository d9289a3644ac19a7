#pragma once

#include "platform/foundation/Error.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <utility>

namespace platform {

// An open file descriptor, closed when dropped.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int descriptor)
        : m_descriptor(descriptor)
    {
    }
    ~FileHandle() { reset(); }
    FileHandle(FileHandle&& other) noexcept
        : m_descriptor(other.release())
    {
    }
    FileHandle& operator=(FileHandle&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_descriptor = other.release();
        }
        return *this;
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool isOpen() const { return m_descriptor >= 0; }
    int descriptor() const { return m_descriptor; }
    // Hands the descriptor to a new owner.
    int release() { return std::exchange(m_descriptor, -1); }
    void reset();

    // Every byte, retrying short writes.
    Expected<void> write(std::span<const std::uint8_t>);
    // The size of the open file.
    Expected<std::uint64_t> size() const;

private:
    int m_descriptor { -1 };
};

// A new empty file in the folder whose name begins with the prefix and no other file has,
// open for writing.
Expected<std::pair<std::filesystem::path, FileHandle>> createUniqueFile(
    const std::filesystem::path& folder, std::string_view prefix);

// The regular file at `relative` below `folder`, open for reading. The kernel resolves the path
// inside the folder (openat2 RESOLVE_BENEATH): no "..", absolute path or link leads out of it,
// even one swapped in after a caller checked the path.
Expected<FileHandle> openFileBeneath(const std::filesystem::path& folder, const std::filesystem::path& relative);

} // namespace platform
