// Fuzzes the ZIP extraction with whole archives, extracted into a folder of a scratch folder:
// whatever the archive says, nothing is made beside that folder, and no link inside it leads out.
#include "platform/foundation/Progress.h"
#include "platform/services/ZipArchive.h"
#include "support/ScratchFolder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

bool staysInside(const fs::path& path, const fs::path& folder)
{
    std::error_code error;
    auto resolved = fs::weakly_canonical(path, error);
    if (error)
        return true; // a loop of links leads nowhere
    auto [end, _] = std::mismatch(folder.begin(), folder.end(), resolved.begin(), resolved.end());
    return end == folder.end();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto& scratch = fuzz::scratchFolder();
    auto archive = scratch / "archive.zip";
    auto destination = scratch / "out";
    fs::remove_all(destination);
    fuzz::writeInput(archive, data, size);

    platform::Progress progress;
    (void)platform::extractZipArchive(archive, destination, progress);

    for (auto& entry : fs::directory_iterator(scratch)) {
        if (entry.path() != archive && entry.path() != destination)
            __builtin_trap();
    }
    if (!fs::exists(destination))
        return 0;
    auto folder = fs::canonical(destination);
    for (auto& entry : fs::recursive_directory_iterator(destination)) {
        if (entry.is_symlink() && !staysInside(entry.path(), folder))
            __builtin_trap();
    }
    return 0;
}
