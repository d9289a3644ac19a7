// The settings panels among the app's resources: every panel reachable from the six roots is
// well formed, names only what the app knows (row kinds, conditions, screens, panels and
// documents, keys, actions, texts, icons), the links form no circle, and every settable key of the
// settings reaches a row from the administrator's root.

#include "app/AppWiringTest.h"
#include "browser/window/DownloadConfirmation.h"

#include "screens/commands/editor/ListConfigurationViewController.h"
#include "ui/editors/CollectionIdentifiers.h"
#include "ui/editors/CollectionViewController.h"
#include "ui/editors/TextFieldPopupCell.h"
#include "ui/editors/PanelRows.h"
#include "platform/foundation/PropertyList.h"
#include "platform/services/TranslationService.h"
#include "ui/menus/PopupMenuController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "screens/filters/WebStorageViewController.h"
#include "screens/settings/SettingsRootViewController.h"
#include "ui/editors/SettingsRows.h"
#include "screens/settings/SettingsViewController.h"
#include "support/ui/ScreenDriver.h"
#include "support/SourcePaths.h"
#include "ui/controls/IconSelectionCell.h"
#include "ui/controls/LabelTextFieldCell.h"
#include "ui/controls/ImageRoutines.h"
#include "users/Settings.h"

#include <fmt/format.h>

#include <functional>
#include <map>
#include <set>

namespace vu::test {

namespace {

using Names = std::set<std::string, std::less<>>;

// Each name is a property list in the resources folder without its ".plist" ending, and the walks
// down the panels start here. A root may lack an entry in the string table, while a panel below it
// needs one, since its name is also the key of its title. "AdminSettings" and "UserSettingsAdmin"
// are also used by name in the test of the settable keys.
const std::vector<std::string> kRoots { "AdminSettings", "UserSettings", "UserSettingsAdmin", "GuestSettings",
    "GuestSettingsAdmin", "KioskSettings" };

// The values a row's "type" may have when the row has no "controller". A type that is not listed,
// such as 14 or 16, fails the check of the panels, so a new kind of row has to be entered here
// and, if its key has a vocabulary of its own, be given a check as well.
const std::set<std::int64_t> kPanelTypes { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 17, 18, 19, 20, 24, 101, 102, 103,
    104, 105, 106, 107, 203, 204, 205, 206, 207 };
// Row types whose "key" names one setting. The set is used twice: the check of the panels demands
// a known key from such a row, and keysReachableFrom counts that key as settable. Type 13 is
// tested beside it because it needs a second setting in "source" as well.
const std::set<std::int64_t> kSettingValueTypes { 1, 2, 3, 5, 8, 9, 10, 11, 12, 24 };
// Rows that show or change something of an account. They must name an "account", their key comes
// from kAccountKeys instead of the settings, and with an account named their "required" is looked
// up there too.
const std::set<std::int64_t> kAccountTypes { 203, 204, 205, 206, 207 };

// The screens that link rows name and the subsystems that register them when they come.
const std::map<std::string, std::string, std::less<>> kScreensToCome {
    { "DownloadManagerViewController", "the downloads interface" },
    { "iCloudAllFilesController", "the list of synced files" },
    { "DocumentViewController", "the document viewer" },
};
// The accounts that account rows name beside those the users answer today, and what brings them.
const std::map<std::string, std::string, std::less<>> kAccountsToCome {
    { "dropbox", "the Dropbox account" },
    { "pocket", "the Pocket account" },
    { "instapaper", "the Instapaper account" },
    { "importexport", "the Wi-Fi transfer" },
};

// Names that "required" may use although they are neither a right nor a setting. The lambda
// isCondition accepts a name from this set, from kRights or from the settings keys, so a condition
// that is itself a setting, such as "iCloudEnabled", needs no entry here.
const Names kConditions { "supportsPrintBackgrounds", "supportsTextSelectionMenu", "hasLargeScreen", "hasSmallScreen",
    "hasTextMarker", "iPad", "iPhone", "isStdUser", "supportsProxy", "userIsAdmin", "supportsHTTPtoHTTPS",
    "supportsFirefoxSync", "hasHiddenPageElements", "hasAutoClickButtons", "firefoxSyncLoggedIn", "firefoxSyncEnabled",
    "supportsAutoFullscreenMode", "supportsICloudAllFiles", "exportimportLoggedOut", "exportImportAuthentication",
    "hasAuthentication", "hasAuthenticationAppTimeout", "appAuthentication", "keyboardOpenInApp", "gesturesOpenInApp",
    "textSelectionAsIcons", "translations", "hasTranslations", "hasStandardUserProfiles",
    "onlyPrivateDownloadsFolderAvailable", "userHasWidgetOrSpotlightOption", "userHasExportImportOrMailSMSOption",
    "userHasDropboxOrWebDavOption", "userHasICloudOrDropboxOrWebDavOption", "userHasFFSyncOrPocketOrInstapaperOption",
    "userHasAnyExportImportOrSharingOption" };
// The rights are settings too, so keyTable adds them to its keys. They are kept apart because
// their rows are looked for in another place: below "UserSettingsAdmin", not below
// "AdminSettings".
const Names kRights { "userHasPrintOption", "userHasDownloadOption", "userHasTwinOption", "userHasUniversalLinkOption",
    "userHasShareOption", "userHasAppOpenOption", "userHasWidgetsOption", "userHasAppStoreOption", "userHasHandoffOption",
    "userHasDropboxOption", "userHasWebDAVOption", "userHasPocketOption", "userHasInstapaperOption",
    "userHasExportImportOption", "userHasFFSyncOption", "userHasSpotlightOption", "userHasMailSMSOption",
    "userHasAlbumOption", "userHasICloudOption", "userHasImportFromUserOption" };

// The keys of the settings' key table.
Names keyTable()
{
    // This list is written out by hand, so a new setting is held to having a row once its key is
    // added here. The rights and the gesture keys follow from other lists and are added below.
    Names keys { "showBookmarkDetails", "displayIDN2", "iconStyle", "iconSize", "favoritesSize", "displayFullURL",
        "hasScrollbar", "showFullscreenIcons", "fullscreenIconTransparency", "autoFullscreenMode", "browserLayoutLarge",
        "browserLayoutSmall", "fullscreenLayoutLarge", "fullscreenLayoutSmall", "topFullscreenToolbarItems",
        "bottomFullscreenToolbarItems", "darkMode", "showImages", "brightness", "scrolling", "tabType", "pinnedTabType",
        "tabCloserPlacement", "linkOpenInTabPosition", "closeTabActivateTabPosition", "inactiveTabSchedulingPolicy",
        "openAtLaunch", "contentForTab", "privateMode", "privateModeClearSession", "twinMode2", "preferredTwinMode",
        "twinModeRatio", "canUseJavaScript", "filtersEnabled", "doNotTrack", "httpReferrer", "hideElementsMode",
        "untrustedCertificateAction", "openLinkSameDomain", "openLinkOtherDomain", "pageCanPrint", "pageCanOpenApps",
        "pageCanOpenAppStoreLinks", "universalLinks", "homePage", "translateLanguage", "filloutFormsAuthentication",
        "downloadConfirmation", "openDownloadsDestination", "downloadsSharing", "downloadsSmartFolderRules",
        "downloadFileExtensions", "downloadMimeTypes", "contentForShareSheet", "screenshotResolution", "screenshotFormat",
        "screenshotFrame", "savePDFFormat", "printMargin", "printHeader", "printFooter", "printSetting",
        "defaultMediaCapturePermission-0", "defaultMediaCapturePermission-1", "defaultMediaCapturePermission-2",
        "handOffEnabled", "handoffOpenMode", "iCloudEnabled", "iCloudSyncBookmarks", "iCloudSyncReadingList",
        "iCloudSyncURLRewrites", "iCloudSyncQuickstarter", "iCloudSyncFilters", "iCloudSyncCookieFilters",
        "iCloudSyncSearchEngines", "iCloudSyncModules", "iCloudSyncSettingsScripts", "iCloudSyncSettingsDarkMode",
        "iCloudSyncSettingsTextSize", "iCloudSyncSettingsUniversalLinks", "iCloudSyncSettings", "webDavEnabled",
        "dropboxEnabled", "spotlightIndex", "favoritesInWidget", "quickstarterInWidgets", "pagesInWidgets",
        "exportImportPortIndex", "proxyType", "proxyExceptionType", "proxyExceptions", "readingListBookmarkType",
        "savedWatchBookmarksType", "watchBookmarksIndex", "keyboardCommands", "quickstarterIconType", "quickstarterLayout",
        "quickstarterIconSize", "quickstarterColorScheme", "quickstarterSearchEngines", "quickstarterHiddenSearchEngines",
        "searchSuggestions", "completionOrder", "completionSortOrder", "completionMatchAddress", "completionMatchTitle",
        "completionMaxEntries", "additionalURLKeysList", "tableViewScrollStack_", "deviceName" };
    keys.insert(kRights.begin(), kRights.end());
    for (auto gesture : { "Tap", "SwipeUp", "SwipeDown", "SwipeLeft", "SwipeRight" }) {
        // Five gestures with three finger counts give 15 keys, from "2FingerTap" to
        // "4FingerSwipeRight".
        for (int fingers : { 2, 3, 4 })
            keys.insert(fmt::format("{}Finger{}", fingers, gesture));
    }
    // Shaking has no finger count and its key does not contain "Finger", which is why the loop
    // below has to ask for it by name.
    keys.insert("shakeGesture");
    // The loop runs over a copy because it adds to the set. Walking the set itself would reach the
    // new "2FingerTapURL", which contains "Finger" too and sorts behind "2FingerTap", and would
    // then add "2FingerTapURLURL" and so on without end. With the copy, the 16 gesture keys get
    // exactly 48 companions.
    for (auto& key : Names(keys)) {
        if (key.find("Finger") != std::string::npos || key == "shakeGesture") {
            for (auto companion : { "URL", "Module", "App" })
                keys.insert(key + companion);
        }
    }
    return keys;
}

// The settings the app reads straight from the store, beside the key table and the factory values.
const Names kReadBesideTheKeyTable { "accessKeySupport", "additionalURLKeys", "additionalURLKeysSources",
    "allowOldTLSProtocol", "appIcon", "appearance", "autoClearURL", "canOpenPopups", "contextualMenuHasPreview",
    "cookieAccept", "deleteLanguage", "doNotSell", "downloadForceBackground", "favoritesShowIcon", "filloutForms",
    "hasTabsToolbarLarge", "hasTabsToolbarSmall", "iCloudSyncTabs", "idleBrightness", "lowMemoryFreeTabContent",
    "newTabForExternalURL", "openBookmarksInNewTabs", "openDelayedBackgroundTabs", "openSearchesInNewTab",
    "openTabInBackground", "openURLFromClipboard", "pinnedTabColor", "preventSleepMode", "printBackgrounds",
    "privateModeClearTabsHistory", "privateModeClearWhenSessionClosed", "privateModeClearWhenTabGroupChanged",
    "privateModeIdleTimeout", "privateTabsAuthentication", "proxyHost", "proxyPort", "readingListService",
    "requiresDeletePrompt", "sharingAlwaysDefaultMailApp", "sharingIncludesPDF", "sharingTextMail", "showFavIcon",
    "showKeyboardAttachments", "standardBrowserId", "supportDragForBrowser", "supportDragForUI",
    "textSelectionMenuUsesIcons", "translationServiceAddress", "webDavSandboxPath", "webDavServer", "colorScheme",
    "toolbarColorLightMode", "tintColorLightMode", "toolbarColorDarkMode", "tintColorDarkMode",
    // The containers of the bookmarks, their drags and backups, and the reading list's limit.
    "addQuickstarterToBookmarks", "addHistoryToBookmarks", "addReadinglistToBookmarks", "addHomepageToBookmarks",
    "supportDragForBookmarks", "keepBookmarkBackups", "readingListMaxNumberReadItems", "quickstarterShowTitle",
    "keepQuickstarterBackups",
    // The downloads.
    "downloadLiveActivity", "supportDragForDownloads", "downloadsIncludedInBackup",
    // What leaving private mode clears, and how much history is kept.
    "privateModeClearHistory", "privateModeClearSearchHistory", "privateModeClearDownloads", "privateModeClearHTTPAuth",
    "privateModeClearCookies", "privateModeClearStorage", "privateModeClearCache", "historySize", "searchHistorySize",
    // The pages and the window.
    "pageCanAutoplayVideo", "pageCanDisableTextSelection", "minFontSize", "pullToReload", "pullToSwitchTabs",
    "pullToCreateTab", "tabsToolbarShowsGroup", "tabsToolbarShowsGroupTitle", "sharingThumbnailMail", "forcedTimeout",
    "taskSwitcherScreenshotNormalMode", "taskSwitcherScreenshotPrivateMode",
    // Left to another place (below).
    "pageCanSetFocus", "swipeNavigation", "malwareWarning", "pageCanDisableZoom", "detectURLs", "detectAddresses",
    "detectCalendar", "detectPhoneNumbers", "showTextSelectionMenu", "upgradeKnownHostsToHTTPS", "statusBarIsHidden",
    "fullscreenMode", "moduleOrderByCategory", "bookmarkSortAscending", "downloadsSortOrder", "downloadsDefaultPath",
    "readerFontSize", "readerFont", "readerColor", "readerSpeed", "watchAppEnabled" };

// Settings that no row sets, and why.
const std::map<std::string, std::string, std::less<>> kLeftOut {
    { "twinMode2", "the window's arrangement, set by the twin-pane commands" },
    { "twinModeRatio", "set by the layouts of the twin-pane menu (11, 21, 12), which a popup of positions cannot store" },
    { "printSetting", "kept by the print dialog" },
    { "tableViewScrollStack_", "the scroll positions the lists keep themselves" },
    { "downloadsSmartFolderRules", "edited in the smart folders of the downloads browser" },
    { "quickstarterSearchEngines", "chosen in the search field of the start page" },
    { "quickstarterHiddenSearchEngines", "chosen in the search field of the start page" },
    { "savedWatchBookmarksType", "there is no watch app on Linux" },
    { "watchBookmarksIndex", "there is no watch app on Linux" },
    { "watchAppEnabled", "there is no watch app on Linux" },
    { "pageCanSetFocus", "a desktop shows no keyboard on the screen, and WebKitGTK has no such setting" },
    { "swipeNavigation", "WebKitGTK is not told: the touchpad's swipes go to the window's gestures" },
    { "malwareWarning", "WebKitGTK has no warning of fraudulent sites" },
    { "pageCanDisableZoom", "WebKitGTK on the desktop has no viewport scale limits to keep or ignore" },
    { "detectURLs", "WebKitGTK detects no data in pages" },
    { "detectAddresses", "WebKitGTK detects no data in pages" },
    { "detectCalendar", "WebKitGTK detects no data in pages" },
    { "detectPhoneNumbers", "WebKitGTK detects no data in pages" },
    { "showTextSelectionMenu", "WebKitGTK cannot turn the interaction with a page's text off" },
    { "upgradeKnownHostsToHTTPS", "WebKitGTK keeps no list of hosts known to use HTTPS" },
    { "statusBarIsHidden", "set by the fullscreen command" },
    { "fullscreenMode", "the window's fullscreen mode, set by its commands" },
    { "moduleOrderByCategory", "switched in the menu of the modules list" },
    { "bookmarkSortAscending", "chosen in the sort menu of the bookmarks" },
    { "downloadsSortOrder", "chosen in the sort menu of the downloads" },
    { "downloadsDefaultPath", "the folder the downloads browser showed last" },
    { "readerFontSize", "chosen on the reader's page" },
    { "readerFont", "chosen on the reader's page" },
    { "readerColor", "chosen on the reader's page" },
    { "readerSpeed", "chosen on the reader's page" },
};

// The settings keys that collection editors edit, by the identifier a link row names.
const std::map<std::string, Names, std::less<>> kCollectionKeys {
    { "KeyboardCommands", { "keyboardCommands" } },
    { "ProxyExceptions", { "proxyExceptions" } },
    { "DownloadExtensions,DownloadFileTypes", { "downloadFileExtensions", "downloadMimeTypes" } },
};

// The keys for rows of the types 101, 102, 103 and 105. They are checked against this set and not
// against the settings, so a name that is missing in the key table is no error there.
const Names kUserKeys { "enabled", "useProfileImage", "canUseBiometricAuthentication", "protected", "exitGesture", "name",
    "password", "logoutAfterLeavingApp", "appAuthenticationTimeout" };
// What a row of type 106 may name as its key.
const Names kUserActions { "logout", "addUser", "importBookmarks", "importQuickstarter" };
// Used in two ways: as the key of an account row, and as the "required" of a row that names an
// account and is an account row or of type 18. So "isLoggedIn" is accepted as a condition there
// and refused on an ordinary row.
const Names kAccountKeys { "url", "qrcode", "name", "password", "login", "logout", "isLoggedIn", "isLoggedOut",
    "isConfigured", "firefoxSyncNeedsUnlockCode", "keyInfo", "isMissingKey" };
// Names for the rows of the types 4, 6 and 7, and for the "dismissAction" that a section may
// carry.
const Names kSettingsActions { "defaultBrowser", "review", "clearTabHistory", "clearHistory", "clearSearchHistory",
    "clearCookies", "clearLocalStorages", "clearCaches", "clearAllPrivateData", "SetupiCloud" };
// The lists that a row's "menu" may ask for in place of written out "values".
const Names kChoiceLists { "modules", "languages", "translations", "gestureActions", "keyboardActions" };
// A row of type 19 combines two names: its key says what is transferred and comes from this set,
// its "source" says the place and comes from kPlaces. Each is checked alone, so any pair of a
// known kind and a known place passes.
const Names kExportKinds { "settings", "bookmarks", "readinglist", "quickstarter", "history", "searchengines", "filters",
    "cookiefilters", "urlrewrites", "customscripts", "darkmodes", "textsizes", "universallinks", "tabs" };
const Names kPlaces { "apps", "cloud", "dropbox", "webdav", "user" };

std::filesystem::path resources() { return sourceDirectory() / "resources"; }

// A file that cannot be read and a file whose top level is no array give the same empty result, so
// callers can use this as the test of whether a name is a panel at all. The name is given without
// folder or ending.
std::optional<platform::Array> readPanel(std::string_view name)
{
    auto value = platform::readPropertyListFile(resources() / (std::string(name) + ".plist"));
    if (!value || !value->array())
        return std::nullopt;
    // The array is copied out, because the value it belongs to ends with this function.
    return *value->array();
}

// A document counts only if it is there in both languages. For a name "X" that means
// en.lproj/X.html and de.lproj/X.html; the first one that is not found decides against it.
bool isDocument(std::string_view name)
{
    for (auto language : { "en", "de" }) {
        if (!std::filesystem::exists(resources() / fmt::format("{}.lproj", language) / (std::string(name) + ".html")))
            return false;
    }
    return true;
}

// A key that is absent and a key whose value is no string both give an empty result. The checks
// treat that as "not given", so an optional field holding a number by mistake passes as if it were
// left out.
std::optional<std::string> text(const platform::Value& dictionary, std::string_view key)
{
    auto* value = dictionary[key].string();
    return value ? std::optional(*value) : std::nullopt;
}

// The splitting is left to the routine from the panel rows instead of being written again here, so
// that the tests take a list of keys or icon names apart by the same rules.
std::vector<std::string> split(const std::string& text)
{
    std::vector<std::string> parts;
    appendPanelKeys(parts, text);
    return parts;
}

// Adds to the wired app two ways of reading the panels from the resource files. reachablePanels
// walks the links and gives the raw sections, and keysReachableFrom builds on it to collect the
// settings that rows can change. Neither opens a screen or keeps anything between calls.
class SettingsPanelResources : public AppWiringTest {
protected:
    // GoogleTest makes a new fixture object for each test, so this runs before each of them. The
    // list editor is the target of link rows in the panels; tests that need the other screens
    // install them themselves.
    SettingsPanelResources() { ListConfigurationViewController::registerSettingsScreen(); }

    // The settings panels below the roots, by name; a panel met twice is read once.
    std::map<std::string, platform::Array> reachablePanels(const std::vector<std::string>& roots)
    {
        // The result also serves as the memory of what has been visited. A name is looked up here
        // before its file is read, so the walk ends even if panels link back to each other; that
        // such a circle is an error is the business of SubPanelsFormATree.
        std::map<std::string, platform::Array> found;
        std::vector<std::string> pending(roots.begin(), roots.end());
        while (!pending.empty()) {
            auto name = pending.back();
            pending.pop_back();
            if (found.contains(name))
                continue;
            auto panel = readPanel(name);
            // An EXPECT and not an ASSERT, because GoogleTest's ASSERT macros return without a
            // value and this function has to return one. The unreadable panel is reported and left
            // out, and the walk goes on with the rest.
            EXPECT_TRUE(panel) << name << " is no array";
            if (!panel)
                continue;
            found.emplace(name, *panel);
            for (auto& section : *panel) {
                // A section without items counts as empty here, so the walk passes over it. The
                // check of the panels is the place that reports it.
                for (auto& item : section["items"].array() ? *section["items"].array() : platform::Array {}) {
                    // Links to other settings panels are the ones to follow. The "parameter" of
                    // another controller may name a document or a file of lists, which has a
                    // different build and must not be read as a panel.
                    if (text(item, "controller") == "SettingsViewController")
                        pending.push_back(text(item, "parameter").value_or(""));
                }
            }
        }
        return found;
    }

    // The settings keys the rows of the panels below the root set, the list editors' keys and
    // the collection editors' keys included.
    Names keysReachableFrom(const std::string& root)
    {
        Names keys;
        for (auto& [name, sections] : reachablePanels({ root })) {
            for (auto& section : sections) {
                // A section can hold a setting of its own beside those of its rows, so its
                // "orderKey" counts as settable too.
                if (auto orderKey = text(section, "orderKey"))
                    keys.insert(*orderKey);
                for (auto& item : *section["items"].array()) {
                    auto controller = text(item, "controller");
                    // The list editor's parameter names a property list of lists. A list there can
                    // have a key for itself, and its rows can have keys as well, and both kinds
                    // are collected. A file that cannot be read adds nothing here.
                    if (controller == "ListConfigurationViewController") {
                        auto lists = readPanel(text(item, "parameter").value_or(""));
                        for (auto& list : lists.value_or(platform::Array {})) {
                            if (auto key = text(list, "key"))
                                keys.insert(*key);
                            for (auto& row : list["items"].array() ? *list["items"].array() : platform::Array {}) {
                                if (auto key = text(row, "key"))
                                    keys.insert(*key);
                            }
                        }
                    }
                    // The key of a link to a collection editor is an identifier and no setting, so
                    // it is translated through kCollectionKeys. The whole string is looked up,
                    // commas included: "DownloadExtensions,DownloadFileTypes" adds
                    // "downloadFileExtensions" and "downloadMimeTypes". A row without a controller
                    // is not an editor link, even if its key happens to match.
                    if (auto edited = kCollectionKeys.find(text(item, "key").value_or("")); controller && edited != kCollectionKeys.end())
                        keys.insert(edited->second.begin(), edited->second.end());
                    // A link row is finished at this point, because what it leads to has been
                    // collected above or is a panel of its own in the walk. Its "key", if it has
                    // one, must not be taken for a setting.
                    if (controller || !item["type"].isInteger())
                        continue;
                    auto type = item["type"].integerValue();
                    // A row of type 13 sets two settings, one under "key" and one under "source".
                    // The other value types add a "source" too if they have one.
                    if (kSettingValueTypes.contains(type) || type == 13) {
                        keys.insert(text(item, "key").value_or(""));
                        if (auto source = text(item, "source"))
                            keys.insert(*source);
                    }
                    // These two types name several settings in one string under "keys" and are not
                    // among the value types, so without this branch their settings would seem to
                    // have no row.
                    if (type == 17 || type == 20) {
                        for (auto& key : split(text(item, "keys").value_or("")))
                            keys.insert(key);
                    }
                }
            }
        }
        return keys;
    }
};

// Walks each reachable panel once and compares what its sections and rows name with the lists
// above. A mismatch is mostly an EXPECT, so one run shows many of them; an ASSERT stands where the
// following lines could not work without the value.
TEST_F(SettingsPanelResources, EveryReachablePanelNamesOnlyWhatTheAppKnows)
{
    // The screens have to be registered before the rows are checked, because isScreenRegistered is
    // asked for the controller of each link row. The web storage screen is registered by a call of
    // its own.
    installSettingsScreens();
    WebStorageViewController::registerScreen();
    auto texts = platform::readPropertyListFile(resources() / "en.lproj/Localizable.strings");
    ASSERT_TRUE(texts && texts->dictionary());
    // An absent key passes, since titles, headers and footers are optional; a key that is given
    // must be in the English table. Whoever needs a field to be present has to check that
    // separately.
    auto hasText = [&](const std::optional<std::string>& key) { return !key || texts->dictionary()->contains(*key); };
    auto defaults = platform::readPropertyListFile(resources() / "DefaultSettings.plist");
    ASSERT_TRUE(defaults && defaults->dictionary());
    // The known settings come from three sources: the hand-written key table, the factory values
    // in DefaultSettings.plist, and the keys read straight from the store. A row's key is accepted
    // if one of them has it.
    auto settingsKeys = keyTable();
    for (auto& [key, value] : *defaults->dictionary())
        settingsKeys.insert(key);
    settingsKeys.insert(kReadBesideTheKeyTable.begin(), kReadBesideTheKeyTable.end());
    auto isCondition = [&](const std::string& name) {
        return kConditions.contains(name) || kRights.contains(name) || settingsKeys.contains(name);
    };
    // The rows' account names are put to this user. A name the user does not answer must be listed
    // in kAccountsToCome, otherwise the row fails.
    auto& user = addCustomUser();

    auto panels = reachablePanels(kRoots);
    // A walk that found nothing would let the loop below pass without checking anything. The lower
    // bound makes sure that the links were really followed.
    EXPECT_GE(panels.size(), 30u);
    for (auto& [name, sections] : panels) {
        SCOPED_TRACE(name);
        if (std::ranges::find(kRoots, name) == kRoots.end())
            EXPECT_TRUE(hasText(name)) << "the panel's title";
        for (auto& section : sections) {
            // This and the next line end the test instead of going on, because the loop over the
            // items below dereferences the array.
            ASSERT_TRUE(section.dictionary()) << "a section that is no dictionary";
            ASSERT_TRUE(section["items"].array()) << "a section without items";
            EXPECT_TRUE(hasText(text(section, "header")) && hasText(text(section, "footer")));
            if (auto required = text(section, "required"))
                EXPECT_TRUE(isCondition(*required)) << *required;
            if (auto action = text(section, "dismissAction"))
                EXPECT_TRUE(kSettingsActions.contains(*action)) << *action;
            for (auto& item : *section["items"].array()) {
                ASSERT_TRUE(item.dictionary());
                auto title = text(item, "title");
                EXPECT_TRUE(hasText(title) && hasText(text(item, "action"))) << title.value_or("");
                // The entries of a popup are keys of texts themselves, so a number or an
                // untranslated word among them fails. A row without "values" runs through an empty
                // array.
                for (auto& value : item["values"].array() ? *item["values"].array() : platform::Array {})
                    EXPECT_TRUE(value.string() && hasText(*value.string()));
                for (auto iconKey : { "icon", "minIcon", "maxIcon" }) {
                    // An icon entry can list several image names, and it is enough that one of
                    // them gives a picture.
                    if (auto icons = text(item, iconKey))
                        EXPECT_TRUE(firstAvailableImage(split(*icons))) << title.value_or("") << ": no image for " << *icons;
                }
                auto key = text(item, "key");
                if (auto controller = text(item, "controller")) {
                    // A link must open something: a screen that is registered now, or one of those
                    // in kScreensToCome, where the subsystem that brings it is noted.
                    EXPECT_TRUE(SettingsRows::isScreenRegistered(*controller) || kScreensToCome.contains(*controller))
                        << *controller << " opens nothing";
                    // The parameter may be the name of a property list or of a document. A
                    // document has to exist in English and German, see isDocument, so a page
                    // without its translation fails here.
                    if (auto parameter = text(item, "parameter"))
                        EXPECT_TRUE(readPanel(*parameter) || isDocument(*parameter)) << *parameter;
                    if (auto required = text(item, "required"))
                        EXPECT_TRUE(isCondition(*required)) << *required;
                    // The collection editor's title is the text of its whole key, commas and all.
                    if (controller == "CollectionViewController")
                        EXPECT_TRUE(hasText(key)) << "the title of the editor of " << key.value_or("");
                    // Link rows have no need of a "type", so they must leave the loop before the
                    // checks that demand one.
                    continue;
                }
                ASSERT_TRUE(item["type"].isInteger()) << title.value_or("");
                auto type = item["type"].integerValue();
                EXPECT_TRUE(kPanelTypes.contains(type)) << type;
                auto account = text(item, "account");
                if (auto required = text(item, "required")) {
                    // The same field has two vocabularies. A row of type 203 that names an account
                    // may require "isLoggedIn", which is looked up in kAccountKeys; on a row
                    // without an account the name goes through isCondition and would have to be a
                    // general condition, a right or a setting.
                    bool askedOfAccount = account && (kAccountTypes.contains(type) || type == 18);
                    EXPECT_TRUE(askedOfAccount ? kAccountKeys.contains(*required) : isCondition(*required)) << *required;
                }
                if (account)
                    EXPECT_TRUE(user.account(*account) || kAccountsToCome.contains(*account)) << *account;
                if (kAccountTypes.contains(type))
                    EXPECT_TRUE(account && kAccountKeys.contains(key.value_or(""))) << key.value_or("");
                if (kSettingValueTypes.contains(type) || type == 13)
                    EXPECT_TRUE(key && settingsKeys.contains(*key)) << key.value_or("no key");
                if (type == 13)
                    EXPECT_TRUE(settingsKeys.contains(text(item, "source").value_or("")));
                if (type == 17 || type == 20) {
                    for (auto& part : split(text(item, "keys").value_or("")))
                        EXPECT_TRUE(settingsKeys.contains(part)) << part;
                }
                // Of this range 104 is left out, so the check applies to 101, 102, 103 and 105.
                // Types 106 and 107 have their own vocabularies below.
                if (type >= 101 && type <= 105 && type != 104)
                    EXPECT_TRUE(kUserKeys.contains(key.value_or(""))) << key.value_or("");
                if (type == 106)
                    EXPECT_TRUE(kUserActions.contains(key.value_or(""))) << key.value_or("");
                if (type == 107)
                    EXPECT_TRUE(key == "user" || key == "guest" || key == "kiosk");
                if (type == 4 || type == 6 || type == 7)
                    EXPECT_TRUE(kSettingsActions.contains(key.value_or(""))) << key.value_or("");
                if (auto menu = text(item, "menu"))
                    EXPECT_TRUE(kChoiceLists.contains(*menu)) << *menu;
                if (type == 19) {
                    EXPECT_TRUE(kExportKinds.contains(key.value_or(""))) << key.value_or("");
                    EXPECT_TRUE(kPlaces.contains(text(item, "source").value_or(""))) << "export and import need a place";
                }
            }
        }
    }
}

// Two rows of one section never read alike: a switch and the link to the list it switches on are
// told apart by their titles. (Sections of their own may repeat a title: "Cookies" to delete them
// and "Cookies" to see them; so may two rows of which only one shows at a time, one to start a
// transfer while it is off and one to stop it while it runs.)
TEST_F(SettingsPanelResources, NoScreenShowsTwoRowsOfTheSameTitle)
{
    // Both languages are checked, because two keys with different English texts can have the same
    // German one.
    for (auto language : { "en", "de" }) {
        auto texts = platform::readPropertyListFile(resources() / fmt::format("{}.lproj/Localizable.strings", language));
        ASSERT_TRUE(texts && texts->dictionary());
        for (auto& [name, sections] : reachablePanels(kRoots)) {
            for (auto& section : sections) {
                // A new map for each section, which is what allows a title to come back in another
                // section of the same panel.
                std::map<std::string, std::string> keyOfTitle;
                for (auto& item : *section["items"].array()) {
                    auto key = text(item, "title");
                    auto* title = key ? platform::find(*texts->dictionary(), *key) : nullptr;
                    if (!title || !title->string())
                        continue;
                    auto required = text(item, "required");
                    // The condition is made part of the compared text. "Start (shown if A)" and
                    // "Start (shown if B)" are different entries, while two rows that are both
                    // "shown always" under the same words collide. The conditions are compared by
                    // name; whether two different ones can hold at the same time is not examined.
                    auto shown = fmt::format("{} (shown {})", *title->string(), required ? "if " + *required : "always");
                    // emplace keeps the first entry and tells whether the text was new. A repeated
                    // text is reported if it comes from a different key; the same key used twice
                    // in a section passes.
                    auto [seen, added] = keyOfTitle.emplace(shown, *key);
                    EXPECT_TRUE(added || seen->second == *key)
                        << language << ", " << name << ": \"" << shown << "\" for " << seen->second << " and " << *key;
                }
            }
        }
    }
}

// Goes down from each root with the current way in hand. Only the way matters: a panel linked from
// two places is visited twice and passes, but one that is its own ancestor fails with the circle
// written out, such as "A -> B -> A".
TEST_F(SettingsPanelResources, SubPanelsFormATree)
{
    // A way down that meets a panel already on it would send the search round in a circle.
    std::function<void(const std::string&, std::vector<std::string>&)> descend = [&](const std::string& name,
                                                                                    std::vector<std::string>& path) {
        // The name is tested before it is added to the path. In a lambda the ASSERT leaves just
        // this call, which stops the recursion at the circle; the callers above it go on with
        // their other rows.
        ASSERT_EQ(std::ranges::count(path, name), 0) << fmt::format("{} -> {}", fmt::join(path, " -> "), name);
        auto panel = readPanel(name);
        // An unreadable panel ends this branch without a message, because reachablePanels already
        // reports it.
        if (!panel)
            return;
        path.push_back(name);
        for (auto& section : *panel) {
            for (auto& item : *section["items"].array()) {
                if (text(item, "controller") == "SettingsViewController")
                    descend(*text(item, "parameter"), path);
            }
        }
        // Must match the push above. A panel left on the path would look like an ancestor to its
        // siblings, and a second link to it would be reported as a circle.
        path.pop_back();
    };
    for (auto& root : kRoots) {
        std::vector<std::string> path;
        descend(root, path);
    }
}

// Compares the hand-written keys with those that rows really set, in both directions: a key needs
// a row or a reason in kLeftOut, and a key with such a reason must have no row below the
// administrator's root.
TEST_F(SettingsPanelResources, EverySettableKeyIsReachableFromTheAdministratorsRoot)
{
    auto reachable = keysReachableFrom("AdminSettings");
    auto rights = keysReachableFrom("UserSettingsAdmin");
    for (auto& key : keyTable()) {
        if (kLeftOut.contains(key))
            continue;
        // Rights are what an administrator grants to another user, so their rows are expected in
        // the administrator's view of a user and are not sought below "AdminSettings".
        if (kRights.contains(key))
            EXPECT_TRUE(rights.contains(key)) << key << " is no row of the administrator's view of a user";
        else
            EXPECT_TRUE(reachable.contains(key)) << key << " is no row below the administrator's root";
    }
    // Keeps the list of exceptions true. Once a row for such a setting is added below the
    // administrator's root, its entry in kLeftOut has to go.
    for (auto& [key, why] : kLeftOut)
        EXPECT_FALSE(reachable.contains(key)) << key << " is left out (" << why << ") but has a row";
    // The kiosk's own panel is a root of its own.
    auto anywhere = reachable;
    // merge moves the keys that are still missing out of the temporary set. The keys read beside
    // the key table are held to less than the others: a row below any of the six roots is enough
    // for them.
    for (auto& root : kRoots)
        anywhere.merge(keysReachableFrom(root));
    for (auto& key : kReadBesideTheKeyTable)
        EXPECT_TRUE(kLeftOut.contains(key) || anywhere.contains(key)) << key << " is read and has no row";
}

// Goes through a real settings window in one sitting: search, a switch, a popup and a link. The
// steps build on each other, since they share the window and the administrator's settings.
TEST_F(SettingsPanelResources, ThePanelsWorkAsAPersonUsesThem)
{
    auto& admin = manager().adminUser();
    auto presenter = std::make_shared<platform::ViewController>();
    ScreenDriver driver(presenter);
    auto window = SettingsRootViewController::present(*presenter, &admin, false, std::string("scene"));
    driver.settle();
    // Gives the settings panel on top of a column, or null if the column is no navigation stack or
    // shows another kind of screen. It is asked again after a tap on a link, because the detail
    // column may then have a different panel on top.
    auto topOf = [&](SettingsRootViewController::Column column) {
        auto* stack = dynamic_cast<platform::NavigationController*>(window->viewController(column));
        return stack ? dynamic_cast<SettingsViewController*>(stack->topViewController()) : nullptr;
    };
    // Finds a row by the first text in its cell, going through the sections from the top, and
    // takes the first match. The tests therefore do not depend on row numbers, but they do depend
    // on the English titles.
    auto rowOf = [](SettingsViewController& screen, std::string_view title) -> std::optional<platform::IndexPath> {
        auto& table = screen.tableView();
        for (int section = 0; section < table.numberOfSections(); ++section) {
            for (int row = 0; row < table.numberOfRows(section); ++row) {
                if (ScreenDriver::firstText(*table.cellForRow({ section, row })) == title)
                    return platform::IndexPath { section, row };
            }
        }
        return std::nullopt;
    };
    auto* root = topOf(SettingsRootViewController::Column::Primary);
    ASSERT_TRUE(root);
    // Nothing has been tapped yet, so this shows that the window opens with the first group
    // already in its detail column.
    EXPECT_EQ(topOf(SettingsRootViewController::Column::Secondary)->title(), "General");

    // A word of a panel two levels down finds its group.
    root->searchController()->searchBar().userSetText("use the proxy");
    driver.settle();
    auto results = root->searchResultIndexPaths();
    // Exactly one hit is expected, and the line below uses its section and row as indexes into the
    // root's own sections.
    ASSERT_TRUE(results && results->size() == 1u);
    EXPECT_EQ(ScreenDriver::firstText(*root->sections()[results->front().section].cells[results->front().row]),
        "Privacy and Website Data");
    // The search is ended before the root list is used again for the tap on "Downloads".
    root->searchController()->searchBar().userCancel();
    driver.settle();

    // Flip a switch and choose a popup entry of the first group.
    auto* general = topOf(SettingsRootViewController::Column::Secondary);
    auto confirm = rowOf(*general, "Confirm deletions");
    ASSERT_TRUE(confirm);
    driver.tap(*ScreenDriver::findView<platform::Switch>(*general->tableView().cellForRow(*confirm)));
    // One tap has to leave the setting on, so the switch must have been off at the start. The
    // value is read from the administrator's settings, which shows that the tap reached the store
    // and not just the control.
    EXPECT_TRUE(admin.settings().boolForKey("requiresDeletePrompt"));
    auto launch = rowOf(*general, "At launch open");
    ASSERT_TRUE(launch);
    general->tableView().userTapRow(*launch);
    driver.settle();
    auto* menu = dynamic_cast<PopupMenuController*>(driver.window().topmostPresentedViewController());
    ASSERT_TRUE(menu);
    // Rows count from 0, so this is the fourth entry, and choosing it is expected to store 3.
    menu->tableView().userTapRow({ 0, 3 });
    driver.settle();
    EXPECT_EQ(admin.settings().openAtLaunch(), 3);

    // A link of the root list puts its group into the detail column.
    root->tableView().userTapRow(*rowOf(*root, "Downloads"));
    driver.settle();
    EXPECT_EQ(topOf(SettingsRootViewController::Column::Secondary)->panelId(), "DownloadSettings");
}

// Tapping an item of a list that can be edited opens the list's item editor, a panel of rows,
// not an empty screen.
TEST_F(SettingsPanelResources, EveryEditableListOpensItsItemsInAnEditorPanel)
{
    auto& admin = manager().adminUser();
    // Counts the lists that passed the filters below, so that the test cannot succeed by skipping
    // all of them.
    int lists = 0;
    for (auto& [name, sections] : reachablePanels(kRoots)) {
        for (auto& section : sections) {
            for (auto& item : *section["items"].array()) {
                // Rows that name a "defaultPanel" are left out of this test, as are links to other
                // kinds of screens.
                if (text(item, "controller") != "CollectionViewController" || text(item, "defaultPanel"))
                    continue;
                auto key = text(item, "key").value_or("");
                auto resolved = CollectionIdentifiers::resolve(&admin, key);
                // An identifier that resolves to several storages is skipped, and so is a list
                // that does not allow editing. What remains is one editable collection, for which
                // the row must name a readable "editPanel".
                if (resolved.storages.size() != 1 || !resolved.storages.front().collection->allowsEditing())
                    continue;
                ++lists;
                auto panel = text(item, "editPanel");
                EXPECT_TRUE(panel && readPanel(*panel)) << name << ": the items of " << key << " open no editor";
            }
        }
    }
    EXPECT_GT(lists, 5);
}

// The file types screen lists both kinds of rule, each under its own header: the decisions by
// file extension and those by MIME type, each row its pattern and its action.
TEST_F(SettingsPanelResources, TheFileTypesScreenShowsTheExtensionAndTheMIMETypeRules)
{
    // Needed before the tap below, since the "File Types" row is a link and its screen has to be
    // registered to open.
    installSettingsScreens();
    auto& admin = manager().adminUser();
    auto panel = std::make_shared<SettingsViewController>(
        &admin, std::nullopt, std::string("DownloadSettings"), std::nullopt, false, nullptr);
    // The panel is put into a navigation controller so that a tapped link has a stack to open its
    // screen on; currentScreen is then the editor.
    ScreenDriver driver(std::make_shared<platform::NavigationController>(panel));
    driver.tapRow("File Types");
    auto* editor = dynamic_cast<CollectionViewController*>(&driver.currentScreen());
    ASSERT_TRUE(editor);
    EXPECT_EQ(driver.title(), "File Types");
    EXPECT_EQ(driver.sectionHeaders(), (std::vector<std::string> { "File Extensions", "MIME Types" }));
    ASSERT_EQ(editor->sections().size(), 2u);

    // Gives the pattern and the action of a rule. A row beyond the end or a cell of another kind
    // gives two empty strings, so the comparison fails with a readable message instead of the test
    // breaking off on a null cell.
    auto rule = [&](int section, int row) -> std::pair<std::string, std::string> {
        auto& cells = editor->sections().at(section).cells;
        auto* cell = row < static_cast<int>(cells.size()) ? dynamic_cast<TextFieldPopupCell*>(cells[row].get()) : nullptr;
        if (!cell)
            return {};
        return { cell->textField()->text(), cell->detailLabel()->text().value_or("") };
    };
    // What is expected of one section: how many rules it has and which stand first and last.
    // Together they notice a lost or added rule and a changed order at either end without listing
    // all of them.
    struct Case {
        int section;
        std::size_t rows;
        std::pair<std::string, std::string> first;
        std::pair<std::string, std::string> last;
    };
    for (auto [section, rows, first, last] : {
             Case { 0, 26, { "kml", "When Declared a Download" }, { "enc", "Never Download" } },
             Case { 1, 19, { "application/vnd.google-earth.kml+xml", "When Declared a Download" },
                 { "application/gpx*", "Always Download" } },
         }) {
        SCOPED_TRACE(section);
        EXPECT_EQ(editor->sections().at(section).cells.size(), rows);
        EXPECT_EQ(rule(section, 0), first);
        // The last row has the index one below the count, 25 of 26 for the extensions and 18 of 19
        // for the MIME types.
        EXPECT_EQ(rule(section, static_cast<int>(rows) - 1), last);
    }
    // The pattern stands where the titles of the settings rows stand, and the action's text ends
    // at the row's trailing edge; a long pattern stays whole and the action gives way.
    auto laidOut = [&](int section, int row) -> TextFieldPopupCell& {
        auto& cell = dynamic_cast<TextFieldPopupCell&>(*editor->sections().at(section).cells.at(row));
        // A fixed size makes the positions independent of the window, and the layout has to be run
        // before a frame is read. 418 by 44 is also what the test of the title column uses.
        cell.setFrame({ {}, { 418, 44 } });
        cell.layoutIfNeeded();
        return cell;
    };
    auto& first = laidOut(0, 0);
    auto* field = first.textField();
    // The field's frame is measured inside the content view, so the content view's own offset is
    // added to get the position in the row. The 16 is the column that
    // TitlesWithoutAnIconStandInOneColumn demands of the settings rows.
    EXPECT_EQ(first.contentView().frame().minX() + field->frame().minX(), 16);
    auto* action = first.detailLabel();
    EXPECT_EQ(action->frame().maxX(), first.contentView().layoutMarginsGuide().layoutFrame().maxX());
    EXPECT_EQ(action->textAlignment(), platform::TextAlignment::Right) << "the action's text follows the pattern";

    auto& longest = laidOut(1, 0);
    EXPECT_EQ(longest.textField()->text(), "application/vnd.google-earth.kml+xml");
    // A field at least as wide as its own text needs is not cut off, which leaves the action's
    // label to give up the space.
    EXPECT_GE(longest.textField()->frame().width(), longest.textField()->intrinsicContentSize().width);
}

// A row's title stands in the same column whatever kind of row it is (a switch, a popup, a link
// without an icon, a row with a Delete button); only an icon before it moves it further in.
TEST_F(SettingsPanelResources, TitlesWithoutAnIconStandInOneColumn)
{
    installSettingsScreens();
    auto& admin = manager().adminUser();
    constexpr double kTitleColumn = 16; // where the standard cell puts its own title
    for (std::string panelId :
        { "GeneralSettings", "FilterSettings", "SiteRulesSettings", "AppearanceSettings", "ExportImportWLANSettings" }) {
        auto panel = std::make_shared<SettingsViewController>(&admin, std::nullopt, panelId, std::nullopt, false, nullptr);
        ScreenDriver driver(std::make_shared<platform::NavigationController>(panel));
        int checked = 0;
        for (auto& section : panel->sections()) {
            for (auto& cell : section.cells) {
                auto* title = cell->label();
                // Cells without a label or with an empty title have no position to compare.
                if (!title || title->text().value_or("").empty())
                    continue;
                cell->setFrame({ {}, { 418, 44 } });
                cell->layoutIfNeeded();
                double x = cell->contentView().frame().minX() + title->frame().minX();
                // A title beyond 24 (16 and 8) is taken to stand after an icon and is skipped. A
                // smaller shift is not excused: a title at 20 stays in the test and fails the
                // comparison with 16.
                if (x > kTitleColumn + 8) // after an icon
                    continue;
                EXPECT_EQ(x, kTitleColumn) << panelId << ": " << *title->text();
                ++checked;
            }
        }
        // At least three titles per panel must have been compared, otherwise a panel whose titles
        // had all moved past the limit would pass.
        EXPECT_GT(checked, 2) << panelId;
    }
}

// The app icon row shows the icon in use; its picture ships among the app's images.
TEST_F(SettingsPanelResources, TheAppIconRowShowsThePictureOfTheIcon)
{
    auto& admin = manager().adminUser();
    auto panel = std::make_shared<SettingsViewController>(
        &admin, std::nullopt, std::string("AppearanceSettings"), std::nullopt, false, nullptr);
    ScreenDriver driver(std::make_shared<platform::NavigationController>(panel));
    IconSelectionCell* iconRow = nullptr;
    for (auto& section : panel->sections()) {
        for (auto& cell : section.cells) {
            // The first icon row found is kept; the later cells are still walked but no longer
            // looked at.
            if (!iconRow)
                iconRow = dynamic_cast<IconSelectionCell*>(cell.get());
        }
    }
    ASSERT_TRUE(iconRow);
    ASSERT_TRUE(iconRow->iconView()->image());
    EXPECT_GT(iconRow->iconView()->image()->size().width, 0);
    // The row shows just the icon in use, so the pictures of the others are looked up by name
    // here.
    for (auto& name : Settings::alternateIconNames())
        EXPECT_TRUE(platform::Image::named(name)) << name;
}

// A text field with nothing stored shows no border and no text: without a placeholder the row
// looked like a title with nothing to set beside it.
TEST_F(SettingsPanelResources, EmptySecretAndNameFieldsSayTheyAreNotSet)
{
    installSettingsScreens();
    auto& admin = manager().adminUser();
    struct Case {
        std::string panelId;
        std::string title;
    };
    for (auto& [panelId, title] : { Case { "ProfileSettings", "App password" },
             Case { "ExportImportWLANSettings", "User name" }, Case { "ExportImportWLANSettings", "Password" } }) {
        SCOPED_TRACE(panelId + ": " + title);
        auto panel = std::make_shared<SettingsViewController>(&admin, std::nullopt, panelId, std::nullopt, false, nullptr);
        ScreenDriver driver(std::make_shared<platform::NavigationController>(panel));
        LabelTextFieldCell* row = nullptr;
        for (auto& section : panel->sections()) {
            for (auto& cell : section.cells) {
                auto* field = dynamic_cast<LabelTextFieldCell*>(cell.get());
                // The row is found by its label, because the Wi-Fi panel has two fields of this
                // kind, "User name" and "Password".
                if (field && field->label()->text() == title)
                    row = field;
            }
        }
        ASSERT_TRUE(row);
        // The text itself must stay empty. "Not set" may appear as the placeholder alone,
        // otherwise it would stand in the field as if it were the stored value.
        EXPECT_EQ(row->textField()->text(), "");
        EXPECT_EQ(row->textField()->placeholder(), "Not set");
    }
}

// A translator that can put the interface into Dutch.
class DutchTranslator final : public platform::TranslationService {
public:
    std::vector<platform::TranslationLanguage> supportedLanguages() override { return { { "nl", std::nullopt } }; }
    platform::LanguageAvailabilityStatus status(std::string_view, std::string_view) override
    {
        // The answer is the same for any pair of languages, so the interface language can never be
        // the reason why Dutch is not offered.
        return platform::LanguageAvailabilityStatus::installed;
    }
    std::unique_ptr<platform::TranslationSession> makeSession(platform::TranslationSession::Configuration) override
    {
        // There is no session, so this translator can be offered but cannot translate anything.
        // That is enough for a test that looks at which rows and notes are shown.
        return nullptr;
    }
};

// The note that other languages are translated on the device shows only where a translator
// answers; the row that deletes translated languages only where there is one to delete, for every
// kind of user (an empty menu would help nobody).
TEST_F(SettingsPanelResources, TheInterfaceTranslationRowsShowOnlyWhereTheyHaveSomethingToDo)
{
    auto& ann = addCustomUser();
    // Builds a new panel for each call, so that its rows are made from the state the current case
    // has set up. It gives the texts of the visible rows and the footer of the first section,
    // where an absent footer becomes an empty string.
    auto shownPanel = [](User& user) {
        auto panel = std::make_shared<SettingsViewController>(
            &user, std::nullopt, std::string("GeneralSettings"), std::nullopt, false, nullptr);
        ScreenDriver driver(std::make_shared<platform::NavigationController>(panel));
        return std::pair { driver.visibleRowTexts(), panel->sections().front().footer.value_or("") };
    };
    // The order counts: the translator is put in place first, and the locale manager is then made
    // anew, so that it starts with this translator and with the tables now in the languages
    // folder. A null pointer stands for a machine without a translator.
    auto startLanguages = [](std::shared_ptr<platform::TranslationService> translator) {
        platform::TranslationService::setShared(std::move(translator));
        LocaleManager::resetShared(std::make_unique<LocaleManager>(platform::Bundle::main(), std::vector<std::string> { "en" }));
        settle();
    };
    struct Case {
        const char* name;
        bool hasTranslator;
        bool hasDutchTable;
    };
    // The cases add one thing at a time. The translator alone must bring the note but no row for
    // deleting, and the row must come with the Dutch table.
    for (const auto& test : { Case { "no translator", false, false }, Case { "nothing translated yet", true, false },
             Case { "Dutch translated", true, true } }) {
        SCOPED_TRACE(test.name);
        auto dutch = StorageManager::shared().languagesFolder().value() / "nl.strings";
        // The table has to be written before startLanguages is called, as the locale manager made
        // there is the one the panels ask.
        if (test.hasDutchTable)
            ASSERT_TRUE(platform::writePropertyListFile(dutch, platform::Dictionary { { "Language", "Taal" } }));
        // The app installs the desktop's translator where one is installed: this machine's is set aside.
        startLanguages(test.hasTranslator ? std::make_shared<DutchTranslator>() : nullptr);
        for (User* user : std::initializer_list<User*> { &manager().adminUser(), &ann, &manager().guestUser() }) {
            SCOPED_TRACE(user->id());
            auto [rows, footer] = shownPanel(*user);
            EXPECT_TRUE(std::ranges::find(rows, "Language") != rows.end()) << "the shipped languages stay";
            // The row must be there exactly when the table is, so the comparison fails both for a
            // missing row and for one that shows without need.
            EXPECT_EQ(std::ranges::find(rows, "Translated languages") != rows.end(), test.hasDutchTable);
            EXPECT_EQ(footer, test.hasTranslator ? "Languages without a translation of their own are translated on this device." : "");
        }
        // Removes the table so that it does not outlive its case. In the cases that wrote none
        // this does nothing, since removing an absent file is no error for the standard library.
        std::filesystem::remove(dutch);
    }
    // The translator and the locale manager are shared by the whole process, so the Dutch
    // translator must not stay behind for the tests that follow.
    startLanguages(nullptr);
}

// The detail column of a settings window shows the root's first panel under that panel's title, in
// the language the interface has just been switched to too; a loaded language announces the switch
// twice (for everyone, then for the user who chose it).
TEST_F(SettingsPanelResources, TheDetailColumnKeepsItsPanelsTitleAcrossALanguageSwitch)
{
    auto& admin = manager().adminUser();
    // No panel is named here, unlike in the other tests, so the screen has to choose the root's
    // first panel itself and still take its title from that panel.
    auto detail = std::make_shared<SettingsViewController>(&admin, std::string("scene"), std::nullopt, std::nullopt, false, nullptr);
    ScreenDriver driver(std::make_shared<platform::NavigationController>(detail));
    EXPECT_EQ(detail->title(), "General");
    for (auto [language, title] : { std::pair { "de", "Allgemein" }, std::pair { "system", "General" } }) {
        // The value comes first and the key second. "system" in the second round leads back to
        // English, so the title is checked on the way into a language and on the way out.
        admin.settings().setValue(language, "uiLanguage");
        // This is the announcement for one user, marked with the administrator's id. The title is
        // read after the driver has settled, when both announcements have been handled.
        platform::NotificationCenter::defaultCenter().post(LocaleManager::kLocaleHasChanged, admin.id());
        driver.settle();
        EXPECT_EQ(detail->title(), title);
    }
}

// The panel is opened by its name without the settings window or the link that normally leads to
// it, so it must find its title and its rows without help from a parent.
TEST_F(SettingsPanelResources, TheWiFiTransferPanelOpensOnItsOwn)
{
    auto& admin = manager().adminUser();
    auto panel = std::make_shared<SettingsViewController>(
        &admin, std::nullopt, std::string("ExportImportWLANSettings"), std::nullopt, false, nullptr);
    ScreenDriver driver(std::make_shared<platform::NavigationController>(panel));
    EXPECT_EQ(panel->title(), "Wi-Fi Transfer");
    EXPECT_FALSE(panel->sections().empty());
}


// Each entry of "Before a download" says what the download then does: the window asks only at 1,
// and 2 starts at once with the start announced (the tab's download tests hold the announcement).
TEST_F(SettingsPanelResources, TheDownloadPromptEntriesSayWhatEachDoes)
{
    auto& admin = manager().adminUser();
    auto presenter = std::make_shared<platform::ViewController>();
    ScreenDriver driver(presenter);
    auto window = SettingsRootViewController::present(*presenter, &admin, false, std::string("scene"));
    driver.settle();
    auto topOf = [&](SettingsRootViewController::Column column) {
        auto* stack = dynamic_cast<platform::NavigationController*>(window->viewController(column));
        return stack ? dynamic_cast<SettingsViewController*>(stack->topViewController()) : nullptr;
    };
    // Takes a table and not a settings screen, because it is used for the panel and for the popup
    // menu alike.
    auto rowOf = [](platform::TableView& table, std::string_view title) -> std::optional<platform::IndexPath> {
        for (int section = 0; section < table.numberOfSections(); ++section) {
            for (int row = 0; row < table.numberOfRows(section); ++row) {
                if (ScreenDriver::firstText(*table.cellForRow({ section, row })) == title)
                    return platform::IndexPath { section, row };
            }
        }
        return std::nullopt;
    };
    auto* root = topOf(SettingsRootViewController::Column::Primary);
    ASSERT_TRUE(root);
    root->tableView().userTapRow(*rowOf(root->tableView(), "Downloads"));
    driver.settle();
    auto* downloads = topOf(SettingsRootViewController::Column::Secondary);
    ASSERT_TRUE(downloads && downloads->panelId() == "DownloadSettings");

    // Ties three things together that could drift apart: the stored value, the words of the menu
    // entry and the prompt that follows. The values 0 and 2 share the prompt none, so the stored
    // value is what tells them apart.
    struct Case {
        int value;
        std::string title;
        DownloadPrompt prompt;
    };
    const std::vector<Case> cases {
        { 0, "Start at once", DownloadPrompt::none },
        { 1, "Ask", DownloadPrompt::confirm },
        { 2, "Start at once and notify", DownloadPrompt::none },
    };
    for (auto& test : cases) {
        // The row is looked up again in each round, since the table may have been built anew after
        // the previous choice.
        auto row = rowOf(downloads->tableView(), "Before a download");
        ASSERT_TRUE(row);
        downloads->tableView().userTapRow(*row);
        driver.settle();
        auto* menu = dynamic_cast<PopupMenuController*>(driver.window().topmostPresentedViewController());
        ASSERT_TRUE(menu);
        // The entry is found by its words and not by its position. If two titles changed places in
        // the panel, the stored value below would no longer fit and the test would fail.
        auto entry = rowOf(menu->tableView(), test.title);
        ASSERT_TRUE(entry) << test.title << " is no entry";
        menu->tableView().userTapRow(*entry);
        driver.settle();
        EXPECT_EQ(admin.settings().downloadConfirmation(), test.value) << test.title;
        EXPECT_EQ(downloadPrompt(std::nullopt, false, admin.settings().downloadConfirmation()), test.prompt)
            << test.title;
    }
}

} // namespace

} // namespace vu::test
