/*
 * Turns a delete command into a confirmed removal of a user's histories or website data. The
 * command is mapped to an action, the confirmation delivers an answer, and the action hands that
 * answer to one of two helpers, which do nothing when it is false. One helper empties a history
 * collection; the other runs a member function of the user's web storage from the data store's
 * callback. The user is held weakly across these waits, because an answer or a callback may arrive
 * after the user is gone.
 */
#include "browser/window/BrowsingDataDeletion.h"

#include "users/collections/ItemsCollection.h"
#include "models/loading/LoadingStores.h"
#include "models/loading/WebStorage.h"
#include "models/tabs/history/TabsHistory.h"
#include "ui/controls/AlertController.h"
#include "users/User.h"
#include "users/UserServices.h"

namespace vu {

// The default branch is what makes perform ignore other commands, so a further delete command
// needs its own case here before it has any effect.
std::optional<BrowsingDataDeletion::Action> BrowsingDataDeletion::actionFor(ToolbarItemType command)
{
    switch (command) {
    case ToolbarItemType::deleteHistory:
        return &clearPageHistory;
    case ToolbarItemType::deleteTabsHistory:
        return &clearClosedTabsHistory;
    case ToolbarItemType::deleteSearchHistory:
        return &clearSearchHistory;
    case ToolbarItemType::deleteCache:
        return &deleteCachedData;
    case ToolbarItemType::deleteCookies:
        return &deleteCookieData;
    case ToolbarItemType::deleteWebStorage:
        return &deleteLocalStorageData;
    case ToolbarItemType::deleteCacheCookiesStorageHistory:
        return &clearHistoriesAndWebsiteData;
    default:
        return std::nullopt;
    }
}

void BrowsingDataDeletion::perform(ToolbarItemType command, User& user, platform::ViewController* presenter)
{
    auto action = actionFor(command);
    if (!action)
        return;
    // The callback captures a weak handle instead of the reference, which could dangle while the
    // question is open. Both checks are needed: the lock may fail, or the locked handle may hold a
    // null user.
    AlertController::confirmDelete(&user, false, presenter, [action = *action, weak = user.weakUser()](bool answer) {
        if (auto user = weak.lock(); user && *user)
            action(answer, **user);
    });
}

void BrowsingDataDeletion::clearPageHistory(bool answer, User& user)
{
    // The page history drops its per-day index with its items, so the index is built again
    // from the empty list.
    clearHistoryCollection(answer, user.collection(UserStore::history));
}

void BrowsingDataDeletion::clearClosedTabsHistory(bool answer, User& user)
{
    // This history comes as a reference, so the helper's null check matters only for the two
    // collections looked up by store.
    clearHistoryCollection(answer, &user.tabsHistory());
}

void BrowsingDataDeletion::clearSearchHistory(bool answer, User& user)
{
    clearHistoryCollection(answer, user.collection(UserStore::searchHistory));
}

void BrowsingDataDeletion::deleteCachedData(bool answer, User& user)
{
    deleteWebsiteData(answer, user, &WebStorage::deleteCaches);
}

void BrowsingDataDeletion::deleteCookieData(bool answer, User& user)
{
    deleteWebsiteData(answer, user, &WebStorage::deleteCookiesExceptKept);
}

void BrowsingDataDeletion::deleteLocalStorageData(bool answer, User& user)
{
    deleteWebsiteData(answer, user, &WebStorage::deleteLocalStorage);
}

void BrowsingDataDeletion::clearHistoriesAndWebsiteData(bool answer, User& user)
{
    if (!answer)
        return;
    clearPageHistory(true, user);
    clearClosedTabsHistory(true, user);
    clearSearchHistory(true, user);
    // The cookies go first: the other step spares cookies, so the kept ones survive both.
    deleteWebsiteData(true, user, &WebStorage::deleteCookiesExceptKept, [weak = user.weakUser()] {
        // Runs as the completion of the cookie deletion, so the user is looked up again. If the
        // user is gone by then, the remaining website data is not touched.
        if (auto user = weak.lock(); user && *user)
            deleteWebsiteData(true, **user, &WebStorage::deleteAllButCookies);
    });
}

void BrowsingDataDeletion::clearHistoryCollection(bool answer, ItemsCollection* history)
{
    if (!answer || !history)
        return;
    // Emptied with a backup first; the history's save timer writes the empty list.
    history->removeAllItems();
}

void BrowsingDataDeletion::deleteWebsiteData(
    bool answer, User& user, StorageOperation operation, std::function<void()> completion)
{
    if (!answer)
        return;
    // A user whose tabs have not attached the store yet still has data in the engine.
    LoadingStores::shared().webStorage(user).websiteDataStore(
        [weak = user.weakUser(), operation, completion = std::move(completion)] {
            // The storage is fetched again from the locked user instead of being captured. The
            // completion goes to the operation itself, so it is dropped when the user no longer
            // exists.
            if (auto user = weak.lock(); user && *user)
                (LoadingStores::shared().webStorage(**user).*operation)(completion);
        });
}

} // namespace vu
