#pragma once

#include "foundation/collections/iCloudSyncProtocol.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Color.h"
#include "platform/ui/TraitCollection.h"
#include "users/settings/SettingsValueEnums.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {
class KeyCommand;
class Timer;
}

namespace vu {

class LegacySettingsHandoff;
class User;

// The per-user store of preferences: one dictionary kept in "settings.plist" in the user's
// folder, a ".date" companion holding the time of the last change, and a copy in the user's
// iCloud Drive as "MainSettings.plist". Changes are written 2.0 s after the first change of a
// burst. Reading never fails: an absent key, a value of another type or an unknown number gives
// the accessor's fallback. Main thread only.
class Settings final : public iCloudSyncProtocol {
public:
    static constexpr std::string_view kFileName = "settings.plist";
    static constexpr std::string_view kDateSuffix = ".date";
    static constexpr std::string_view kDefaultsExtension = "defaults";
    static constexpr std::string_view kICloudFileName = "MainSettings.plist";
    static constexpr std::string_view kSettingsHaveChanged = "settingsHaveChanged";
    static constexpr std::string_view kBrightnessChanged = "brightnessChanged";
    static constexpr double kSaveDelay = 2.0;

    explicit Settings(User&);
    ~Settings() override;
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    User* user() const { return m_user; }

    // The store: files, timed saves, storage keys.
    std::optional<std::filesystem::path> fileURL() const;
    void load();
    void scheduleSave();
    void writeModificationDate();
    // Runs a pending save now.
    void flush();
    bool hasPendingSave() const { return m_saveTimer != nullptr; }
    bool hasPendingICloudCopy() const { return m_saveCloudTimer != nullptr; }
    // Deletes "settings.plist" and loads again; the built-in defaults are not installed again.
    void deleteAndReload();
    bool hasSettingsFile() const { return m_hasSettingsFile; }
    bool iCloudExportLock() const { return m_iCloudExportLock; }
    // The whole dictionary, by storage key.
    const platform::Dictionary& prefs() const { return m_prefs; }

    static std::span<const std::string_view> deviceLocalKeys();
    static bool isDeviceLocalKey(std::string_view);
    static std::string storageKey(std::string_view key, std::optional<std::string_view> qualifier);
    // Stores (or, for a null value, removes) one value and schedules the save; no side effects.
    void storeValue(std::string_view key, std::optional<std::string_view> qualifier, platform::Value);

    // iCloud.
    iCloudSyncModeType iCloudSyncMode() const override;
    void setICloudSyncMode(iCloudSyncModeType) override;
    std::optional<std::string> iCloudFileName() const override { return std::string(kICloudFileName); }
    // The settings without the device-local keys, as a binary property list.
    std::optional<platform::Data> exportData() const override;
    void importFromICloud(const platform::Data&, double modificationTime, bool merge) override;
    // Imports the iCloud copy changed at `modificationTime`; false when the data is no settings.
    bool importSettingsFromICloud(const platform::Data&, double modificationTime);
    double lastModification() const override { return m_lastModification; }
    void setLastModification(double) override;
    std::optional<std::vector<std::string>> iCloudFilesToImport(const std::vector<std::string>&) override
    {
        return std::nullopt;
    }
    void importICloudFile(std::string_view, const platform::Data&) override { }

    // Generic access. A few keys live outside the dictionary ("appIcon", the task-switcher
    // modes, "standardBrowserId"); setValue routes them and runs the side effects of the keys
    // that have one.
    platform::Value valueForKey(std::string_view key) const;
    std::optional<std::string> stringForKey(std::string_view key) const;
    // The dictionary Bool reading: a Boolean, a number other than 0, or a text "1" or beginning
    // with "t" or "T"; the fallback when the key is absent.
    bool boolForKey(std::string_view key, bool fallback = false) const;
    std::optional<std::int64_t> intForKey(std::string_view key) const;
    std::optional<std::int64_t> intForQualifiedKey(std::string_view key, std::optional<std::string_view> qualifier) const;
    bool boolForQualifiedKey(std::string_view key, std::optional<std::string_view> qualifier) const;
    void setValue(platform::Value, std::string_view key, std::optional<std::string_view> qualifier = std::nullopt);
    void setBool(bool, std::string_view key);
    void setIntChoice(std::int64_t, std::string_view key);
    void setTypedValue(platform::Value, std::string_view key);
    void setDouble(double, std::string_view key);
    // Stored as whole thousandths.
    void setMilliseconds(double seconds, std::string_view key);
    void setProxyHost(std::optional<std::string_view> host);

    // Rights: true for the administrator, else the stored Bool.
    bool hasRight(std::string_view rightKey) const;
    // A feature key that also needs its right unless the user is the administrator.
    bool isGatedFeatureOn(std::string_view featureKey, std::string_view rightKey) const;

    // Display, toolbars and layout.
    bool showBookmarkDetails() const;
    int displayIDN2() const;
    int iconStyle() const;
    bool iconSize() const;
    int favoritesSize() const;
    int displayFullURL() const;
    int hasScrollbar() const;
    void setHasScrollbar(int);
    bool showFullscreenIcons() const;
    void setShowFullscreenIcons(bool);
    double fullscreenIconTransparency() const;
    int autoFullscreenMode() const;
    int browserLayout(bool large) const;
    int fullscreenLayout(bool large) const;
    bool darkMode() const;
    void setDarkMode(bool);
    bool showImages() const;
    void setShowImages(bool);
    void setBrightness(double);
    bool scrolling() const;

    // Tabs and private mode.
    bool tabType() const;
    bool pinnedTabType() const;
    TabCloserPlacementType tabCloserPlacement() const;
    int linkOpenInTabPosition() const;
    bool closeTabActivateTabPosition() const;
    int inactiveTabSchedulingPolicy() const;
    int openAtLaunch() const;
    int contentForTab() const;
    bool privateMode() const;
    void setPrivateMode(bool);
    int privateModeClearSession() const;

    // Twin panes.
    void setTwinMode(TwinBrowserMode);
    TwinBrowserMode preferredTwinMode() const;
    TwinBrowserAspectRatio twinModeRatio() const;
    bool userHasTwinOption() const;

    // Pages, links and privacy.
    bool canUseJavaScript() const;
    void setCanUseJavaScript(bool);
    bool filtersEnabled() const;
    void setFiltersEnabled(bool);
    DoNotTrackType doNotTrack() const;
    int httpReferrer() const;
    HideElementType hideElementsMode() const;
    int untrustedCertificateAction() const;
    int openLinkSameDomain() const;
    int openLinkOtherDomain() const;
    bool pageCanPrint() const;
    bool pageCanOpenApps() const;
    int pageCanOpenAppStoreLinks() const;
    bool universalLinks() const;
    static constexpr std::string_view kDefaultHomePage = "https://vureduvaraz.org/start/";
    std::string homePage() const;
    std::string translateLanguage() const;
    // The web translation service a selection is sent to ("translationServiceAddress"): its
    // address without the "/m?…" request part.
    static constexpr std::string_view kDefaultTranslationServiceAddress = "https://translate.google.com";
    std::string translationServiceAddress() const;
    bool filloutFormsAuthentication() const;

    // Downloads.
    int downloadConfirmation() const;
    int openDownloadsDestination() const;
    int downloadsSharing() const;
    bool userHasDownloadOption() const;
    std::vector<platform::Dictionary> downloadsSmartFolderRules() const;
    std::vector<platform::Dictionary> downloadFileExtensions() const;
    std::vector<platform::Dictionary> downloadMimeTypes() const;

    // Sharing, printing and captures.
    int contentForShareSheet() const;
    bool screenshotResolution() const;
    bool screenshotFormat() const;
    int screenshotFrame() const;
    int savePDFFormat() const;
    int printMargin() const;
    int printHeader() const;
    int printFooter() const;
    void setPrintSetting(std::optional<platform::Dictionary>);
    bool userHasShareOption() const;
    bool userHasMailSMSOption() const;
    bool userHasAlbumOption() const;
    std::optional<std::int64_t> defaultMediaCapturePermission(int captureType) const;

    // Services, sync and devices.
    bool handOffEnabled() const;
    int handoffOpenMode() const;
    bool iCloudEnabled() const;
    // The sync mode of one of the "iCloudSync..." keys.
    iCloudSyncModeType iCloudSyncModeForKey(std::string_view key) const;
    iCloudSyncModeType iCloudSyncBookmarks() const { return iCloudSyncModeForKey("iCloudSyncBookmarks"); }
    iCloudSyncModeType iCloudSyncReadingList() const { return iCloudSyncModeForKey("iCloudSyncReadingList"); }
    iCloudSyncModeType iCloudSyncURLRewrites() const { return iCloudSyncModeForKey("iCloudSyncURLRewrites"); }
    iCloudSyncModeType iCloudSyncQuickstarter() const { return iCloudSyncModeForKey("iCloudSyncQuickstarter"); }
    iCloudSyncModeType iCloudSyncFilters() const { return iCloudSyncModeForKey("iCloudSyncFilters"); }
    iCloudSyncModeType iCloudSyncCookieFilters() const { return iCloudSyncModeForKey("iCloudSyncCookieFilters"); }
    iCloudSyncModeType iCloudSyncSearchEngines() const { return iCloudSyncModeForKey("iCloudSyncSearchEngines"); }
    iCloudSyncModeType iCloudSyncModules() const { return iCloudSyncModeForKey("iCloudSyncModules"); }
    iCloudSyncModeType iCloudSyncSettingsScripts() const { return iCloudSyncModeForKey("iCloudSyncSettingsScripts"); }
    iCloudSyncModeType iCloudSyncSettingsDarkMode() const { return iCloudSyncModeForKey("iCloudSyncSettingsDarkMode"); }
    iCloudSyncModeType iCloudSyncSettingsTextSize() const { return iCloudSyncModeForKey("iCloudSyncSettingsTextSize"); }
    iCloudSyncModeType iCloudSyncSettingsUniversalLinks() const
    {
        return iCloudSyncModeForKey("iCloudSyncSettingsUniversalLinks");
    }
    bool webDavEnabled() const;
    bool dropboxEnabled() const;
    bool userHasPocketOption() const;
    bool userHasWebDAVOption() const;
    bool userHasDropboxOption() const;
    bool userHasWidgetsOption() const;
    bool spotlightIndex() const;
    bool favoritesInWidget() const;
    bool quickstarterInWidgets() const;
    bool pagesInWidgets() const;
    static constexpr std::array<int, 8> kExportImportPorts { 3128, 8008, 8080, 8081, 8090, 8887, 8888, 16080 };
    int exportImportPort() const;
    int proxyType() const;
    bool proxyExceptionType() const;
    std::vector<std::string> proxyExceptions() const;
    ReadingListBookmarkType readingListBookmarkType() const;
    int savedWatchBookmarksType() const;
    int watchBookmarksIndex() const;
    std::vector<platform::Dictionary> keyboardCommands() const;

    // Start page.
    bool quickstarterIconType() const;
    bool quickstarterLayout() const;
    int quickstarterIconSize() const;
    int quickstarterColorScheme() const;
    std::vector<platform::Dictionary> quickstarterSearchEngines() const;
    std::vector<platform::Dictionary> quickstarterHiddenSearchEngines() const;

    // Address field, suggestions and screens.
    static constexpr std::array<std::string_view, 6> kCompletionSources { "searchHistory", "suggestions", "quickstarter",
        "tabs", "history", "bookmarks" };
    int searchSuggestions() const;
    std::vector<std::string> completionOrder() const;
    int completionSortOrder() const;
    std::vector<std::string> additionalURLKeysList() const;
    void setAdditionalURLKeysList();
    std::optional<std::vector<std::int64_t>> tableViewScrollStack(std::string_view screen) const;

    // Gesture actions.
    struct GestureAction {
        int command;
        std::optional<std::string> parameter;
        bool operator==(const GestureAction&) const = default;
    };
    static std::string gestureKey(int fingers, GestureType);
    std::optional<GestureAction> gestureAction(int fingers, GestureType) const;
    // The companion keys ("URL", "Module", "App") the command of a gesture does not use.
    std::optional<std::vector<std::string>> gestureActionKeys(
        std::string_view key, std::optional<std::int64_t> value = std::nullopt) const;
    std::optional<std::pair<std::string, platform::Value>> firstOpenInAppGesture() const;

    // Built-in defaults, installed when the store is made.
    void installAdditionalURLKeysDefaults();
    void addDefaultGestureActions();
    platform::Array normalizedURLKeySources() const;
    // The default settings of the user's kind among the app's resources.
    std::string defaultSettingsName() const;
    static void installDefaultShortcutItems();
    static void setShortcutItems(std::optional<std::vector<int>> commands);
    static std::optional<std::vector<int>> currentShortcutItems();
    static void setAlternateIcon(std::optional<int>);
    static std::optional<int> currentAlternateIcon();
    static std::vector<std::string> alternateIconNames();
    static int taskSwitcherScreenshotPrivateMode();

    // Colours. These are kept once per colour scheme: the stored key ends in the scheme's number.
    static constexpr std::array<std::string_view, 4> kSchemeColorKeys { "toolbarColorLightMode", "tintColorLightMode",
        "toolbarColorDarkMode", "tintColorDarkMode" };
    using ColorQuadruple = std::array<platform::Color, 4>;
    std::vector<ColorQuadruple> toolbarColors() const;
    platform::Color toolbarColor(const platform::TraitCollection&) const;
    std::optional<platform::Color> color(std::string_view key, int scheme, bool useStoredScheme) const;

    // Guest profile.
    void saveAsDefaults();
    void restoreGuestDefaults();
    void resetGuestSession();

    // Settings screens.
    bool evaluateCondition(std::string_view condition) const;
    static bool hasLargeScreen();
    std::string accountStatusText(std::string_view account) const;
    std::string completionMaxEntriesText(std::string_view source) const;
    void performAction(std::string_view name, std::function<void(bool)> completion = {});
    // Whether the action can do anything on this device: the system pages of "defaultBrowser"
    // and "review" may be missing; a row of an unavailable action is not offered.
    bool isActionAvailable(std::string_view name) const;
    std::optional<std::vector<platform::Dictionary>> choiceList(std::string_view name) const;
    std::optional<std::string> clearDataItems(std::string_view key) const;
    // Stores the values of a settings file over the current ones; false when the name or the
    // data is no settings file. Device-local keys are never imported.
    bool importSettings(const platform::Data*, std::optional<std::string_view> fileName);

    // Conversion of the older generation's keys, once per installation. Does nothing for a
    // store that loaded no settings file.
    void migrateLegacyKeys(LegacySettingsHandoff&);
    // Hands the old dark-mode rules and server-trust decisions that the conversion kept to their
    // stores, where these take them now; saves when one was handed over.
    void handOverKeptLegacyStores(LegacySettingsHandoff&);
    // Whether old dark-mode rules or server-trust decisions are still kept here, as a hand-over
    // would find them.
    bool keepsLegacyStores();
    // The first of "local~" + key, the device's prefix + key ("iphone~" on a phone, "ipad~"
    // elsewhere) and key itself that holds a value; null when none does. Without
    // `includesFactoryDefault` the key itself does not count while it holds the factory default
    // that the load filled in.
    platform::Value legacyValue(std::string_view key, bool includesFactoryDefault = true) const;
    // Whether the key holds what the factory defaults gave a store whose file lacked it.
    bool holdsFactoryDefault(std::string_view key) const { return m_factoryDefaultKeys.contains(key); }
    // Puts the factory default of the key back, when the defaults have one; schedules no save.
    void restoreFactoryDefault(std::string_view key);
    // Deletes key and its three prefixed forms; schedules no save.
    void removeLegacyKey(std::string_view key);
    // The colour of an old "r,g,b,a" text; a text is removed whether or not it parses.
    std::optional<platform::Color> legacyColor(std::string_view key);
    // Stores under a storage key directly: no side effect, no save of its own.
    void storeMigratedValue(std::string_view storageKey, platform::Value);

    // The key commands built from "keyboardCommands"; a change of that setting drops them.
    using KeyCommands = std::vector<std::shared_ptr<platform::KeyCommand>>;
    const std::optional<KeyCommands>& uiKeyboardCommands() const { return m_uiKeyboardCommands; }
    void setUIKeyboardCommands(std::optional<KeyCommands>);

private:
    void save();
    void saveToICloud();
    static bool writeFile(const std::filesystem::path&, const platform::Data&);
    std::optional<std::filesystem::path> dateFileURL() const;
    std::optional<std::filesystem::path> defaultsFileURL() const;
    bool isAdmin() const;
    const platform::Value& storedValue(std::string_view key) const;
    void runSideEffect(std::string_view key, const platform::Value&, std::optional<std::string_view> qualifier,
        const std::string& previousLanguage);
    void switchPrivateMode();
    std::vector<platform::Dictionary> commandChoices(std::span<const int> commands) const;
    // Values that came from elsewhere (an import, the guest's saved defaults) may bring kept old
    // rules back: then the next launch hands them over again.
    void noteKeptLegacyStores();

    User* m_user;
    platform::Dictionary m_prefs;
    // The keys the factory defaults filled in at load, until they are written.
    std::set<std::string, std::less<>> m_factoryDefaultKeys;
    std::unique_ptr<platform::Timer> m_saveTimer;
    std::unique_ptr<platform::Timer> m_saveCloudTimer;
    std::optional<KeyCommands> m_uiKeyboardCommands;
    double m_lastModification { 1.0 };
    bool m_iCloudExportLock { false };
    bool m_hasSettingsFile { false };
    // Decided once at the start of a conversion.
    std::string m_legacyDevicePrefix { "ipad~" };
    std::string m_defaultFileName { "Settings.plist" };
    // Lets delayed work (timers, completions of other stores) notice that the store is gone.
    std::shared_ptr<Settings*> m_weakAnchor;
};

} // namespace vu
