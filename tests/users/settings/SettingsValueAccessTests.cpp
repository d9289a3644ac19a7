/*
 * Checks reading and writing by key where a key is more than an entry in the settings dictionary.
 * Some values live elsewhere, with the application icon, the standard defaults or the browser
 * identities; others are stored under a changed key or start work in a service. The tests write
 * through setValue(), look at the place that should have changed and read the value back. Private
 * mode goes further: its steps continue only as the fake services release their completions.
 */
#include "users/settings/SettingsTestSupport.h"

#include "foundation/locale/LocaleManager.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

namespace vu::test {

namespace {

using SettingsValueAccess = SettingsTest;

// The number becomes the icon name "AltIcon-3" and is read back from there, as the dictionary has
// no entry. The string "3" is not taken as a number: it removes the alternate icon, which reads as
// 0.
TEST_F(SettingsValueAccess, AppIconLivesWithTheApplicationNotInTheSettings)
{
    auto user = makeUser(UserType::custom);
    Settings settings(*user);
    settings.setValue(3, "appIcon");
    EXPECT_EQ(m_services.iconName, "AltIcon-3");
    EXPECT_FALSE(settings.prefs().contains("appIcon"));
    EXPECT_EQ(settings.valueForKey("appIcon"), platform::Value(3));
    settings.setValue("3", "appIcon");
    EXPECT_FALSE(m_services.iconName);
    EXPECT_EQ(settings.valueForKey("appIcon"), platform::Value(0));
}

// Before any write the normal mode reads as 0 and the private mode as 1. An unsupported 7 ends up
// as 0 in the standard defaults, while 2 is kept.
TEST_F(SettingsValueAccess, TaskSwitcherModesLiveInTheStandardDefaults)
{
    auto user = makeUser(UserType::custom);
    Settings settings(*user);
    EXPECT_EQ(settings.valueForKey("taskSwitcherScreenshotNormalMode"), platform::Value(0));
    EXPECT_EQ(settings.valueForKey("taskSwitcherScreenshotPrivateMode"), platform::Value(1));
    settings.setValue(7, "taskSwitcherScreenshotNormalMode");
    settings.setValue(2, "taskSwitcherScreenshotPrivateMode");
    auto& defaults = platform::UserDefaults::standard();
    EXPECT_EQ(defaults.objectForKey("taskSwitcherScreenshotNormalMode"), platform::Value(0));
    EXPECT_EQ(settings.valueForKey("taskSwitcherScreenshotPrivateMode"), platform::Value(2));
    EXPECT_FALSE(settings.prefs().contains("taskSwitcherScreenshotPrivateMode"));
}

// Position 2 selects "mobile" from the fake's three identifiers, and reading turns that identifier
// back into 2. Position 9 has no identifier, so the earlier choice stays.
TEST_F(SettingsValueAccess, StandardBrowserIdIsAPositionInTheIdentityList)
{
    auto user = makeUser(UserType::custom);
    Settings settings(*user);
    settings.setValue(2, "standardBrowserId");
    EXPECT_EQ(m_services.defaultIdentity, "mobile");
    EXPECT_EQ(settings.valueForKey("standardBrowserId"), platform::Value(2));
    settings.setValue(9, "standardBrowserId");
    EXPECT_EQ(m_services.defaultIdentity, "mobile");
    EXPECT_FALSE(settings.prefs().contains("standardBrowserId"));
}

// With scheme 3 chosen, a write to tintColorDarkMode lands under tintColorDarkMode3.
// stringForKey() reads exactly the key it is given, so both colours can be seen side by side.
TEST_F(SettingsValueAccess, ColourKeysFollowTheColourScheme)
{
    auto user = makeUser(UserType::custom);
    Settings settings(*user);
    settings.setValue("red", "tintColorDarkMode");
    settings.setValue(3, "colorScheme");
    settings.setValue("blue", "tintColorDarkMode");
    EXPECT_EQ(settings.stringForKey("tintColorDarkMode"), "red");
    EXPECT_EQ(settings.stringForKey("tintColorDarkMode3"), "blue");
}

// A write with the qualifier "tabs" is stored as completionMaxEntriesTabs and leaves the plain key
// null. The device name comes from the services and not from a stored value.
TEST_F(SettingsValueAccess, QualifiedKeysAreReadOnlyThroughTheirQualifier)
{
    auto user = makeUser(UserType::custom);
    Settings settings(*user);
    settings.setValue(4, "completionMaxEntries", "tabs");
    settings.setValue(true, "completionMatchTitle", "tabs");
    EXPECT_EQ(settings.intForQualifiedKey("completionMaxEntries", "tabs"), 4);
    EXPECT_EQ(settings.valueForKey("completionMaxEntriesTabs"), platform::Value(4));
    EXPECT_TRUE(settings.valueForKey("completionMaxEntries").isNull());
    EXPECT_TRUE(settings.boolForQualifiedKey("completionMatchTitle", "tabs"));
    EXPECT_EQ(settings.stringForKey("deviceName"), "Test Device");
}

// Each row must cause exactly one call and still store its value. The two spotlightIndex rows show
// that the value, and not just the key, can pick the call.
TEST_F(SettingsValueAccess, KeysWithSideEffectsCallTheirOwners)
{
    struct Case {
        const char* key;
        platform::Value value;
        std::string call;
    };
    auto user = makeUser(UserType::admin);
    Settings settings(*user);
    for (auto& [key, value, call] : std::initializer_list<Case> { { "favoritesInWidget", true, "scheduleWidgetUpdate" },
             { "pagesInWidgets", false, "scheduleWidgetUpdate" }, { "cookieAccept", 1, "markCookieFiltersChanged" },
             { "cookieFiltersEnabled", true, "markCookieFiltersChanged" },
             { "readingListService", 2, "syncReadingListWithService" }, { "spotlightIndex", true, "indexUser" },
             { "spotlightIndex", false, "clearIndex" }, { "downloadsSharing", 1, "migrateDownloadsFolder" } }) {
        // The comparison covers the whole list, so calls of the previous row have to go first.
        m_services.calls.clear();
        settings.setValue(value, key);
        EXPECT_EQ(m_services.calls, std::vector { call }) << key;
        EXPECT_EQ(settings.valueForKey(key), value) << key;
    }
    m_services.calls.clear();
    // A key without an owner to notify, as the counterpart to the rows above.
    settings.setValue(true, "darkMode");
    EXPECT_TRUE(m_services.calls.empty());
}

TEST_F(SettingsValueAccess, LanguageSettingsReachTheLocaleManager)
{
    auto user = makeUser(UserType::custom);
    Settings settings(*user);
    auto& locale = LocaleManager::shared();
    // A language that cannot be loaded puts the previous choice back.
    settings.setValue("xx", "uiLanguage");
    EXPECT_EQ(settings.stringForKey("uiLanguage"), "system");
    settings.setValue("en", "uiLanguage");
    EXPECT_EQ(settings.stringForKey("uiLanguage"), "en");
    EXPECT_EQ(locale.language(), "en");
    EXPECT_EQ(settings.translateLanguage(), "en");

    // Deleting a language removes its translated table, and leaves the one in use.
    auto languages = StorageManager::shared().languagesFolder().value();
    // The files are placeholders whose existence alone is checked. Creating them is asserted,
    // because a missing de.strings would make the deletion look successful.
    for (auto name : { "de.strings", "en.strings" })
        ASSERT_TRUE(platform::writeFileAtomically(languages / name, std::string_view("{}")));
    settings.setValue("de", "deleteLanguage");
    EXPECT_FALSE(std::filesystem::exists(languages / "de.strings"));
    settings.setValue("en", "deleteLanguage");
    EXPECT_TRUE(std::filesystem::exists(languages / "en.strings"));
}

TEST_F(SettingsValueAccess, PrivateModeBacksUpClearsRestoresAndAnnouncesWhenDone)
{
    int notifications = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(Settings::kSettingsHaveChanged), [&](auto&) { ++notifications; });
    auto user = makeUser(UserType::custom);
    auto& settings = user->settings();
    // With these three off and the next two on, search history has to be cleared while the
    // ordinary history must stay, so the counters show that the selection is respected.
    for (auto key : { "privateModeClearHistory", "privateModeClearStorage", "privateModeClearCache" })
        settings.setValue(false, key);
    settings.setValue(true, "privateModeClearCookies");
    settings.setValue(true, "privateModeClearSearchHistory");
    auto& history = m_services.recording(*user, UserStore::history);
    auto& searches = m_services.recording(*user, UserStore::searchHistory);

    // On: the histories are backed up, then the cookies, then the selected data is cleared.
    settings.setPrivateMode(true);
    // Only the backup has been requested so far. Clearing has to wait for its completion, or the
    // cookies could be gone before they were saved.
    EXPECT_EQ(m_services.calls, (std::vector<std::string> { "backupCookies" }));
    EXPECT_EQ(history.backups, 1);
    EXPECT_EQ(m_services.recording(*user, UserStore::tabsHistory).backups, 1);
    EXPECT_EQ(searches.cleared, 0);
    // Runs two completions: the one of the backup, and the one of the deletion that the first of
    // them starts.
    m_services.completePending();
    EXPECT_EQ(m_services.calls, (std::vector<std::string> { "backupCookies", "deleteWebsiteData:0" }));
    EXPECT_EQ(searches.cleared, 1);
    EXPECT_EQ(history.cleared, 0);
    // The five setValue() calls above posted nothing; the single notification comes from the
    // finished switch.
    EXPECT_EQ(notifications, 1);

    // Off: cleared once more, then the backups come back.
    m_services.calls.clear();
    // An empty value counts as off and takes the same path as setPrivateMode(false) would.
    settings.setValue({}, "privateMode");
    EXPECT_EQ(m_services.calls, (std::vector<std::string> { "deleteWebsiteData:0" }));
    EXPECT_EQ(searches.cleared, 2);
    // Restoring waits until the deletion is done, as data brought back earlier would be deleted
    // with the rest. The search history, in contrast, is already cleared at this point.
    EXPECT_EQ(history.restores, 0);
    m_services.completePending();
    EXPECT_EQ(m_services.calls, (std::vector<std::string> { "deleteWebsiteData:0", "restoreCookies" }));
    EXPECT_EQ(history.restores, 1);
    EXPECT_EQ(searches.restores, 1);
    EXPECT_EQ(notifications, 2);

    // A guest's mode is switched on without any backup or deletion being requested from the
    // services.
    auto guest = makeUser(UserType::guest);
    Settings guestSettings(*guest);
    m_services.calls.clear();
    guestSettings.setPrivateMode(true);
    EXPECT_TRUE(m_services.calls.empty());
    EXPECT_TRUE(guestSettings.privateMode());
}

TEST_F(SettingsValueAccess, KeyboardCommandsChangeDropsTheBuiltKeyCommands)
{
    auto user = makeUser(UserType::custom);
    Settings settings(*user);
    // Even an empty list counts as built, so the check below can tell it from none. Writing
    // keyboardCommands has to discard it, or the key commands would still reflect the old setting.
    settings.setUIKeyboardCommands(Settings::KeyCommands {});
    settings.setValue(platform::Array {}, "keyboardCommands");
    EXPECT_FALSE(settings.uiKeyboardCommands());
}

} // namespace

} // namespace vu::test
