#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace platform {

inline constexpr const char* kFileErrorDomain = "File";

// The app's data is for its owner's eyes only: files 0600, folders 0700.
inline constexpr std::filesystem::perms kPrivateFilePermissions
    = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
inline constexpr std::filesystem::perms kPrivateFolderPermissions = std::filesystem::perms::owner_all;

// The longest name writeFileAtomically can give a file: a name holds at most 255 bytes, and its
// temporary's is 12 bytes longer (".", ".tmp-" and six letters).
inline constexpr std::size_t kMaximumAtomicFileNameBytes = 255 - 12;

// Writes a whole file atomically: the bytes go to an unnamed file in the same folder, are
// flushed, and the file is then named and renamed over the old one, so a reader sees the old
// content or the new, whole. The folder must exist. On failure the old file is untouched and
// no temporary is left; a process killed during the write leaves at most a hidden
// ".<name>.tmp-XXXXXX", which removeStaleTemporaryFiles() takes away.
Expected<void> writeFileAtomically(const std::filesystem::path&, std::span<const std::uint8_t> bytes,
    std::filesystem::perms = kPrivateFilePermissions);
Expected<void> writeFileAtomically(const std::filesystem::path&, std::string_view text);

// Puts bytes at an offset of the file being written; false once a write failed.
using FilePieceWriter = std::function<bool(std::uint64_t offset, std::span<const std::uint8_t> bytes)>;
// The same for contents made a piece at a time, so that a large file is never held whole in
// memory: `writeContents` puts every byte of the file, in any order, and fails with its own error
// or succeeds. A piece that could not be written fails the whole with that write's error.
Expected<void> writeFileAtomicallyInPieces(const std::filesystem::path&,
    const std::function<Expected<void>(const FilePieceWriter&)>& writeContents,
    std::filesystem::perms = kPrivateFilePermissions);

// Removes the temporaries that atomic writes into this folder left behind when their process
// was killed. A store calls it for its folder when it loads, before its first save.
void removeStaleTemporaryFiles(const std::filesystem::path& folder);
// The same for the temporaries of one file alone, for a file that lies among other people's
// files (a folder of downloads), whose own temporaries are not ours to remove.
void removeStaleTemporaryFilesOf(const std::filesystem::path& file);

// What the name of a file kept aside by moveUnreadableFileAside() holds after the file's own name.
inline constexpr std::string_view kUnreadableFileSuffix = ".unreadable";

// Keeps a file that could not be read for inspection: renames it to "<file>.unreadable", or
// "<file>.unreadable.2", ".3", ... when that name is taken, so no earlier copy is replaced.
// Returns the new path. A store calls it before it starts empty, so that its next save cannot
// destroy the user's only copy.
Expected<std::filesystem::path> moveUnreadableFileAside(const std::filesystem::path&);
// The same, saying on the console what was kept where, and why: "<contents> of <file> could not
// be read (<reason>); the file is kept as <copy>", or that it could not be kept aside. Paths and
// the reason are echoed terminal-safe. `reason` may be empty.
Expected<std::filesystem::path> keepUnreadableFileAside(
    const std::filesystem::path&, std::string_view contents, std::string_view reason);

// The most readFile() takes unless told otherwise: more than any file the app reads whole.
inline constexpr std::uint64_t kMaximumReadFileSize = std::uint64_t(1) << 30;

// The whole content of a regular file. Anything else (a FIFO, a device, a socket, a folder) is
// refused without waiting for it, and so is a file of more than `maximumSize` bytes, also one
// that grows past it while it is read: a store pointed at /dev/zero or at a pipe neither blocks
// the start nor fills the memory. Errors name the file.
Expected<Data> readFile(const std::filesystem::path&, std::uint64_t maximumSize = kMaximumReadFileSize);
// The same, read a part at a time and `isGivenUp` asked before each: once it answers true the read
// fails there (ECANCELED), so that a large file's read ends within a part of it.
Expected<Data> readFile(
    const std::filesystem::path&, std::uint64_t maximumSize, const std::function<bool()>& isGivenUp);
// The first `length` bytes of a regular file, or all of a shorter one; anything else is refused
// as readFile() refuses it. For a reader that needs only a file's header.
Expected<Data> readFileStart(const std::filesystem::path&, std::size_t length);

// Moves a file or folder to a path where nothing is yet: fails (EEXIST) rather than replace
// what lies there. Across file systems a file is copied, flushed, and only then is the source
// removed; a copy that fails (a full or read-only disk) is removed and the source stays, so a
// failure leaves everything as it was. A folder is not moved across file systems.
Expected<void> moveItemWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Bookmark data of a folder the person chose outside the app, as the download rules keep it:
// on the desktop simply the folder's absolute path as UTF-8 bytes, which needs no access grant.
Data bookmarkData(const std::filesystem::path& folder);
// The folder of bookmark data, while its path is absolute and names a directory.
std::optional<std::filesystem::path> resolveBookmarkData(std::span<const std::uint8_t>);

// An error of the File domain for a failed system call: "Cannot <action> "<path>": <reason>".
std::unexpected<Error> fileError(int errorNumber, std::string_view action, const std::filesystem::path&);

} // namespace platform
