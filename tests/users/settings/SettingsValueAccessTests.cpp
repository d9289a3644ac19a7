#include "users/settings/SettingsTestSupport.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

namespace vu::test {

namespace {

using SettingsValueAccess = SettingsTest;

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
             { "spotlightIndex", false, "clearIndex" }, { "downloadsSharing", 1, "migrateDownloadsFolder" },
             { "deleteLanguage", "de", "deleteLanguage:de" } }) {
        m_services.calls.clear();
        settings.setValue(value, key);
        EXPECT_EQ(m_services.calls, std::vector { call }) << key;
        EXPECT_EQ(settings.valueForKey(key), value) << key;
    }
    m_services.calls.clear();
    settings.setValue(true, "darkMode");
    EXPECT_TRUE(m_services.calls.empty());
}

TEST_F(SettingsValueAccess, FailedLanguageSwitchPutsThePreviousLanguageBack)
{
    auto user = makeUser(UserType::custom);
    Settings settings(*user);
    settings.setValue({}, "uiLanguage");
    m_services.pendingLanguageSwitches.clear();
    settings.setValue("xx", "uiLanguage");
    EXPECT_EQ(m_services.calls.back(), "setLanguage:xx");
    m_services.pendingLanguageSwitches.back()(false);
    EXPECT_EQ(settings.stringForKey("uiLanguage"), "system");
    EXPECT_EQ(m_services.calls.back(), "setLanguage:xx");

    settings.setValue("de", "uiLanguage");
    m_services.pendingLanguageSwitches.back()(true);
    EXPECT_EQ(settings.stringForKey("uiLanguage"), "de");
}

TEST_F(SettingsValueAccess, PrivateModeSwitchesAndAnnouncesTheChangeWhenDone)
{
    int notifications = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(Settings::kSettingsHaveChanged), [&](auto&) { ++notifications; });
    auto user = makeUser(UserType::custom);
    Settings settings(*user);
    settings.setPrivateMode(true);
    settings.setValue({}, "privateMode");
    EXPECT_EQ(m_services.calls, (std::vector<std::string> { "privateModeOn", "privateModeOff" }));
    EXPECT_EQ(notifications, 0);
    m_services.completePending();
    EXPECT_EQ(notifications, 2);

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
    settings.setUIKeyboardCommands(Settings::KeyCommands {});
    settings.setValue(platform::Array {}, "keyboardCommands");
    EXPECT_FALSE(settings.uiKeyboardCommands());
}

} // namespace

} // namespace vu::test
