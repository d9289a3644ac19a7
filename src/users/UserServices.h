#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class View;
class ViewController;
}

namespace vu {

class User;

// What logging in and out, private-mode clearing and the removal of a user ask of the
// per-user services that later subsystems own: the website data store, downloads, tabs,
// histories, iCloud Drive, widgets, Spotlight, the interface language and the export and
// import of data. Each subsystem answers its part when it lands; until then the shipped
// answer does nothing and reports completion at once, so the users' own steps (records,
// sessions, keychain, folders, notifications) run the same either way. iCloud Drive has
// landed: its shipped answer calls the user's iCloudManager.
class UserServices {
public:
    using Completion = std::function<void()>;

    enum class WebsiteData { cookiesExceptKept, localStorage, caches };
    enum class HistoryKind { pages, closedTabs, searches };

    virtual ~UserServices() = default;

    // The one installed (borrowed), else the shipped one that does nothing.
    static UserServices& current();
    static void setCurrent(UserServices*);

    // Website data (page loading services).
    virtual void prepareWebsiteDataStore(User&, Completion ready) { ready(); }
    // Drops the data store reference, restarts the cookie cleaner and stops the data timer.
    virtual void suspendWebsiteData(User&) { }
    virtual void removeWebsiteDataStore(User&) { }
    virtual void deleteWebsiteData(User&, WebsiteData, Completion done) { done(); }
    virtual void restoreCookiesFromBackup(User&, Completion done) { done(); }

    // Downloads.
    virtual void activateDownloads(User&) { }
    virtual void deactivateDownloads(User&) { }
    // Empties the shared download folders the user owns, and with `includingPrivate` its
    // private downloads folder too.
    virtual void releaseSharedDownloadFolders(User&, bool /*includingPrivate*/) { }

    // Tabs and histories.
    virtual void saveTabSession(User&) { }
    virtual void closeTabs(User&, bool /*privateOnly*/) { }
    virtual void removeSharedTabs(User&) { }
    virtual void clearHistory(User&, HistoryKind) { }
    virtual void restoreHistoryBackup(User&, HistoryKind) { }

    // iCloud Drive: the shipped answer works through the user's iCloudManager. Login starts
    // its query (making the manager when the user has none); logout stops the query of a
    // manager that exists.
    virtual void startICloudQuery(User&);
    virtual void stopICloudQuery(User&);
    // Renames the user's iCloud files through the manager of `manager`.
    virtual void renameICloudFiles(User& manager, std::string_view oldName, std::string_view newName);

    // Application shell, widgets, Spotlight, interface language.
    virtual void applyWindowAppearance() { }
    virtual void setIdleTimerDisabled(bool) { }
    virtual void scheduleWidgetUpdate(User&) { }
    virtual void clearWidgetData(User&) { }
    virtual void indexUser(User&) { }
    virtual void clearIndex(User&) { }
    virtual void setLanguage(std::string_view /*language*/, User&) { }

    // Adds the toolbar items a logged-in user's settings must hold (command lists).
    virtual void ensureRequiredToolbarItems(User&) { }

    // Export and import of the user's data; `destination` and `source` name an account
    // or "cloud" (the document picker).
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
