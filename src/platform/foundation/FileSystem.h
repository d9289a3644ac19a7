#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace platform {

inline constexpr const char* kFileErrorDomain = "File";

// Writes a whole file atomically: a temporary file in the same folder, fsync, rename.
// The folder must exist. On failure the old file is untouched and no temporary is left.
Expected<void> writeFileAtomically(const std::filesystem::path&, std::span<const std::uint8_t> bytes,
    std::filesystem::perms = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write
        | std::filesystem::perms::group_read | std::filesystem::perms::others_read);
Expected<void> writeFileAtomically(const std::filesystem::path&, std::string_view text);

Expected<Data> readFile(const std::filesystem::path&);

// An error of the File domain for a failed system call: "Cannot <action> "<path>": <reason>".
std::unexpected<Error> fileError(int errorNumber, std::string_view action, const std::filesystem::path&);

} // namespace platform
