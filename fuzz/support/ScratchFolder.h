#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fuzz {

// A folder of the target's own in the temporary folder, made at the first call and removed when
// the target exits (a crash leaves it, with the files of the input that crashed).
inline const std::filesystem::path& scratchFolder()
{
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "vu-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return std::filesystem::path(pattern);
    }();
    // Registered after the path was made, so it runs before the path is destroyed.
    [[maybe_unused]] static const bool removedAtExit = std::atexit([] { std::filesystem::remove_all(folder); }) == 0;
    return folder;
}

// The input as a file, replacing what the file held.
inline void writeInput(const std::filesystem::path& file, const std::uint8_t* data, std::size_t size)
{
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

} // namespace fuzz
