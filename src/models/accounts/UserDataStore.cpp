/*
 * Gives every exportable or importable kind of data the same small interface over the manager that
 * really keeps it. userDataStore() picks an adapter by the kind's name; the caller then exports,
 * or takes a backup, imports, and runs the returned Restore to go back. The adapters own no data.
 * Those for collections, settings, certificates and tabs hold plain references, so they must not
 * be used after their user or window is gone, while the two filter adapters hold the user weakly
 * and fail quietly instead.
 */
#include "models/accounts/UserDataStore.h"

#include "models/addressbar/rules/UniversalLinksManager.h"
#include "models/addressbar/search/SearchEngines.h"
#include "models/bookmarks/Bookmarks.h"
#include "models/bookmarks/History.h"
#include "models/bookmarks/ReadingList.h"
#include "models/tabs/shell/ShellPane.h"
#include "models/filters/CookieFilterManager.h"
#include "models/filters/FilterManager.h"
#include "users/collections/ItemsCollection.h"
#include "models/siterules/TextSizeManager.h"
#include "models/loading/CertificateManager.h"
#include "models/loading/LoadingStores.h"
#include "models/siterules/CustomScriptsManager.h"
#include "models/siterules/DarkModeManager.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/UserServices.h"

namespace vu {

namespace {

// Serves all kinds kept as an ItemsCollection. Its import may finish later, so the completion is
// handed on to the collection and not called here.
class CollectionStore final : public UserDataStore {
public:
    explicit CollectionStore(ItemsCollection& collection)
        : m_collection(collection)
    {
    }
    std::optional<platform::Data> exportData() override { return m_collection.exportData(); }
    void importData(platform::Data data, const std::string& name, bool merge, ImportCompletion completion) override
    {
        m_collection.startImport(std::move(data), name, merge, std::move(completion));
    }
    Restore backup() override
    {
        // Taken once the records are in, before an import that waits for them: a history still
        // being read is not read on the main loop for it.
        auto items = std::make_shared<std::optional<RecordList>>();
        m_collection.whenLoaded([items, collection = &m_collection] { *items = collection->itemsSnapshot(); });
        return [weak = m_collection.user() ? m_collection.user()->weakUser() : std::weak_ptr<User*>(),
                   collection = &m_collection, items] {
            // The collection lives as long as its user; without one it is a test's own.
            if (!*items || (collection->user() && weak.expired()))
                return;
            // The list is moved out, not copied, so one backup serves one restore.
            collection->setItems(std::move(**items));
        };
    }

private:
    ItemsCollection& m_collection;
};

// Imports finish before importData() returns, and the merge choice has no effect on them. There is
// no backup, so the caller gets an empty Restore.
class SettingsStore final : public UserDataStore {
public:
    explicit SettingsStore(Settings& settings)
        : m_settings(settings)
    {
    }
    std::optional<platform::Data> exportData() override { return m_settings.exportData(); }
    void importData(platform::Data data, const std::string& name, bool, ImportCompletion completion) override
    {
        completion(m_settings.importSettings(&data, name));
    }

private:
    Settings& m_settings;
};

// Reaches the filters through the weak user on every call, as an import or a restore may come
// after the user is gone.
class FilterStore final : public UserDataStore {
public:
    explicit FilterStore(User& user)
        : m_user(user.weakUser())
    {
    }
    std::optional<platform::Data> exportData() override
    {
        auto user = m_user.lock();
        return user && *user ? (*user)->filters().exportData() : std::nullopt;
    }
    void importData(platform::Data data, const std::string& name, bool merge, ImportCompletion completion) override
    {
        auto user = m_user.lock();
        // The completion still has to run when the user is gone, or whoever waits for the import
        // would never hear of its end.
        if (!user || !*user)
            return completion(false);
        // List text comes in switched on, its update interval read from its header, as a list
        // handed to the browser or subscribed to does: a person who imports a list means it to block.
        (*user)->filters().importFilters(data, name, std::nullopt, std::nullopt, merge, std::nullopt,
            FilterManager::kReadExpiryFlag | FilterManager::kEnabledFlag,
            [completion](bool imported) { completion(imported); });
    }
    Restore backup() override
    {
        auto saved = exportData();
        // Without an export there is nothing to put back. The Restore is then an empty function,
        // which throws when called, so callers must test it first.
        if (!saved)
            return {};
        return [weak = m_user, saved = std::move(*saved)] {
            // The saved bytes are this store's own export, hence the plist name. They replace the
            // present filters (merge is false), and the flags are 0 where importData() asks for
            // lists to be switched on.
            if (auto user = weak.lock(); user && *user)
                (*user)->filters().importFilters(saved, "filters.plist", std::nullopt, std::nullopt, false, std::nullopt, 0);
        };
    }

private:
    std::weak_ptr<User*> m_user;
};

// Works like FilterStore with a weak user, but the import is done at once and its result goes
// straight to the completion.
class CookieFilterStore final : public UserDataStore {
public:
    explicit CookieFilterStore(User& user)
        : m_user(user.weakUser())
    {
    }
    std::optional<platform::Data> exportData() override
    {
        auto user = m_user.lock();
        return user && *user ? (*user)->cookieFilters().exportData() : std::nullopt;
    }
    void importData(platform::Data data, const std::string&, bool merge, ImportCompletion completion) override
    {
        auto user = m_user.lock();
        // The tests run from left to right, so a missing user gives false without touching the
        // filters.
        completion(user && *user && (*user)->cookieFilters().importCookieFilters(&data, merge));
    }
    Restore backup() override
    {
        auto saved = exportData();
        if (!saved)
            return {};
        return [weak = m_user, saved = std::move(*saved)] {
            // Imports without merging, so that what the failed or unwanted import brought in does
            // not stay beside the old content.
            if (auto user = weak.lock(); user && *user)
                (*user)->cookieFilters().importCookieFilters(&saved, false);
        };
    }

private:
    std::weak_ptr<User*> m_user;
};

// Import only: the export is always nothing, which fits the kind's missing file name. The name is
// passed on with the data, and the merge choice is not used.
class CertificateStore final : public UserDataStore {
public:
    explicit CertificateStore(User& user)
        : m_user(user)
    {
    }
    std::optional<platform::Data> exportData() override { return std::nullopt; }
    void importData(platform::Data data, const std::string& name, bool, ImportCompletion completion) override
    {
        completion(LoadingStores::shared().certificates(m_user).importCertificate(data, name));
    }

private:
    User& m_user;
};

// The one adapter that works on a window and not on the user, since the list of open tabs is the
// window's.
class TabsStore final : public UserDataStore {
public:
    explicit TabsStore(ShellPane& window)
        : m_window(window)
    {
    }
    std::optional<platform::Data> exportData() override { return m_window.openTabsList(); }
    void importData(platform::Data data, const std::string&, bool merge, ImportCompletion completion) override
    {
        completion(m_window.restoreTabsFromFile(data, merge));
    }

private:
    ShellPane& m_window;
};

// Turns a missing collection into a missing store, so the caller has one null to test.
std::unique_ptr<UserDataStore> collectionStore(ItemsCollection* collection)
{
    if (!collection)
        return nullptr;
    return std::make_unique<CollectionStore>(*collection);
}

} // namespace

// Compares exact lower-case names, so the kind should come from userDataKind(), which has already
// resolved case and aliases. A new kind needs an entry in that table and a branch here.
std::unique_ptr<UserDataStore> userDataStore(User& user, const UserDataKind& kind, ShellPane* window)
{
    auto name = kind.name;
    if (name == "settings")
        return std::make_unique<SettingsStore>(user.settings());
    if (name == "darkmodes")
        return collectionStore(&user.darkModes());
    if (name == "textsizes")
        return collectionStore(&user.textSizes());
    if (name == "universallinks")
        return collectionStore(&user.universalLinkManager());
    if (name == "customscripts")
        return collectionStore(&user.scripts());
    if (name == "searchengines")
        return collectionStore(&user.searchEngines());
    if (name == "history")
        return collectionStore(&user.history());
    if (name == "bookmarks")
        return collectionStore(&user.bookmarks());
    if (name == "readinglist")
        return collectionStore(&user.readingList());
    // Unlike the collections above, which are references and always there, this one and the next
    // are asked for by UserStore and may be null.
    if (name == "urlrewrites")
        return collectionStore(user.collection(UserStore::urlRewrites));
    if (name == "quickstarter")
        return collectionStore(user.collection(UserStore::quickstarter));
    if (name == "cookiefilters")
        return std::make_unique<CookieFilterStore>(user);
    if (name == "filters")
        return std::make_unique<FilterStore>(user);
    if (name == "certificates")
        return std::make_unique<CertificateStore>(user);
    // Without a window "tabs" falls through to the null at the end, just as an unknown name does.
    if (name == "tabs" && window)
        return std::make_unique<TabsStore>(*window);
    return nullptr;
}

} // namespace vu
