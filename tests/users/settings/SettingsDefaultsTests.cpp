/*
 * Checks the values Settings supplies on its own: lists and gesture keys tidied or filled in at
 * construction, factory values from property lists, and the state a guest session returns to.
 * Several tests store a raw value through user->settings(), flush it, then build a second Settings
 * on the same user and look at what it made of that value. The fixture's m_services provides
 * device and region and records shortcuts and store calls, so their number and order can be
 * compared. Delayed saves run when m_clock is advanced.
 */
#include "users/settings/SettingsTestSupport.h"

#include "foundation/locale/LocalizedString.h"
#include "foundation/storage/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "users/settings/DownloadRuleDefaults.h"
#include "users/settings/SettingsCommands.h"
#include "users/settings/URLKeyDefaults.h"

namespace vu::test {

namespace {

using namespace std::chrono_literals;
using Keys = std::vector<std::string>;

// Turns a stored array into plain strings. A value that is no array gives an empty list, so the
// comparison fails instead of dereferencing a null pointer.
Keys texts(const platform::Value& value)
{
    Keys result;
    if (auto* array = value.array()) {
        for (auto& element : *array)
            result.emplace_back(element.stringValue());
    }
    return result;
}

using SettingsDefaults = SettingsTest;

TEST_F(SettingsDefaults, StoredKeyListKeepsOnlyTheLastPlaceOfEachDeleteKey)
{
    auto user = makeUser(UserType::custom);
    user->settings().setValue(platform::Array { "\u232B/", ".com", "\u232B/", "/" }, "additionalURLKeysList");
    // The list has to be saved before the second Settings is built on this user; flushing avoids
    // waiting for the delayed save.
    user->settings().flush();
    Settings settings(*user);
    EXPECT_EQ(texts(settings.valueForKey("additionalURLKeysList")), (Keys { ".com", "\u232B/", "/" }));
}

TEST_F(SettingsDefaults, DefaultKeyListDependsOnTheDeviceAndTheLocale)
{
    m_services.idiom = platform::UserInterfaceIdiom::Phone;
    // Two different regions show that both contribute: the current one gives .co.uk, then the
    // system one .us, after the generic endings and before the three delete keys.
    m_services.currentRegion = "GB";
    m_services.systemRegion = "US";
    EXPECT_EQ(defaultAdditionalURLKeys(), (Keys { "/", ":", "-", "_", ".", "?", "#", "&", ".com", ".org", ".net",
                                              ".edu", ".co.uk", ".us", "\u232B/", "\u232B#", "\u232B?" }));
    m_services.idiom = platform::UserInterfaceIdiom::Pad;
    EXPECT_EQ(defaultAdditionalURLKeys().front(), "http://");

    // The ending is the region code in lower case, with exceptions such as JP, ZA and GB that get
    // .co. in front. The case of the input does not matter, as za shows. The three-character 419
    // gives its last two characters; a single letter or no region gives no ending.
    struct Case {
        std::optional<std::string_view> region;
        std::optional<std::string> ending;
    };
    for (auto& [region, ending] : std::initializer_list<Case> { { "JP", ".co.jp" }, { "za", ".co.za" },
             { "GB", ".co.uk" }, { "DE", ".de" }, { "419", ".19" }, { "X", std::nullopt }, { std::nullopt, std::nullopt } })
        EXPECT_EQ(localeDomainEnding(region), ending) << region.value_or("none");
}

TEST_F(SettingsDefaults, KeySourcesAreNormalisedToTheFourBuiltInGroups)
{
    auto user = makeUser(UserType::custom);
    auto group = [](std::string_view item) { return platform::Dictionary { { "items", platform::Array { item } }, { "info", "x" } }; };
    // Three groups are fewer than the four built-in ones, so the stored list is dropped altogether
    // and the defaults take its place.
    user->settings().setValue(platform::Array { group("a"), group("b"), group("c") }, "additionalURLKeysSources");
    auto expected = defaultURLKeySources();
    // Normalising writes a fixed title into each of the four positions, so the expected defaults
    // get them here, and the fourth its info text as well.
    constexpr std::string_view titles[] { "URLSchemes", "URLTLD", "URLCharacters", "URLRemoveParts" };
    for (std::size_t index = 0; index < 4; ++index)
        expected[index].dictionary()->insert_or_assign("title", titles[index]);
    expected[3].dictionary()->insert_or_assign("info", "URLRemovePartsDescription");
    EXPECT_EQ(user->settings().normalizedURLKeySources(), expected);

    // With five groups the stored list is kept. The first gets its built-in title and loses its
    // stored info, the fourth gets the built-in description, and the fifth, beyond the built-in
    // positions, comes back unchanged.
    user->settings().setValue(platform::Array { group("a"), group("b"), group("c"), group("d"), group("e") },
        "additionalURLKeysSources");
    auto sources = user->settings().normalizedURLKeySources();
    ASSERT_EQ(sources.size(), 5u);
    EXPECT_EQ(sources[0]["title"], platform::Value("URLSchemes"));
    EXPECT_TRUE(sources[0]["info"].isNull());
    EXPECT_EQ(sources[3]["info"], platform::Value("URLRemovePartsDescription"));
    EXPECT_EQ(sources[4], platform::Value(group("e")));
}

TEST_F(SettingsDefaults, GestureKeysAreFilledWithoutReplacingStoredOnes)
{
    auto user = makeUser(UserType::custom);
    user->settings().setValue(static_cast<int>(ToolbarItemType::reload), "3FingerTap");
    user->settings().flush();
    Settings settings(*user);
    int filled = 0;
    for (auto& [key, value] : settings.prefs()) {
        // Parameter keys such as 2FingerTapURL contain "Finger" too, so the value is compared as
        // well: 10000 is what an unset gesture command is filled with.
        if ((key.find("Finger") != std::string::npos || key == "shakeGesture") && value == platform::Value(10000))
            ++filled;
    }
    EXPECT_EQ(filled, 15);
    EXPECT_EQ(settings.valueForKey("3FingerTap"), platform::Value(static_cast<int>(ToolbarItemType::reload)));
}

TEST_F(SettingsDefaults, QuickActionsAreInstalledOncePerInstallation)
{
    auto user = makeUser(UserType::custom);
    { Settings first(*user); }
    // The Settings that installed the four standard actions is already destroyed here, yet they
    // can still be read through the static accessor.
    EXPECT_EQ(m_services.shortcutUpdates, 1);
    EXPECT_EQ(Settings::currentShortcutItems(), (std::vector<int> { ToolbarItemType::searchButton,
                                                    ToolbarItemType::homepage, ToolbarItemType::bookmarks, ToolbarItemType::createTab }));
    EXPECT_EQ(m_services.shortcuts.front(), (ShortcutItem { "Search", "[WebSearch]", "icon3" }));
    Settings::setShortcutItems(std::vector<int> { ToolbarItemType::filters });
    { Settings second(*user); }
    // The explicit setShortcutItems call was the second update. Building another Settings added
    // none, so the chosen list is not overwritten by the standard one.
    EXPECT_EQ(m_services.shortcutUpdates, 2);
    // A command without a name of its own reads back as itself.
    EXPECT_EQ(Settings::currentShortcutItems(), std::vector<int> { ToolbarItemType::filters });
    // Passing no value removes the choice, which then reads back as no list rather than as an
    // empty one.
    Settings::setShortcutItems(std::nullopt);
    EXPECT_FALSE(Settings::currentShortcutItems());
}

// A one-element list replaces the shortcut of the previous row, so the front item belongs to the
// current command. createTab has no text of its own here and is titled "Command" followed by its
// number.
TEST_F(SettingsDefaults, AQuickActionIsTitledByItsCommandsOwnTextWhereItHasOne)
{
    using T = ToolbarItemType;
    struct Case {
        int command;
        std::string title;
    };
    for (auto& [command, title] : std::initializer_list<Case> { { T::searchButton, localizedString("WebSearch") },
             { T::tabs, localizedString("Tabs") }, { T::filters, localizedString("Filters") },
             { T::darkmode, localizedString("DarkMode") }, { T::fullscreen, localizedString("FullscreenMode") },
             { T::privateMode, localizedString("PrivateMode") }, { T::twinBrowser, localizedString("TwinMode") },
             { T::toggleJavaScript, localizedString("JavaScript") },
             { T::createTab, fmt::format("Command {}", static_cast<int>(T::createTab)) } }) {
        Settings::setShortcutItems(std::vector<int> { command });
        ASSERT_EQ(m_services.shortcuts.size(), 1u) << command;
        EXPECT_EQ(m_services.shortcuts.front().title, title) << command;
    }
}

TEST_F(SettingsDefaults, DownloadRulesHaveTheirBuiltInCounts)
{
    // Together with the 26 extension rules below this makes 45, the total that the detail text in
    // the screens tests shows.
    EXPECT_EQ(defaultDownloadMimeTypeRules().size(), 19u);
    auto extensions = defaultDownloadFileExtensionRules();
    ASSERT_EQ(extensions.size(), 26u);
    EXPECT_EQ(platform::Value(extensions[19]), platform::Value({ { "state", 3 }, { "value", "woff" } }));
}

// Every key the typed accessors and the conditions read has a factory value in each profile's
// defaults; keys whose default is computed (URL keys, gestures, download rules, key commands,
// the device name, the translation language) are installed or derived instead.
TEST(SettingsFactoryDefaults, EveryKeyTheCodeReadsHasAFactoryValue)
{
    // The names are listed by hand, so a key read by a new accessor has to be added here;
    // otherwise its missing factory value goes unnoticed.
    std::vector<std::string> keys { "showBookmarkDetails", "displayIDN2", "iconStyle", "iconSize", "favoritesSize",
        "displayFullURL", "hasScrollbar", "showFullscreenIcons", "fullscreenIconTransparency", "autoFullscreenMode",
        "browserLayoutLarge", "browserLayoutSmall", "fullscreenLayoutLarge", "fullscreenLayoutSmall", "darkMode",
        "showImages", "brightness", "scrolling", "colorScheme", "tabType", "pinnedTabType", "tabCloserPlacement",
        "linkOpenInTabPosition", "closeTabActivateTabPosition", "inactiveTabSchedulingPolicy", "openAtLaunch",
        "contentForTab", "privateMode", "privateModeClearSession", "twinMode2", "preferredTwinMode", "twinModeRatio",
        "canUseJavaScript", "filtersEnabled", "doNotTrack", "httpReferrer", "hideElementsMode",
        "untrustedCertificateAction", "openLinkSameDomain", "openLinkOtherDomain", "pageCanPrint", "pageCanOpenApps",
        "pageCanOpenAppStoreLinks", "universalLinks", "homePage", "filloutFormsAuthentication", "cookieFiltersEnabled",
        "appAuthentication", "downloadConfirmation", "openDownloadsDestination", "downloadsSharing",
        "downloadsSmartFolderRules", "contentForShareSheet", "screenshotResolution", "screenshotFormat",
        "screenshotFrame", "savePDFFormat", "printMargin", "printHeader", "printFooter", "handOffEnabled",
        "handoffOpenMode", "iCloudEnabled", "webDavEnabled", "dropboxEnabled", "spotlightIndex", "favoritesInWidget",
        "quickstarterInWidgets", "pagesInWidgets", "exportImportPortIndex", "exportImportAuthentication", "proxyType",
        "proxyExceptionType", "proxyExceptions", "readingListBookmarkType", "savedWatchBookmarksType",
        "watchBookmarksIndex", "uiLanguage", "quickstarterIconType", "quickstarterLayout", "quickstarterIconSize",
        "quickstarterColorScheme", "quickstarterSearchEngines", "quickstarterHiddenSearchEngines", "searchSuggestions",
        "completionOrder", "completionSortOrder", "iCloudSyncSettings", "iCloudSyncBookmarks", "iCloudSyncReadingList",
        "iCloudSyncURLRewrites", "iCloudSyncQuickstarter", "iCloudSyncFilters", "iCloudSyncCookieFilters",
        "iCloudSyncSearchEngines", "iCloudSyncModules", "iCloudSyncSettingsScripts", "iCloudSyncSettingsDarkMode",
        "iCloudSyncSettingsTextSize", "iCloudSyncSettingsUniversalLinks", "userHasPrintOption",
        "userHasDownloadOption", "userHasTwinOption", "userHasUniversalLinkOption", "userHasShareOption",
        "userHasAppOpenOption", "userHasWidgetsOption", "userHasAppStoreOption", "userHasHandoffOption",
        "userHasDropboxOption", "userHasWebDAVOption", "userHasPocketOption", "userHasInstapaperOption",
        "userHasExportImportOption", "userHasSpotlightOption", "userHasMailSMSOption", "userHasAlbumOption",
        "userHasICloudOption", "userHasFFSyncOption" };
    for (auto source : Settings::kCompletionSources) {
        for (auto key : { "completionMatchAddress", "completionMatchTitle", "completionMaxEntries" })
            keys.push_back(Settings::storageKey(key, source));
    }
    // Each of the three lists has to be complete on its own; a key found in one does not make up
    // for its absence in another.
    for (auto name : { "DefaultSettings", "DefaultGuestSettings", "DefaultKioskSettings" }) {
        auto defaults = PropertyList::load(name, "plist");
        // Ends the test before an unreadable list is dereferenced. Missing keys, by contrast, are
        // reported one by one, so a single run names them all.
        ASSERT_TRUE(defaults && defaults->isDictionary()) << name;
        for (auto& key : keys)
            EXPECT_FALSE((*defaults)[key].isNull()) << name << " lacks " << key;
    }
}

using SettingsGuestDefaults = SettingsTest;

// Runs the three guest operations on users of other types: the value set beforehand has to
// survive, no defaults copy may appear in the user's folder, and no service call may be recorded.
TEST_F(SettingsGuestDefaults, OtherUsersAreLeftAlone)
{
    for (auto type : { UserType::admin, UserType::custom, UserType::kiosk }) {
        auto user = makeUser(type);
        Settings settings(*user);
        settings.setValue("mine", "homePage");
        settings.saveAsDefaults();
        settings.restoreGuestDefaults();
        settings.resetGuestSession();
        EXPECT_EQ(settings.stringForKey("homePage"), "mine");
        EXPECT_FALSE(std::filesystem::exists(user->folderURL("settings.plist.defaults").value()));
    }
    EXPECT_TRUE(m_services.calls.empty());
}

TEST_F(SettingsGuestDefaults, RestoreBringsBackTheSavedCopyElseTheFactorySettings)
{
    auto guest = makeUser(UserType::guest);
    Settings settings(*guest);
    settings.setValue("https://changed.example/", "homePage");
    // Nothing has been saved as defaults yet, so this restore falls back to the factory settings.
    settings.restoreGuestDefaults();
    EXPECT_EQ(settings.stringForKey("homePage"), "https://vureduvaraz.org/start/");
    EXPECT_FALSE(settings.prefs().contains("2FingerTap"));

    settings.setValue("https://saved.example/", "homePage");
    settings.saveAsDefaults();
    settings.setValue("https://later.example/", "homePage");
    // Lets the delayed save write later.example to the file before the restore changes the value
    // in memory.
    m_clock.advance(2s);
    settings.restoreGuestDefaults();
    EXPECT_EQ(settings.stringForKey("homePage"), "https://saved.example/");
    // The restore has changed the settings in memory but not yet the file, which still holds the
    // value saved before it.
    EXPECT_EQ(PropertyList::read(*settings.fileURL()).value()["homePage"], platform::Value("https://later.example/"));
    // The stores that are no plain collection save and restore their own defaults.
    auto stores = [](std::string_view operation) {
        std::vector<std::string> calls;
        for (auto store : { UserStore::browserIds, UserStore::filters, UserStore::cookieFilters })
            calls.push_back(fmt::format("{}:{}", operation, static_cast<int>(store)));
        return calls;
    };
    // The expected record covers the whole test: first restore, save, second restore, with three
    // stores each, nine calls in all.
    auto expected = stores("restoreStoreDefaults");
    for (auto& calls : { stores("saveStoreDefaults"), stores("restoreStoreDefaults") })
        expected.insert(expected.end(), calls.begin(), calls.end());
    EXPECT_EQ(m_services.calls, expected);
}

TEST_F(SettingsGuestDefaults, ResetSessionClearsBrowsingDataBeforeRestoring)
{
    auto guest = makeUser(UserType::guest);
    Settings settings(*guest);
    settings.resetGuestSession();
    // Just the first three calls are compared, in order: website data, tabs, shared folders. What
    // the reset records after them is left open here.
    EXPECT_EQ(std::vector(m_services.calls.begin(), m_services.calls.begin() + 3),
        (std::vector<std::string> { fmt::format("deleteWebsiteData:{}", static_cast<int>(WebsiteDataDeletion::all)),
            "closeAllTabs", "releaseSharedDownloadFolders:private" }));
    for (auto store : { UserStore::history, UserStore::searchHistory, UserStore::tabsHistory, UserStore::forms })
        EXPECT_EQ(m_services.recording(*guest, store).cleared, 1) << static_cast<int>(store);
}

} // namespace

} // namespace vu::test
