#pragma once

#include "platform/foundation/Error.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Progress;

// Writes a new ZIP archive: files are added under their paths inside the archive and deflated
// when the archive is finished, which reports the bytes written into a Progress and stops once
// it is cancelled. An archive that is not finished, or whose finishing failed, leaves no file.
class ZipArchiveWriter {
public:
    static constexpr std::string_view kErrorDomain = "ZipArchive";

    // Fails when the file exists already or cannot be created.
    static Expected<std::unique_ptr<ZipArchiveWriter>> create(const std::filesystem::path& archive);
    ~ZipArchiveWriter();
    ZipArchiveWriter(const ZipArchiveWriter&) = delete;
    ZipArchiveWriter& operator=(const ZipArchiveWriter&) = delete;

    // `entryPath` is relative, with "/" separators. Fails when the file cannot be read.
    Expected<void> addFile(const std::string& entryPath, const std::filesystem::path& file);
    // Compresses and writes everything added; the progress counts the bytes of the added files.
    Expected<void> finish(Progress&);

private:
    struct Archive;
    explicit ZipArchiveWriter(std::unique_ptr<Archive>);
    std::unique_ptr<Archive> m_archive;
};

// Extracts a ZIP archive into the folder `destination` (made when missing; its parent must exist), checking every
// entry's CRC-32. Names not marked as UTF-8 are read as UTF-8 when they are valid UTF-8, else as
// code page 437. Nothing is written outside the destination: an archive with an entry whose path
// leaves it (absolute, "..", backslash forms) or a symbolic link that points outside is refused
// before anything is written, links are made only after every file, and no file is written
// through a link. An archive whose declared sizes exceed the free space is refused too. The
// progress gets the total of the declared sizes and counts the bytes written; a cancelled
// progress stops the extraction with an error.
Expected<void> extractZipArchive(
    const std::filesystem::path& archive, const std::filesystem::path& destination, Progress&);

// The path an archive entry is written to below the destination, "/"-separated and without "."
// or ".." parts; nothing when the name is absolute or leaves the destination.
std::optional<std::string> safeZipEntryPath(std::string_view name);

} // namespace platform
