#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace platform {

inline constexpr const char* kFileErrorDomain = "File";

// The app's data is for its owner's eyes only: files 0600, folders 0700.
inline constexpr std::filesystem::perms kPrivateFilePermissions
    = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
inline constexpr std::filesystem::perms kPrivateFolderPermissions = std::filesystem::perms::owner_all;

// Writes a whole file atomically: the bytes go to an unnamed file in the same folder, are
// flushed, and the file is then named and renamed over the old one, so a reader sees the old
// content or the new, whole. The folder must exist. On failure the old file is untouched and
// no temporary is left; a process killed during the write leaves at most a hidden
// ".<name>.tmp-XXXXXX", which removeStaleTemporaryFiles() takes away.
Expected<void> writeFileAtomically(const std::filesystem::path&, std::span<const std::uint8_t> bytes,
    std::filesystem::perms = kPrivateFilePermissions);
Expected<void> writeFileAtomically(const std::filesystem::path&, std::string_view text);

// Removes the temporaries that atomic writes into this folder left behind when their process
// was killed. A store calls it for its folder when it loads, before its first save.
void removeStaleTemporaryFiles(const std::filesystem::path& folder);

// Keeps a file that could not be read for inspection: renames it to "<file>.unreadable", or
// "<file>.unreadable.2", ".3", ... when that name is taken, so no earlier copy is replaced.
// Returns the new path. A store calls it before it starts empty, so that its next save cannot
// destroy the user's only copy.
Expected<std::filesystem::path> moveUnreadableFileAside(const std::filesystem::path&);

Expected<Data> readFile(const std::filesystem::path&);

// Moves a file or folder to a path where nothing is yet: fails (EEXIST) rather than replace
// what lies there. Across file systems the file is copied first, then the source removed.
Expected<void> moveItemWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// An error of the File domain for a failed system call: "Cannot <action> "<path>": <reason>".
std::unexpected<Error> fileError(int errorNumber, std::string_view action, const std::filesystem::path&);

} // namespace platform
