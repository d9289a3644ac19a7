// The download engine's answers to the users.

#include "app/AppUserServices.h"

#include "downloads/engine/DownloadFolder.h"
#include "downloads/engine/DownloadManager.h"
#include "users/User.h"

namespace vu {

void AppUserServices::activateDownloads(User& user) { user.downloadManager().activate(); }

void AppUserServices::deactivateDownloads(User& user) { user.downloadManager().deactivate(); }

std::optional<int> AppUserServices::downloadsRootFileCount(User& user)
{
    auto root = user.downloadManager().rootFolder();
    if (!root)
        return std::nullopt;
    return static_cast<int>(root->files().size());
}

} // namespace vu
