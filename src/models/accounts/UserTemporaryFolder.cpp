/*
 * Makes the per-user folder under the app's temporary folder and narrows its rights, giving
 * nothing as soon as a step fails.
 */
#include "models/accounts/UserTemporaryFolder.h"

#include "foundation/storage/StorageManager.h"
#include "users/User.h"

#include <system_error>

namespace vu {

std::optional<std::filesystem::path> userTemporaryFolder(const User& user)
{
    auto temporary = StorageManager::shared().temporaryLocalFolder();
    if (!temporary)
        return std::nullopt;
    auto folder = *temporary / "Users" / user.id();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error))
        return std::nullopt;
    // Replaces the whole mode with 0700, which also narrows a folder that already existed.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    if (error)
        return std::nullopt;
    return folder;
}

} // namespace vu
