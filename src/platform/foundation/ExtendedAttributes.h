#pragma once

#include "platform/foundation/Error.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Extended attributes of the "user." namespace, read and written on the file itself, never on the
// target of a symbolic link. They stand in for a file's resource values.
//
// The value of the attribute; nothing when it is unset, the file is missing or its file system
// keeps no user attributes.
std::optional<std::string> extendedAttribute(const std::filesystem::path&, std::string_view name);
Expected<void> setExtendedAttribute(const std::filesystem::path&, std::string_view name, std::string_view value);

// The attribute desktop backup tools read to leave a file out ("false") or take it in ("true").
inline constexpr std::string_view kBackupAttribute = "user.xdg.robots.backup";

} // namespace platform
