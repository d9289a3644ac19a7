#pragma once

#include <filesystem>
#include <optional>

namespace vu {

class User;

// The user's own folder inside the app's temporary folder, for files that leave the app (export
// files, mail attachments): readable by nobody else, so no user is ever offered another's file.
// Created when missing; nothing when there is no temporary folder or it cannot be made.
std::optional<std::filesystem::path> userTemporaryFolder(const User&);

} // namespace vu
