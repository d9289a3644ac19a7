// The users' questions that the page loading services answer: each user's certificates,
// browser identities and website data, all kept by LoadingStores.

#include "app/AppUserServices.h"

#include "users/collections/ItemsCollection.h"
#include "models/loading/CustomBrowserId.h"
#include "models/loading/PerSiteBrowserId.h"
#include "foundation/storage/LogFile.h"
#include "models/loading/BrowserIdManager.h"
#include "models/loading/CredentialLists.h"
#include "models/loading/LoadingStores.h"
#include "models/loading/WebStorage.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/URLCredentialStorage.h"
#include "platform/web/WebEngine.h"
#include "users/UserManager.h"

namespace vu {

// The filter stores are tested first, then the browser identities; every other store is left to
// the base class. A store handled here must also be handled in restoreStoreDefaults, or its saved
// copy would not be the one put back.
void AppUserServices::saveStoreDefaults(User& user, UserStore store)
{
    if (store == UserStore::filters || store == UserStore::cookieFilters)
        return saveFilterDefaults(user, store);
    if (store == UserStore::browserIds)
        return LoadingStores::shared().browserId(user).saveDefaults();
    UserServices::saveStoreDefaults(user, store);
}

void AppUserServices::restoreStoreDefaults(User& user, UserStore store)
{
    if (store == UserStore::filters || store == UserStore::cookieFilters)
        return restoreFilterDefaults(user, store);
    if (store != UserStore::browserIds)
        return UserServices::restoreStoreDefaults(user, store);
    // The identities are saved through one call on their manager, but put back in two parts: the
    // per-site choices and the user's own identities are separate collections, and each is reset.
    auto& identities = LoadingStores::shared().browserId(user);
    identities.siteSpecific().resetToDefaults();
    identities.custom().resetToDefaults();
}

void AppUserServices::flushLoadingStores(User& user) { LoadingStores::shared().flushStores(user); }

// The store is delivered through the callback, so callers must wait for ready before they rely on
// it.
void AppUserServices::prepareWebsiteDataStore(User& user, Completion ready)
{
    LoadingStores::shared().webStorage(user).websiteDataStore(std::move(ready));
}

void AppUserServices::suspendWebsiteData(User& user)
{
    auto& stores = LoadingStores::shared();
    // Asked first because webStorage would otherwise bring a storage into being just to detach it.
    if (stores.hasWebStorage(user))
        stores.webStorage(user).detach();
}

void AppUserServices::removeWebsiteDataStore(User& user)
{
    auto& stores = LoadingStores::shared();
    // Comes before discardStores, while the user's web storage is still held and can remove its
    // data.
    stores.webStorage(user).removeDataStore();
    // The user's files are about to go: nothing of its stores may be written again.
    stores.discardStores(user);
}

// Private mode keeps its own snapshot of the cookies, put back when it ends.
void AppUserServices::backupCookies(User& user, Completion done)
{
    // The flag picks the snapshot of private mode and must stay the same as in restoreCookies, or
    // the cookies would be saved in one place and looked for in another.
    LoadingStores::shared().webStorage(user).backupCookies(true, std::move(done));
}

// Done is called after a failure too, so that leaving private mode is not held up. The caller does
// not learn of the error, which goes only to the log.
void AppUserServices::restoreCookies(User& user, Completion done)
{
    LoadingStores::shared().webStorage(user).restoreCookies(
        true, [done = std::move(done)](std::optional<platform::Error> error) {
            // The snapshot that does not read stays in place for another try.
            if (error)
                LogFile::shared().append("Cannot restore the cookies of private mode: " + error->message);
            if (done)
                done();
        });
}

// Each kind passes done to one storage call, which reports when it has finished. Only the full
// deletion can end here without asking the storage to delete.
void AppUserServices::deleteWebsiteData(User& user, WebsiteDataDeletion deletion, Completion done)
{
    auto& storage = LoadingStores::shared().webStorage(user);
    switch (deletion) {
    case WebsiteDataDeletion::cookiesExceptKept:
        return storage.deleteCookiesExceptKept(std::move(done));
    case WebsiteDataDeletion::localStorage:
        return storage.deleteLocalStorage(std::move(done));
    case WebsiteDataDeletion::caches:
        return storage.deleteCaches(std::move(done));
    case WebsiteDataDeletion::allButCookies:
        return storage.deleteAllButCookies(std::move(done));
    case WebsiteDataDeletion::all:
        // Without an attached store the engine holds nothing of the user's to delete now.
        if (!storage.isAttached()) {
            // Done is called before this function returns, so a caller must have its own state
            // ready before asking. An empty callback is allowed here.
            if (done)
                done();
            return;
        }
        return storage.deleteAllData(std::move(done));
    }
}

std::optional<WebsiteDataCounts> AppUserServices::websiteDataCounts(User& user)
{
    auto& storage = LoadingStores::shared().webStorage(user);
    // The fields have to be named in the order in which WebsiteDataCounts declares them, as C++
    // requires of designated initializers. The optional is always filled.
    return WebsiteDataCounts {
        .cookies = storage.numberCookies(),
        .localStorages = storage.numberLocalStorages(),
        .cacheSize = storage.cacheSize(),
    };
}

std::optional<std::string> AppUserServices::defaultBrowserId(User& user) const
{
    return LoadingStores::shared().browserId(user).defaultBrowserId();
}

void AppUserServices::setDefaultBrowserId(User& user, std::string_view identifier)
{
    LoadingStores::shared().browserId(user).setDefaultBrowserId(identifier);
}

int AppUserServices::indexOfBrowserId(User& user, std::string_view identifier) const
{
    return LoadingStores::shared().browserId(user).indexOfBrowserId(identifier);
}

std::optional<std::string> AppUserServices::browserId(User& user, int index) const
{
    return LoadingStores::shared().browserId(user).browserId(index);
}

// Tries three sources in turn. With no current user recorded, "admin" is looked up; if that user
// exists and has an identity for this address, its user agent is returned. If the user is not
// found, or the identity carries no user agent, the engine's own is used.
std::string AppUserServices::transferUserAgent(const platform::URL& address)
{
    auto current = platform::UserDefaults::standard().stringForKey(UserManager::kCurrentUserIDKey).value_or("admin");
    if (auto* user = UserManager::shared().user(current)) {
        if (auto identity = LoadingStores::shared().browserId(*user).browserIdForURL(address).userAgent)
            return *identity;
    }
    return platform::WebEngine::defaultEngine()->userAgent();
}

std::optional<std::string> AppUserServices::browserIdTitle(User& user, std::string_view identifier) const
{
    return LoadingStores::shared().browserId(user).userAgent(identifier).title;
}

// An identity without a title becomes an empty string instead of being skipped, so that each title
// keeps its position: A, none, B gives three entries, with B still at index 2. Skipping it would
// move B to 1 and break a selection made by index.
std::vector<std::string> AppUserServices::browserIdTitles(User& user) const
{
    std::vector<std::string> titles;
    for (auto& title : LoadingStores::shared().browserId(user).browserIdTitles())
        titles.push_back(title.value_or(""));
    return titles;
}

void AppUserServices::exportStoredCredentials(User& user)
{
    saveStoredCredentials(user, *platform::URLCredentialStorage::shared());
}

// The vu:: prefix reaches the free function that takes the storage as well. Without it the name
// would find this member, which takes one argument, and the call would not compile.
void AppUserServices::switchStoredCredentialsToUser(User& user)
{
    vu::switchStoredCredentialsToUser(user, *platform::URLCredentialStorage::shared());
}

// Takes no user: it clears the storage shared by the whole process, whoever's credentials are in
// it. The prefix is needed for the same reason as in switchStoredCredentialsToUser.
void AppUserServices::removeAllStoredCredentials()
{
    vu::removeAllStoredCredentials(*platform::URLCredentialStorage::shared());
}

} // namespace vu
