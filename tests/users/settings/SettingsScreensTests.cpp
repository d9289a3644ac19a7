/*
 * Checks the parts of Settings that are addressed by name: conditions, status and detail texts,
 * actions, choice lists, colours and the import of a settings file. The tests set stored values
 * and the state of m_services, then pass a name and compare the answer. For actions, m_services
 * also records the calls made and holds back deletions until completePending is called, which
 * makes the order of callback and deletion visible. Unknown names are tested as well, since they
 * need a defined answer.
 */
#include "users/settings/SettingsTestSupport.h"

#include "foundation/storage/PropertyList.h"
#include "users/settings/SettingsCommands.h"

namespace vu::test {

namespace {

using namespace std::chrono_literals;
using SettingsConditions = SettingsTest;

TEST_F(SettingsConditions, AnswerByUserDeviceAndStoredValues)
{
    auto admin = makeUser(UserType::admin);
    auto custom = makeUser(UserType::custom);
    auto& adminSettings = admin->settings();
    auto& settings = custom->settings();
    // An administrator has these rights even with false stored, while a custom user with no stored
    // value is refused.
    for (auto right : { "userHasPrintOption", "userHasICloudOption", "userHasAlbumOption" }) {
        adminSettings.setValue(false, right);
        settings.setValue({}, right);
        EXPECT_TRUE(adminSettings.evaluateCondition(right)) << right;
        EXPECT_FALSE(settings.evaluateCondition(right)) << right;
    }
    // Unlike the three rights above, this one is false even for an administrator.
    EXPECT_FALSE(adminSettings.evaluateCondition("userHasFFSyncOption"));
    settings.setValue(false, "userHasSpotlightOption");
    settings.setValue(true, "userHasWidgetsOption");
    EXPECT_TRUE(settings.evaluateCondition("userHasWidgetOrSpotlightOption"));
    EXPECT_TRUE(settings.evaluateCondition("isStdUser"));
    EXPECT_FALSE(settings.evaluateCondition("userIsAdmin"));

    // A name without a rule of its own is looked up as a key. It holds unless a boolean false is
    // stored there, so no value and even the text "false" leave it true.
    EXPECT_TRUE(settings.evaluateCondition("someSwitch"));
    settings.setValue("false", "someSwitch");
    EXPECT_TRUE(settings.evaluateCondition("someSwitch"));
    settings.setValue(false, "someSwitch");
    EXPECT_FALSE(settings.evaluateCondition("someSwitch"));

    settings.setValue(true, "exportImportAuthentication");
    EXPECT_TRUE(settings.evaluateCondition("exportImportAuthentication"));
    // A connected wlan account outweighs the stored switch: the condition turns false although
    // exportImportAuthentication is still stored as true.
    m_services.connectedAccounts["wlan"] = true;
    EXPECT_FALSE(settings.evaluateCondition("exportImportAuthentication"));
    EXPECT_FALSE(settings.evaluateCondition("exportimportLoggedOut"));

    EXPECT_FALSE(settings.evaluateCondition("gesturesOpenInApp"));
    settings.setValue(static_cast<int>(ToolbarItemType::openInApp), "shakeGesture");
    EXPECT_TRUE(settings.evaluateCondition("gesturesOpenInApp"));
    settings.setValue(platform::Array { platform::Dictionary { { "type", static_cast<int>(ToolbarItemType::openInApp) } } },
        "keyboardCommands");
    EXPECT_TRUE(settings.evaluateCondition("keyboardOpenInApp"));

    EXPECT_FALSE(settings.evaluateCondition("hasTextMarker"));
    // This condition looks into one of the user's stores rather than the settings, so an item in
    // the recording store is enough to turn it true.
    m_services.recording(*custom, UserStore::textMarkers).appendItem({ { "filter", "site.example" } });
    EXPECT_TRUE(settings.evaluateCondition("hasTextMarker"));
    EXPECT_FALSE(settings.evaluateCondition("hasAutoClickButtons"));
    EXPECT_FALSE(settings.evaluateCondition("supportsFirefoxSync"));
    setSystemVersionOverride(OperatingSystemVersion { 17, 0, 0 });
    EXPECT_TRUE(settings.evaluateCondition("supportsProxy"));
    EXPECT_FALSE(settings.evaluateCondition("hasTranslations"));
}

// The side length decides for phones alone: 599 is too small and 600 is enough, while a Pad counts
// as large even at 300.
TEST_F(SettingsConditions, LargeScreenMeansAnyPadOrAWidePhone)
{
    struct Case {
        platform::UserInterfaceIdiom idiom;
        double side;
        bool large;
    };
    for (auto& [idiom, side, large] : std::initializer_list<Case> { { platform::UserInterfaceIdiom::Pad, 300, true },
             { platform::UserInterfaceIdiom::Phone, 599, false }, { platform::UserInterfaceIdiom::Phone, 600, true } }) {
        m_services.idiom = idiom;
        m_services.screenSide = side;
        EXPECT_EQ(Settings::hasLargeScreen(), large) << side;
    }
}

TEST_F(SettingsConditions, StatusTextsShowAccountsAndSuggestionSizes)
{
    auto admin = makeUser(UserType::admin);
    auto& settings = admin->settings();
    // The third argument names the completion source the limit belongs to. A limit of 0 is shown
    // as off and 20 in parentheses; clearDataItems gives the same text under the name
    // completionHistory.
    settings.setValue(0, "completionMaxEntries", "history");
    EXPECT_EQ(settings.completionMaxEntriesText("history"), "[Off]");
    settings.setValue(20, "completionMaxEntries", "history");
    EXPECT_EQ(settings.completionMaxEntriesText("history"), "(20)");
    EXPECT_EQ(settings.clearDataItems("completionHistory"), "(20)");

    // An account has to be both connected and enabled to be shown as on. Here it is connected but
    // disabled, which still reads as off.
    m_services.connectedAccounts["dropbox"] = true;
    settings.setValue(false, "dropboxEnabled");
    EXPECT_EQ(settings.accountStatusText("dropbox"), "[Off]");
    settings.setValue(true, "dropboxEnabled");
    EXPECT_EQ(settings.accountStatusText("dropbox"), "[On]");
    EXPECT_EQ(settings.accountStatusText("ffsync"), "[Off]");
}

using SettingsActions = SettingsTest;

TEST_F(SettingsActions, ClearAllPrivateDataCompletesAfterBothDeletions)
{
    auto user = makeUser(UserType::custom);
    Settings settings(*user);
    // Stays empty until the callback runs, so "not finished" can be told from "finished with
    // false".
    std::optional<bool> result;
    settings.performAction("clearAllPrivateData", [&](bool done) { result = done; });
    for (auto store : { UserStore::history, UserStore::tabsHistory, UserStore::searchHistory })
        EXPECT_EQ(m_services.recording(*user, store).cleared, 1) << static_cast<int>(store);
    EXPECT_EQ(m_services.calls, (std::vector<std::string> { "deleteWebsiteData:0" }));
    // The three stores are cleared at once, but the first website deletion is still pending, so
    // the callback must not have run.
    EXPECT_FALSE(result);
    // Completing the first deletion leads to the second, and the callback reports success once
    // both are through.
    m_services.completePending();
    EXPECT_EQ(m_services.calls.back(), "deleteWebsiteData:3");
    EXPECT_EQ(result, true);
}

TEST_F(SettingsActions, CompleteAsTheirNameSays)
{
    struct Case {
        const char* name;
        // No value means that the callback does not run, as for SetupiCloud; an unknown action
        // does run it, with false.
        std::optional<bool> result;
        const char* call;
    };
    auto user = makeUser(UserType::custom);
    Settings settings(*user);
    for (auto& [name, expected, call] : std::initializer_list<Case> { { "review", false, "openReview" },
             { "defaultBrowser", false, "openAppSettings" }, { "clearHistory", true, nullptr },
             { "clearCookies", true, "deleteWebsiteData:0" }, { "SetupiCloud", std::nullopt, nullptr },
             { "noSuchAction", false, nullptr } }) {
        // The rows share one set of services, so calls of an earlier action would otherwise show
        // up in this comparison.
        m_services.calls.clear();
        std::optional<bool> result;
        settings.performAction(name, [&](bool done) { result = done; });
        m_services.completePending();
        EXPECT_EQ(result, expected) << name;
        if (call) {
            EXPECT_EQ(m_services.calls, std::vector<std::string> { call }) << name;
        }
    }
    // Of all the rows, clearHistory alone may empty the history store, so the total is one.
    EXPECT_EQ(m_services.recording(*user, UserStore::history).cleared, 1);
}

TEST_F(SettingsActions, CommandChoiceListsDependOnTheUserKind)
{
    auto admin = makeUser(UserType::admin);
    auto kiosk = makeUser(UserType::kiosk);
    auto keyboard = admin->settings().choiceList("keyboardActions").value();
    ASSERT_EQ(keyboard.size(), 129u);
    // Command 10000 has no text of its own and gets the numbered title, while the tabs command at
    // index 23 is titled by its localised name.
    EXPECT_EQ(platform::Value(keyboard.front()), platform::Value({ { "title", "Command 10000" },
                                                     { "icons", platform::Array { "icon10000" } }, { "value", 10000 } }));
    EXPECT_EQ(platform::Value(keyboard[23])["title"], platform::Value("[Tabs]"));

    auto gestures = kiosk->settings().choiceList("gestureActions").value();
    // Compares just the head of the list, where a kiosk user finds endSession between two
    // separators.
    std::vector<std::int64_t> firstValues;
    for (std::size_t index = 0; index < 4; ++index)
        firstValues.push_back(platform::Value(gestures[index])["value"].integerValue());
    EXPECT_EQ(firstValues, (std::vector<std::int64_t> { ToolbarItemType::none, ToolbarItemType::separator,
                               ToolbarItemType::endSession, ToolbarItemType::separator }));
    EXPECT_FALSE(kiosk->settings().choiceList("nothing"));
}

TEST_F(SettingsActions, DetailTextsCountAndDescribe)
{
    auto user = makeUser(UserType::custom);
    Settings settings(*user);
    settings.setValue(true, "universalLinks");
    EXPECT_EQ(settings.clearDataItems("UniversalLinks"), "[On]");

    settings.setValue(false, "cookieFiltersEnabled");
    EXPECT_EQ(settings.clearDataItems("CookieFilters"), "[Off]");
    settings.setValue(true, "cookieFiltersEnabled");
    EXPECT_EQ(settings.clearDataItems("CookieFilters"), "(7)");
    // Cookies shows the first number and WebCaches the last one as a size in bytes: 2048 / 1024
    // gives 2 KB.
    m_services.websiteCounts = { 3, 4, 2048 };
    EXPECT_EQ(settings.clearDataItems("Cookies"), "(3)");
    EXPECT_EQ(settings.clearDataItems("WebCaches"), "(2 KB)");
    // With no stored MIME rules the 19 built-in ones count. Names joined by a comma are added up,
    // so together with the 26 extension rules the text shows 45.
    settings.setValue({}, "downloadMimeTypes");
    EXPECT_EQ(settings.clearDataItems("DownloadExtensions,DownloadFileTypes"), "(45)");
    EXPECT_FALSE(settings.clearDataItems("numberFiles"));
    EXPECT_FALSE(settings.clearDataItems("Unknown"));
}

using SettingsColors = SettingsTest;

TEST_F(SettingsColors, NamesHexCodesAndSchemeDefaults)
{
    auto user = makeUser(UserType::custom);
    Settings settings(*user);
    // No colour is stored yet, so the built-in ones of the given scheme answer: scheme 2 has a
    // tint but no toolbar colour, and scheme 0 has no tint.
    auto purple = settings.color("tintColorLightMode", 2, false);
    ASSERT_TRUE(purple);
    EXPECT_NEAR(purple->red(), 175 / 255.0, 1e-9);
    EXPECT_FALSE(settings.color("toolbarColorLightMode", 2, false));
    EXPECT_FALSE(settings.color("tintColorLightMode", 0, false));

    settings.setValue("#00ff00", "toolbarColorLightMode");
    EXPECT_EQ(settings.color("toolbarColorLightMode", 0, false), platform::Color(0, 1, 0));
    settings.setValue("red", "tintColorLightMode");
    EXPECT_EQ(settings.color("tintColorLightMode", 0, false), platform::Color::systemRed());
    // Colour names are case-sensitive: red gives the system red, Red does not.
    settings.setValue("Red", "tintColorLightMode");
    EXPECT_NE(settings.color("tintColorLightMode", 0, false), platform::Color::systemRed());

    // With scheme 1 selected, toolbarColor gives that scheme's background and not the stored
    // green, which toolbarColors still lists at its first place.
    settings.setValue(1, "colorScheme");
    EXPECT_EQ(settings.toolbarColor({}), platform::Color::systemBackground());
    EXPECT_EQ(settings.toolbarColors()[0][0], platform::Color(0, 1, 0));
    EXPECT_EQ(settings.toolbarColors()[3][2], platform::Color::label());
}

using SettingsImport = SettingsTest;

TEST_F(SettingsImport, AcceptsOnlySettingsPropertyListFiles)
{
    auto user = makeUser(UserType::custom);
    Settings settings(*user);
    auto data = toData(platform::Dictionary { { "homePage", "https://imported.example/" } });
    // The first name fails on its ending, the second on the missing word settings.
    // MySettings.PLIST below passes, so neither case nor a leading part matters. The next test
    // imports without a name, which is accepted too.
    for (auto name : { "settings.txt", "prefs.plist" })
        EXPECT_FALSE(settings.importSettings(&data, std::string_view(name))) << name;
    EXPECT_FALSE(settings.importSettings(nullptr, std::nullopt));
    // Being a readable property list is not enough; the top level has to be a dictionary.
    auto notDictionary = toData(platform::Array { 1 });
    EXPECT_FALSE(settings.importSettings(&notDictionary, std::nullopt));
    EXPECT_FALSE(settings.hasPendingSave());
    EXPECT_TRUE(settings.importSettings(&data, std::string_view("MySettings.PLIST")));
    EXPECT_EQ(settings.stringForKey("homePage"), "https://imported.example/");
}

TEST_F(SettingsImport, KeepsDeviceLocalValuesAndSavesTheImport)
{
    auto user = makeUser(UserType::custom);
    Settings settings(*user);
    settings.setValue(true, "privateMode");
    settings.setValue(1, "iCloudSyncBookmarks");
    // Lets the save caused by the two setters run before the recorded calls are cleared, so that
    // what is recorded afterwards comes from the steps below.
    m_clock.advance(2s);
    m_services.calls.clear();
    // Gives the object key commands to lose: the import brings its own keyboardCommands, after
    // which the ones set here must be gone.
    settings.setUIKeyboardCommands(Settings::KeyCommands {});
    // The first two keys differ from the values set above, so keeping the local ones is visible;
    // darkMode shows that other keys are taken over.
    auto data = toData(platform::Dictionary { { "privateMode", false }, { "iCloudSyncBookmarks", 3 },
        { "keyboardCommands", platform::Array {} }, { "darkMode", true } });
    ASSERT_TRUE(settings.importSettings(&data, std::nullopt));
    EXPECT_TRUE(settings.privateMode());
    EXPECT_EQ(settings.valueForKey("iCloudSyncBookmarks"), platform::Value(1));
    EXPECT_TRUE(settings.darkMode());
    EXPECT_FALSE(settings.uiKeyboardCommands());
    // No side effect of the single setters runs for imported values.
    EXPECT_TRUE(m_services.calls.empty());
    // The import schedules a save of its own, which runs once the clock has moved on.
    m_clock.advance(2s);
    EXPECT_EQ(PropertyList::read(*settings.fileURL()).value()["darkMode"], platform::Value(true));
}

} // namespace

} // namespace vu::test
