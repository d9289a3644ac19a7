#pragma once

#include "users/UserServices.h"

#include <string>

namespace platform {
class URL;
}

namespace vu {

// The app's answers to what the users and their settings ask of the subsystems above them:
// the one place where those subsystems are wired to the users, installed once at start.
// Each subsystem answers its group of UserServices here when it lands; until then that group
// answers as the base does, as a device without it would.
class AppUserServices : public UserServices {
public:
    // The application shell: the window appearance of every window from its user's settings; the
    // kiosk's screen kept on, and the quick actions, through the application; the browser made
    // the desktop's default ("defaultBrowser"; the desktop has no store to review it in).
    void applyWindowAppearance() override;
    void setIdleTimerDisabled(bool) override;
    void setShortcutItems(std::optional<std::vector<ShortcutItem>>) override;
    std::vector<ShortcutItem> shortcutItems() const override;
    bool canOpenSystemPage(SystemPage) const override;
    void openSystemPage(SystemPage) override;
    // The browser's entry among the desktop's programs.
    static constexpr std::string_view kDesktopEntry = "vureduvaraz.desktop";

    // The command set.
    std::vector<std::string> commandTitles(int rawValue) const override;
    std::vector<std::string> commandIconNames(int rawValue) const override;
    // Without a page: the rules answer as they do without a tab.
    const CommandAvailability* commandAvailability(User&) const override;

    // The collections of the subsystems above the users: the closed tabs, the certificates, the
    // user's own browser identities, the pages pinned to the widgets and the site rules.
    ItemsCollection* collection(User&, UserStore) override;
    // The text sizes, the bookmarks, the reading list and the start page.
    void makeSyncedStores(User&) override;

    // Content filtering: the cookie filters' change stamp and rule count.
    void markCookieFiltersChanged(User&) override;
    std::optional<int> cookieRuleCount(User&) override;

    // The site rules and modules: the installed modules for the command menus.
    std::vector<platform::Dictionary> moduleMenuItems(User&) const override;

    // The widgets' data: written a moment after a change, emptied when the user leaves.
    void scheduleWidgetUpdate(User&) override;
    void clearWidgetData(User&) override;

    // The tab stores: the open tabs are written, closed and unshared through the user's tab
    // session.
    void saveTabSession(User&) override;
    void closeAllTabs(User&) override;
    void closePrivateTabs(User&) override;
    // This device's document of shared tabs leaves iCloud Drive with the user.
    void removeSharedTabs(User&) override;

    // The page loading services: the user's certificates, browser identities and website data.
    void saveStoreDefaults(User&, UserStore) override;
    void restoreStoreDefaults(User&, UserStore) override;
    void flushLoadingStores(User&) override;
    void prepareWebsiteDataStore(User&, Completion ready) override;
    void suspendWebsiteData(User&) override;
    void removeWebsiteDataStore(User&) override;
    void backupCookies(User&, Completion done) override;
    void restoreCookies(User&, Completion done) override;
    void deleteWebsiteData(User&, WebsiteDataDeletion, Completion done) override;
    std::optional<WebsiteDataCounts> websiteDataCounts(User&) override;
    std::optional<std::string> defaultBrowserId(User&) const override;
    void setDefaultBrowserId(User&, std::string_view) override;
    int indexOfBrowserId(User&, std::string_view) const override;
    std::optional<std::string> browserId(User&, int index) const override;
    std::optional<std::string> browserIdTitle(User&, std::string_view identifier) const override;
    std::vector<std::string> browserIdTitles(User&) const override;
    // Over the process-wide credential storage, the one the network sessions share.
    void exportStoredCredentials(User&) override;
    void switchStoredCredentialsToUser(User&) override;
    void removeAllStoredCredentials() override;

    // Bookmarks, reading list and Spotlight: the reading list's read-later service syncs, and the
    // system search holds the pages of one user at a time.
    void syncReadingListWithService(User&) override;
    void indexUser(User&) override;
    void clearIndex(User&) override;
    // The download engine: the user's download manager joins the background session at login
    // and leaves it at logout; the settings count the files of the downloads folder. The sharing
    // mode moves the user's files, and deleting the user's data empties its folders.
    void activateDownloads(User&) override;
    void deactivateDownloads(User&) override;
    void releaseSharedDownloadFolders(User&, bool includingPrivate) override;
    void migrateDownloadsFolder(User&) override;
    std::optional<int> downloadsRootFileCount(User&) override;

    // Export and import: the user's export manager takes every kind to and from its
    // destinations and sources (AppUserServicesExport.cpp).
    void exportData(User&, std::string_view kind, std::optional<std::string_view> destination,
        platform::ViewController* presenter, platform::View* sourceView) override;
    void importData(User&, std::string_view kind, std::optional<std::string_view> source,
        platform::ViewController* presenter, std::function<void(bool)> completion) override;

    // The service accounts, each asked in turn (AppUserServicesServices.cpp): the Wi-Fi transfer
    // server, Dropbox and the read-later services.
    std::unique_ptr<AccountObject> account(User&, std::string_view name) override;
    bool isAccountConnected(User&, std::string_view identifier) override;

    // Makes the app's answers the current ones, for the life of the process.
    static void install();
    // The User-Agent of the browser's own transfers (downloads, filter lists, icons, modules): the
    // identity the current user's pages get at that address, else the engine's own.
    static std::string transferUserAgent(const platform::URL&);

private:
    // The site rule collections of the user; nothing for another store.
    static ItemsCollection* siteRulesCollection(User&, UserStore);
    // Content filtering: the ".defaults" copies of the filter engine and the cookie filters, and
    // the URL rewrite rule sets (AppUserServicesFilters.cpp).
    static void saveFilterDefaults(User&, UserStore);
    static void restoreFilterDefaults(User&, UserStore);
    static ItemsCollection* filtersCollection(User&, UserStore);
    // The Wi-Fi transfer server: the user's transfer account, and whether its server runs
    // (AppUserServicesWLAN.cpp); nothing and false for another name.
    static std::unique_ptr<AccountObject> wlanAccount(User&, std::string_view name);
    static bool isWLANAccountConnected(User&, std::string_view identifier);
};

} // namespace vu
