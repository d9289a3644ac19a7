#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/TraitCollection.h"
#include "users/AccountObject.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class View;
class ViewController;
}

namespace vu {

class CommandAvailability;
class ItemsCollection;
class User;

// The per-user stores that the users and their settings count, empty, back up or reset.
// Most are item collections; the browser identities, the filters and the cookie filters are
// stores of their own that only save and restore their defaults.
enum class UserStore {
    history,
    tabsHistory,
    searchHistory,
    forms,
    certificates,
    serverTrusts,
    darkModes,
    textSizes,
    textMarkers,
    hideElements,
    autoClick,
    universalLinks,
    motionPermissions,
    capturePermissions,
    widgets,
    scripts,
    urlRewrites,
    customBrowserIds,
    searchEngines,
    bookmarks,
    quickstarter,
    browserIds,
    filters,
    cookieFilters,
};

enum class WebsiteDataDeletion { cookiesExceptKept, localStorage, caches, allButCookies, all };

struct WebsiteDataCounts {
    std::int64_t cookies { 0 };
    std::int64_t localStorages { 0 };
    std::int64_t cacheSize { 0 };
};

enum class SystemPage { appSettings, review };

// A home-screen quick action.
struct ShortcutItem {
    std::string type;
    std::string title;
    std::string iconName;
    bool operator==(const ShortcutItem&) const = default;
};

// What the users and their settings ask of the device, the application and the subsystems
// built above them: logging in and out, private mode, the guest's reset, the side effects of
// settings and the figures the settings rows show. The answers that the users, the settings,
// the locale and iCloud Drive give themselves never come through here.
//
// One object answers it for the whole process, installed once at start; each later subsystem
// answers its own group there when it lands. The answers here are those of a device without
// that subsystem: nothing to count (absent, not zero), no store, no account, and work on a
// store that does not exist finishes at once, as there is nothing to do.
class UserServices {
public:
    using Completion = std::function<void()>;

    virtual ~UserServices() = default;

    // The installed services (borrowed), else these answers.
    static UserServices& current();
    static void setCurrent(UserServices*);

    // The device.
    virtual platform::UserInterfaceIdiom interfaceIdiom() const { return platform::UserInterfaceIdiom::Pad; }
    // The shorter side of the main screen, in points.
    virtual double shorterScreenSide() const;
    // The device's name: the host's.
    virtual std::optional<std::string> deviceName() const;
    // Region codes ("GB") of the app's locale and of the system's.
    virtual std::optional<std::string> currentRegionCode() const;
    virtual std::optional<std::string> systemRegionCode() const;

    // The application shell: icons, quick actions, system pages, windows, idle timer.
    virtual bool supportsAlternateIcons() const { return false; }
    // Nothing selects the primary icon.
    virtual void setAlternateIconName(std::optional<std::string>) { }
    virtual std::optional<std::string> alternateIconName() const { return std::nullopt; }
    // Nothing removes every quick action.
    virtual void setShortcutItems(std::optional<std::vector<ShortcutItem>>) { }
    virtual std::vector<ShortcutItem> shortcutItems() const { return {}; }
    // Whether the device has the page; a settings row that opens one it lacks is not offered.
    virtual bool canOpenSystemPage(SystemPage) const { return false; }
    virtual void openSystemPage(SystemPage) { }
    virtual void applyWindowAppearance() { }
    virtual void setIdleTimerDisabled(bool) { }
    virtual void scheduleWidgetUpdate(User&) { }
    virtual void clearWidgetData(User&) { }

    // The command set: titles and icons of a command by raw value (nothing for a number that
    // names no command), and whether a command can be offered without a page (nothing: only
    // the user's rights decide).
    virtual std::vector<std::string> commandTitles(int /*rawValue*/) const { return {}; }
    virtual std::vector<std::string> commandIconNames(int /*rawValue*/) const { return {}; }
    virtual const CommandAvailability* commandAvailability(User&) const { return nullptr; }

    // The user's item collection of a store that a later subsystem owns, made on first use;
    // nothing while that subsystem is missing.
    virtual ItemsCollection* collection(User&, UserStore) { return nullptr; }
    // Makes the user's stores that keep a copy in iCloud Drive whether or not anything asked for
    // them yet (the text sizes, the bookmarks, the reading list, the start page, the universal-link
    // rules), so that the sync passes take them.
    virtual void makeSyncedStores(User&) { }
    // The saved defaults of the stores that are no plain collection (browser identities,
    // filters, cookie filters).
    virtual void saveStoreDefaults(User&, UserStore) { }
    virtual void restoreStoreDefaults(User&, UserStore) { }

    // Tabs and sessions.
    // Writes a pending save of the tab session now.
    virtual void saveTabSession(User&) { }
    virtual void closeAllTabs(User&) { }
    virtual void closePrivateTabs(User&) { }
    // Drops this device's entry of the shared tabs and deletes its iCloud Drive file.
    virtual void removeSharedTabs(User&) { }

    // Website data and browser identities (page loading services).
    // Writes what the page loading services keep for the user (its certificates and browser
    // identities) and still waits for its timer: they live as long as the user object.
    virtual void flushLoadingStores(User&) { }
    virtual void prepareWebsiteDataStore(User&, Completion ready) { ready(); }
    // Drops the data store reference, restarts the cookie cleaner and stops the data timer.
    virtual void suspendWebsiteData(User&) { }
    virtual void removeWebsiteDataStore(User&) { }
    virtual void backupCookies(User&, Completion done) { done(); }
    virtual void restoreCookies(User&, Completion done) { done(); }
    virtual void deleteWebsiteData(User&, WebsiteDataDeletion, Completion done) { done(); }
    virtual std::optional<WebsiteDataCounts> websiteDataCounts(User&) { return std::nullopt; }
    virtual std::optional<std::string> defaultBrowserId(User&) const { return std::nullopt; }
    virtual void setDefaultBrowserId(User&, std::string_view) { }
    // The position of an identity in the combined list; 0 when it is not found.
    virtual int indexOfBrowserId(User&, std::string_view) const { return 0; }
    virtual std::optional<std::string> browserId(User&, int /*index*/) const { return std::nullopt; }
    virtual std::optional<std::string> browserIdTitle(User&, std::string_view /*identifier*/) const
    {
        return std::nullopt;
    }
    // The titles of the combined list of identities, in its order (an identity without a title
    // gives an empty text).
    virtual std::vector<std::string> browserIdTitles(User&) const { return {}; }
    // The HTTP passwords of the storage that the network sessions share: written into the
    // leaving user's keychain dictionary at logout, switched to the user logging in, and removed
    // with the data of private browsing.
    virtual void exportStoredCredentials(User&) { }
    virtual void switchStoredCredentialsToUser(User&) { }
    virtual void removeAllStoredCredentials() { }

    // Content filtering.
    virtual void markCookieFiltersChanged(User&) { }
    virtual std::optional<int> cookieRuleCount(User&) { return std::nullopt; }

    // Site rules and modules: {title, id, icon} of the installed modules.
    virtual std::vector<platform::Dictionary> moduleMenuItems(User&) const { return {}; }

    // Downloads.
    virtual void activateDownloads(User&) { }
    virtual void deactivateDownloads(User&) { }
    // Empties the shared download folders the user owns, and with `includingPrivate` its
    // private downloads folder too.
    virtual void releaseSharedDownloadFolders(User&, bool /*includingPrivate*/) { }
    virtual void migrateDownloadsFolder(User&) { }
    virtual std::optional<int> downloadsRootFileCount(User&) { return std::nullopt; }

    // Bookmarks, reading list and Spotlight.
    virtual void syncReadingListWithService(User&) { }
    virtual void indexUser(User&) { }
    virtual void clearIndex(User&) { }

    // Accounts: whether the service behind the identifier is connected ("wlan": the transfer
    // server runs; "dropbox": a token and a client exist; "pocket", "instapaper": logged in).
    virtual bool isAccountConnected(User&, std::string_view /*identifier*/) { return false; }
    // The service account of a name the users do not make themselves ("importexport": the Wi-Fi
    // transfer server); the user keeps it for its lifetime. Nothing without that service.
    virtual std::unique_ptr<AccountObject> account(User&, std::string_view /*name*/) { return nullptr; }
    // Export and import of the user's data; `destination` and `source` name an account or
    // "cloud" (the document picker). Without the export subsystem nothing is imported.
    virtual void exportData(User&, std::string_view /*kind*/, std::optional<std::string_view> /*destination*/,
        platform::ViewController* /*presenter*/, platform::View* /*sourceView*/)
    {
    }
    virtual void importData(User&, std::string_view /*kind*/, std::optional<std::string_view> /*source*/,
        platform::ViewController* /*presenter*/, std::function<void(bool)> completion)
    {
        if (completion)
            completion(false);
    }
};

} // namespace vu
