// The download engine's answers to the users.

#include "app/AppUserServices.h"

#include "models/downloads/DownloadFolder.h"
#include "models/downloads/DownloadManager.h"
#include "users/User.h"

namespace vu {

// Pairs with deactivateDownloads: the one is called when the user logs in, the other at logout.
void AppUserServices::activateDownloads(User& user) { user.downloadManager().activate(); }

void AppUserServices::deactivateDownloads(User& user) { user.downloadManager().deactivate(); }

void AppUserServices::releaseSharedDownloadFolders(User& user, bool includingPrivate)
{
    user.downloadManager().releaseSharedFolders(includingPrivate);
}

void AppUserServices::migrateDownloadsFolder(User& user) { user.downloadManager().migrateDownloadsFolder(); }

// Nullopt means that there is no root folder to count in, while an empty folder gives 0; callers
// should keep the two apart.
std::optional<int> AppUserServices::downloadsRootFileCount(User& user)
{
    auto root = user.downloadManager().rootFolder();
    if (!root)
        return std::nullopt;
    return static_cast<int>(root->files().size());
}

} // namespace vu
