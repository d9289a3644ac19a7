// The users' questions that the bookmarks subsystem answers: the reading list's service and the
// Spotlight index of each user's pages.

#include "app/AppUserServices.h"

#include "models/bookmarks/ReadingList.h"
#include "models/bookmarks/SpotlightIndexManager.h"
#include "users/User.h"

namespace vu {

void AppUserServices::syncReadingListWithService(User& user)
{
    user.readingList().syncWithService(std::nullopt, ReadingList::Folder::unread, ReadingListSyncOperation::none);
}

void AppUserServices::indexUser(User& user)
{
    if (auto* spotlight = SpotlightIndexManager::shared())
        spotlight->indexUser(user);
}

void AppUserServices::clearIndex(User& user)
{
    if (auto* spotlight = SpotlightIndexManager::shared())
        spotlight->clearIndex(user);
}

} // namespace vu
