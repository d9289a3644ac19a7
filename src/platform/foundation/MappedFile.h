#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/FileSystem.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

namespace platform {

// A regular file's bytes, mapped read-only: a page is read from the file when it is first
// touched, so a reader that looks at a part of a large file reads that part alone, and no copy of
// the file is zeroed and filled beforehand. The app replaces its files whole (written aside, then
// renamed), which leaves a mapping of the earlier file as it was. A file that reports no size
// (those under /proc) maps as empty.
class MappedFile {
public:
    // Refuses what readFile() refuses: anything but a regular file, and one larger than `maximumSize`.
    static Expected<MappedFile> map(const std::filesystem::path&, std::uint64_t maximumSize = kMaximumReadFileSize);

    MappedFile() = default;
    MappedFile(MappedFile&&) noexcept;
    MappedFile& operator=(MappedFile&&) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    std::span<const std::uint8_t> bytes() const { return { static_cast<const std::uint8_t*>(m_address), m_size }; }
    bool empty() const { return m_size == 0; }

private:
    MappedFile(void* address, std::size_t size);
    static Expected<MappedFile> map(int descriptor, const std::filesystem::path&, std::uint64_t maximumSize);

    void* m_address { nullptr };
    std::size_t m_size { 0 };
};

} // namespace platform
