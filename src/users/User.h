#pragma once

#include "foundation/collections/iCloudFileWriter.h"
#include "platform/foundation/Value.h"
#include "users/UserOwnedStore.h"
#include "users/UserType.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Image;
class Timer;
class URLCredentialStorage;
class ViewController;
}

namespace vu {

class AccountObject;
class ExportImportManager;
class AutoClickManager;
class Bookmarks;
class CustomScriptsManager;
class DarkModeManager;
class DownloadManager;
class CookieFilterManager;
class FilterManager;
class FirefoxAccount;
class FormsManager;
class HideElementsManager;
class History;
class ItemsCollection;
class MediaCapturePermissionManager;
class ModulesManager;
class MotionPermissionManager;
class ReadingList;
class Quickstarter;
class SearchEngines;
class SearchHistory;
class ServerTrustManager;
class Settings;
class TabSession;
class TabsHistory;
class TextMarkerManager;
class TextSizeManager;
class UniversalLinksManager;
class URLRewriteManager;
class WebDAVAccount;
class WidgetManager;
enum class UserStore;

// One profile of the browser: identity, kind, protection, automatic logout, the kiosk exit
// gesture and one login session per window scene. It keeps a small record, "user.plist",
// in its folder under the users folder, and creates each of its stores the first time it
// is asked for one, keeping it until the user logs out completely.
class User {
public:
    static constexpr std::string_view kUnknownUserID = "_unknown_user_";
    static constexpr std::string_view kRecordFileName = "user.plist";
    static constexpr std::string_view kAvatarFileName = "avatar.png";
    // The session that stands for every window scene.
    static constexpr std::string_view kAllSessions = "0";
    static constexpr std::string_view kLoginPasswordKey = "login_password";
    // What the editor's "password" reads while one is stored, which is kept hashed: that there is
    // one (a secure field shows dots), never the password.
    static constexpr std::string_view kStoredPasswordMask = "********";

    using Completion = std::function<void()>;
    using BoolCompletion = std::function<void(bool)>;
    using AuthenticationCompletion = std::function<void(AuthenticationResult)>;

    // An empty identifier becomes "_unknown_user_". Loads the user's record.
    User(std::string identifier, bool enabled, UserType, std::string name);
    virtual ~User();
    User(const User&) = delete;
    User& operator=(const User&) = delete;

    // A new identifier for a custom user: a random UUID in upper case.
    static std::string makeIdentifier();
    // Whether a text read from a file may name a user: a built-in identifier or a UUID.
    static bool isValidIdentifier(std::string_view);

    // Identity and kind.
    const std::string& id() const { return m_id; }
    const std::string& name() const { return m_name; }
    virtual std::string iconName() const { return "person.crop.circle"; }
    virtual std::string typeTitle() const;
    virtual UserType type() const { return m_type; }
    virtual bool isPasswordProtected() const { return m_authenticationMethod != AuthenticationMethod::none; }
    virtual std::string settingsPanelName(bool administratorEdits) const;
    virtual std::string defaultSettingsName() const { return "DefaultSettings"; }

    // What the user may do. Commands are raw values of the command set (ToolbarItemType).
    virtual std::optional<std::vector<std::string>> excludedModules() const { return std::nullopt; }
    // Nothing and an empty list both exclude nothing.
    virtual std::optional<std::vector<int>> excludedToolbarItems();
    // Entries {"type": command, "modifiers": key-modifier bits, "key": input}; a new array.
    virtual platform::Array defaultKeyboardCommands() const { return standardKeyboardCommands(); }
    // The table of custom users and the administrator.
    static platform::Array standardKeyboardCommands();
    static platform::Dictionary keyboardCommand(int type, std::uint32_t modifiers, std::string_view key);
    virtual bool canShareDownloads() const { return true; }
    virtual bool canDownload() const { return true; }
    virtual bool canUseDownloadRules() const { return true; }
    virtual bool canUseTabGroups() const { return true; }
    virtual bool canEditBookmarks() const { return true; }
    virtual bool canUsePrivateTabs() const { return true; }
    virtual bool canEditSearchEnginesAndModules() const { return true; }
    virtual bool canConfigureModules() const { return true; }
    virtual bool canPinTabs() const { return true; }
    // Whether a right ("userHas...Option") is granted: always for the administrator.
    bool hasRight(std::string_view key);

    // Profile values; each setter saves the record.
    virtual bool isEnabled() const { return m_isEnabled; }
    virtual void setIsEnabled(bool);
    virtual double autoLogoutTime() const { return m_autoLogoutTime; }
    virtual void setAutoLogoutTime(double);
    virtual bool canUseBiometricAuthentication() const { return m_canUseBiometricAuthentication; }
    virtual void setCanUseBiometricAuthentication(bool);
    virtual std::optional<ExitGesture> exitGesture() const { return m_exitGesture; }
    virtual void setExitGesture(std::optional<ExitGesture>);
    AuthenticationMethod authenticationMethod() const { return m_authenticationMethod; }
    // The method as stored: a biometric method without allowed biometrics is the app password.
    AuthenticationMethod effectiveAuthenticationMethod() const;
    bool useProfileImage() const { return m_useProfileImage; }
    const std::optional<std::string>& imageName() const { return m_imageName; }
    // The picture chosen among the kinds' icons; nothing uses "avatar.png". Saved with the record.
    void setImageName(std::optional<std::string> name) { m_imageName = std::move(name); }
    double deactivationTime() const { return m_deactivationTime; }
    const platform::Dictionary& loginSessions() const { return m_loginSessions; }

    // The record.
    void load();
    void save() const;
    // The users folder followed by the identifier, created when missing; nothing when the
    // users folder is unavailable.
    std::optional<std::filesystem::path> folder() const;
    // A file in the user's folder; does not create the folder.
    std::optional<std::filesystem::path> folderURL(std::string_view fileName) const;
    // Whether the user's folder is there, that is whether any of its stores was ever written.
    bool hasFolder() const;
    bool hasSeveralLoginSessions() const;

    // The template image, else "avatar.png", else the kind's icon.
    std::shared_ptr<platform::Image> avatarImage() const;
    // PNG data is written to "avatar.png"; nothing (or data that is not PNG) removes it.
    void setAvatarImage(const std::optional<platform::Data>& png);

    // The app password, kept hashed in the user's keychain dictionary.
    bool hasLoginPassword() const;
    // Stores a new password; the empty text stores "no password".
    void setLoginPassword(std::string_view);
    bool loginPasswordMatches(std::string_view entry) const;
    // Whether a protection would rely on an app password that the user does not have.
    bool needsAppPassword(AuthenticationMethod) const;
    // Asks for a new app password when `method` needs one and none is stored; reports
    // whether the user then has what the method needs.
    void ensureAppPassword(AuthenticationMethod, platform::ViewController* presenter, BoolCompletion);

    // Keyed access of the user editor.
    bool boolValue(std::string_view key) const;
    std::int64_t intValue(std::string_view key) const;
    std::optional<std::string> stringValue(std::string_view key) const;
    void setValue(const platform::Value&, std::string_view key);
    // "logout", "addUser", "importBookmarks", "importQuickstarter"; the completion gets
    // whether the action happened.
    void performAction(std::string_view action, std::optional<std::string> session, platform::ViewController* presenter,
        BoolCompletion);
    // The service account of that name; nothing for a name without an account here.
    AccountObject* account(std::string_view name);
    // The exporter and importer of the user's data kinds, which the accounts subsystem defines
    // and makes on first use; kept for the user's lifetime.
    ExportImportManager& exportImportManager();

    // Downloads: 0 the private folder, 1 the Documents folder, 2 the app-group folder.
    int downloadsSharingMode();
    std::optional<std::filesystem::path> downloadsFolderURL();
    bool ownsDownloadsFolder(std::string_view userDefaultsKey) const;
    bool ownsGroupDownloadsFolder() const { return ownsDownloadsFolder("downloadsGroupsUserID"); }

    // Login sessions.
    void loginExclusively(std::optional<std::string> session);
    // One session, or all when none is given or the session has no record.
    void logout(std::optional<std::string> session = std::nullopt, Completion = {});
    bool isLoggedInForSession(std::string_view session) const;
    bool isLoggedIn() const { return !m_loginSessions.empty(); }
    void sceneWillEnterForeground(std::string_view session);
    void sceneDidEnterBackground(std::string_view session);
    bool needsAppAuthentication();
    // Removes everything the user keeps on this device.
    void deleteData();

    // Private mode.
    void checkPrivateModeIdleTimeout(Completion, double deactivationTime);
    void clearPrivateModeData(Completion);
    void clearForPrivateMode(Completion);
    void restoreAfterPrivateMode(Completion);

    // Asks a protected user to prove who they are before a guarded action. `purpose` names
    // the setting purpose + "Authentication" that switches the guard on; empty asks always.
    void authenticate(platform::ViewController* presenter, std::string_view purpose, AuthenticationCompletion);
    bool isAuthenticating() const { return m_isAuthenticating; }

    // Stores, made on first use and dropped by the full logout.
    Settings& settings();
    bool hasSettings() const { return m_settings != nullptr; }
    FirefoxAccount& firefoxAccount();
    WebDAVAccount& webdavAccount();
    // The rule lists, made with the user and its folder.
    TextSizeManager& textSizes();
    MotionPermissionManager& motionManager();
    MediaCapturePermissionManager& captureManager();
    TextMarkerManager& textMarkers();
    AutoClickManager& autoClick();
    // The user's own HTTP credentials, kept in a keychain item of its own.
    // The collection of a store, the user's own or one a later subsystem answers for it;
    // nothing while that subsystem is missing.
    ItemsCollection* collection(UserStore);
    // Its number of entries; nothing without the collection.
    std::optional<int> itemCount(UserStore);
    // Empties the collection and saves it with a backup.
    void clearStore(UserStore);
    platform::URLCredentialStorage& credentialStorage();
    std::string credentialStorageAccount() const;
    // The user's iCloudManager, made on the first request and kept until releaseStores;
    // never nothing. Tests install a stand-in writer with setICloudManager.
    iCloudFileWriter* icloudManager();
    bool hasICloudManager() const { return m_icloudManager != nullptr; }
    // Starts the query of the user's iCloud manager, making the manager when missing; stops
    // the query of a manager that exists.
    void startICloudQuery();
    void stopICloudQuery();
    void setICloudManager(std::unique_ptr<iCloudFileWriter> manager) { m_icloudManager = std::move(manager); }
    // The tab stores: the open tabs, groups and shared tabs, and the closed tabs. The tabs
    // subsystem, which comes after this one, defines these two and makes each store on first use.
    TabSession& tabSession();
    TabsHistory& tabsHistory();
    // The saved places and histories: the bookmarks, the reading list, the page history and the
    // search history, which the bookmarks subsystem defines and makes on first use.
    Bookmarks& bookmarks();
    ReadingList& readingList();
    // The start page; its store lives with the start-page subsystem.
    Quickstarter& quickstarter();
    History& history();
    SearchHistory& searchHistory();
    // The search engines, which the address field's subsystem defines and makes on first use.
    SearchEngines& searchEngines();
    // The universal-link rules, which the address field's subsystem defines and makes on first use.
    UniversalLinksManager& universalLinkManager();
    // The pages pinned to the widgets and the writer of the widgets' data, which the
    // application shell defines and makes on first use.
    WidgetManager& widgets();
    bool hasWidgets() const { return m_widgets != nullptr; }
    // The site rules and modules, which their subsystem defines and makes on first use.
    ModulesManager& modules();
    FormsManager& forms();
    ServerTrustManager& serverTrusts();
    CustomScriptsManager& scripts();
    DarkModeManager& darkModes();
    HideElementsManager& hideElements();
    // The download list and its controller, which the download engine defines and makes on
    // first use.
    DownloadManager& downloadManager();
    bool hasDownloadManager() const { return m_downloadManager != nullptr; }
    // The content-filter engine, which content filtering defines and makes on first use.
    FilterManager& filters();
    bool hasFilters() const { return m_filters != nullptr; }
    // The cookie filters and the URL rewrite rule sets, which content filtering defines and makes
    // on first use.
    CookieFilterManager& cookieFilters();
    bool hasCookieFilters() const { return m_cookieFilters != nullptr; }
    URLRewriteManager& urlRewrites();
    // Flushes the settings and drops every store, the iCloud manager included.
    void releaseStores(Completion);
    // Writes every change of the user's stores and settings that still waits for its timer.
    void flushStores();

protected:
    // Appends the print, download, twin-browser and share commands whose right this user lacks.
    void excludeCommandsOfMissingBasicRights(std::vector<int>& excluded);

    // Kinds that fix a value still keep what the record holds.
    bool storedIsEnabled() const { return m_isEnabled; }
    double storedAutoLogoutTime() const { return m_autoLogoutTime; }
    std::optional<ExitGesture> storedExitGesture() const { return m_exitGesture; }

public:
    // After a return to the app: the private-mode idle check, then the user becomes active again.
    void privateModeIdleCheckAfterResume();
    // Expires with the user; delayed steps and the stores kept for it elsewhere hold it weakly.
    std::weak_ptr<User*> weakUser() const { return m_anchor; }

private:
    using Anchor = std::shared_ptr<User*>;

    void login(const std::string& session);
    void activate();
    void deactivate(Completion);
    void finishLogout(Completion);
    void loadOlderRecord(const platform::Dictionary&);
    void recoverUnreadableRecord(const std::filesystem::path&);
    // Runs a change of the settings while the record loads: through the user's store when
    // it has one, else through a store of its own that writes at once.
    void changeSettingsWhileLoading(const std::function<void(Settings&)>&);
    void setName(const std::string&);
    void askForAppPassword(platform::ViewController* presenter, AuthenticationCompletion, const std::string& message);
    void evaluateBiometrics(platform::ViewController* presenter, AuthenticationCompletion, const std::string& message,
        AuthenticationMethod);
    std::optional<std::string> storedLoginPassword() const;
    void dropStores();

    std::string m_id;
    UserType m_type { UserType::custom };
    bool m_isEnabled { true };
    bool m_useProfileImage { false };
    AuthenticationMethod m_authenticationMethod { AuthenticationMethod::none };
    bool m_canUseBiometricAuthentication { false };
    std::string m_name;
    std::optional<std::string> m_imageName;
    double m_autoLogoutTime { -1.0 };
    double m_deactivationTime { 0.0 };
    platform::Dictionary m_loginSessions;
    std::optional<ExitGesture> m_exitGesture;

    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<FirefoxAccount> m_firefoxAccount;
    std::unique_ptr<WebDAVAccount> m_webdavAccount;
    std::unique_ptr<UserOwnedStore> m_textSizes;
    std::unique_ptr<UserOwnedStore> m_textMarkers;
    std::unique_ptr<UserOwnedStore> m_autoClick;
    std::unique_ptr<UserOwnedStore> m_motionManager;
    std::unique_ptr<UserOwnedStore> m_captureManager;
    std::unique_ptr<platform::URLCredentialStorage> m_credentialStorage;
    std::unique_ptr<iCloudFileWriter> m_icloudManager;
    std::unique_ptr<UserOwnedStore> m_tabSession;
    std::unique_ptr<UserOwnedStore> m_tabsHistory;
    std::unique_ptr<UserOwnedStore> m_bookmarks;
    std::unique_ptr<UserOwnedStore> m_readingList;
    std::unique_ptr<UserOwnedStore> m_quickstarter;
    std::unique_ptr<UserOwnedStore> m_history;
    std::unique_ptr<UserOwnedStore> m_searchHistory;
    std::unique_ptr<UserOwnedStore> m_searchEngines;
    std::unique_ptr<UserOwnedStore> m_universalLinkManager;
    std::unique_ptr<UserOwnedStore> m_widgets;
    std::unique_ptr<UserOwnedStore> m_modules;
    std::unique_ptr<UserOwnedStore> m_forms;
    std::unique_ptr<UserOwnedStore> m_serverTrusts;
    std::unique_ptr<UserOwnedStore> m_scripts;
    std::unique_ptr<UserOwnedStore> m_darkModes;
    std::unique_ptr<UserOwnedStore> m_hideElements;
    std::unique_ptr<UserOwnedStore> m_downloadManager;
    std::unique_ptr<UserOwnedStore> m_filters;
    std::unique_ptr<UserOwnedStore> m_cookieFilters;
    std::unique_ptr<UserOwnedStore> m_urlRewrites;
    std::unique_ptr<UserOwnedStore> m_exportImportManager;

    bool m_isAuthenticating { false };
    std::unique_ptr<platform::Timer> m_pendingLogoutTimer;
    std::vector<std::unique_ptr<platform::Timer>> m_biometricAnswerTimers;
    bool m_isDeleted { false };
    Anchor m_anchor;
    // The accounts the services made (User::account), gone first when the user goes.
    std::map<std::string, std::unique_ptr<AccountObject>, std::less<>> m_serviceAccounts;
};

} // namespace vu
