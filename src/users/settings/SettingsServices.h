#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/TraitCollection.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vu {

class User;

// The per-user stores whose entries the settings count, empty or reset.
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

// What the settings ask of the device, the application and the subsystems built on top of
// the users: each setting's side effect and each figure a settings row shows is answered here.
// The base class answers as a device with none of those subsystems would (nothing to count,
// nothing to delete, completions called at once); the app installs the real answers as the
// subsystems arrive, and tests install a fake.
class SettingsServices {
public:
    using Completion = std::function<void()>;
    using BoolCompletion = std::function<void(bool)>;

    virtual ~SettingsServices() = default;

    // The installed services, or the neutral base when none is installed.
    static SettingsServices& shared();
    // Borrowed; nullptr goes back to the neutral base.
    static void setShared(SettingsServices*);

    // Device and system.
    virtual platform::UserInterfaceIdiom interfaceIdiom() const { return platform::UserInterfaceIdiom::Pad; }
    virtual double shorterScreenSide() const { return 768; }
    virtual std::string deviceName() const { return "VuredUvaraz"; }
    // Region codes ("GB") of the current and of the system locale.
    virtual std::optional<std::string> currentRegionCode() const { return std::nullopt; }
    virtual std::optional<std::string> systemRegionCode() const { return std::nullopt; }

    // The application: icons, quick actions, system pages.
    virtual bool supportsAlternateIcons() const { return false; }
    // Nothing selects the primary icon.
    virtual void setAlternateIconName(std::optional<std::string>) { }
    virtual std::optional<std::string> alternateIconName() const { return std::nullopt; }
    // Nothing removes every quick action.
    virtual void setShortcutItems(std::optional<std::vector<ShortcutItem>>) { }
    virtual std::vector<ShortcutItem> shortcutItems() const { return {}; }
    virtual void openSystemPage(SystemPage) { }

    // Commands.
    virtual std::vector<std::string> commandTitles(int /*rawValue*/) const { return {}; }
    virtual std::vector<std::string> commandIconNames(int /*rawValue*/) const { return {}; }
    // The commands the user can be offered without a page.
    virtual std::vector<int> removeUnavailableItems(User&, std::vector<int> items) const { return items; }
    virtual platform::Array defaultKeyboardCommands(const User&) const { return {}; }

    // Users.
    virtual bool hasAuthenticationMethod(const User&) const { return false; }
    virtual bool hasStandardUserProfiles() const { return false; }
    // The downloads sharing mode in effect; a shared folder owned by another user gives 0.
    virtual std::optional<int> effectiveDownloadsSharingMode(const User&) const { return std::nullopt; }
    virtual void switchOnPrivateMode(User&, Completion completion) { completion(); }
    virtual void switchOffPrivateMode(User&, Completion completion) { completion(); }

    // Per-user stores.
    virtual int itemCount(User&, UserStore) { return 0; }
    // Empties the store and saves it with a backup; the history also drops its day index.
    virtual void clearItems(User&, UserStore) { }
    virtual void closeAllTabs(User&) { }
    // The saved-defaults copies of the guest's collections, filters and identities.
    virtual void saveStoreDefaults(User&) { }
    virtual void restoreStoreDefaults(User&) { }
    virtual void releaseSharedDownloadFolders(User&) { }
    virtual std::optional<int> downloadsRootFileCount(User&) { return std::nullopt; }
    virtual void deleteWebsiteData(User&, WebsiteDataDeletion, Completion completion) { completion(); }
    virtual WebsiteDataCounts websiteDataCounts(User&) { return {}; }
    virtual int cookieRuleCount(User&) { return 0; }

    // Side effects of settings.
    virtual void scheduleWidgetUpdate(User&) { }
    virtual void markCookieFiltersChanged(User&) { }
    virtual void syncReadingListWithService(User&) { }
    virtual void updateSpotlightIndex(User&, bool /*indexed*/) { }
    virtual void migrateDownloadsFolder(User&) { }
    // Setting iCloud up starts the user's query (the shipped answer: the user's iCloudManager).
    virtual void startICloudQuery(User&);

    // Interface languages.
    virtual std::string interfaceLanguage() const { return "system"; }
    virtual void setLanguage(std::string_view, std::string_view /*userID*/, BoolCompletion completion)
    {
        completion(true);
    }
    virtual void deleteLanguage(std::string_view) { }
    virtual std::vector<platform::Dictionary> translatedLanguageItems() const { return {}; }
    virtual std::vector<platform::Dictionary> languageMenuItems(User*) const { return {}; }
    virtual std::vector<platform::Dictionary> moduleMenuItems(User&) const { return {}; }

    // Browser identities.
    virtual std::string defaultBrowserId(User&) const { return {}; }
    virtual void setDefaultBrowserId(User&, std::string_view) { }
    virtual int indexOfBrowserId(User&, std::string_view) const { return 0; }
    virtual std::optional<std::string> browserId(User&, int /*index*/) const { return std::nullopt; }
    virtual std::string browserIdTitle(User&, std::string_view /*identifier*/) const { return {}; }

    // Accounts: whether the service behind the identifier is connected ("wlan": the transfer
    // server runs; "dropbox": a token and a client exist; "webdav": the account is configured).
    virtual bool isAccountConnected(User&, std::string_view /*identifier*/) { return false; }
};

} // namespace vu
