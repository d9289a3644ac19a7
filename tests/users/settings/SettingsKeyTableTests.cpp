/*
 * Checks what the typed accessors of Settings make of raw stored values. A table of rows drives
 * one parameterised test, which stores a value under its key and reads it back through the
 * matching accessor, so another kind of conversion or fallback costs one more row. The remaining
 * tests cover results that need several keys or depend on something outside the store, such as the
 * user's type, the system version or a gesture's command together with its parameter.
 */
#include "users/settings/SettingsTestSupport.h"

#include "users/settings/SettingsCommands.h"

#include <functional>

namespace vu::test {

namespace {

using Reader = std::function<double(const Settings&)>;

struct ReadingCase {
    // Becomes part of the test name, so it must be unique in the table and contain no spaces or
    // punctuation.
    const char* kind;
    const char* key;
    platform::Value stored;
    // Results are reduced to double so that flags, choices, enum values, fractions and list sizes
    // fit in one table; flags read as 0 or 1.
    Reader read;
    double expected;
};

double number(auto value) { return static_cast<double>(value); }

// One row per reading kind: what a stored value turns into, including the values that fall back.
const std::vector<ReadingCase>& readingCases()
{
    // The local static is built on the first call, so the rows exist when the suite below is
    // registered during static initialisation. Out-of-range choices fall back to a value
    // particular to their key: 7 gives 3 for contentForShareSheet, -1 gives 2 for displayIDN2.
    // Transparency is stored in thousandths and held between 0.1 and 1: 50 would be 0.05 and
    // becomes 0.1, 400 gives 0.4. A twinModeRatio of 1 is converted to 11, while 12 is already a
    // ratio and stays.
    static const std::vector<ReadingCase> cases {
        { "BoolTrueText", "darkMode", "Tomorrow", [](auto& s) { return number(s.darkMode()); }, 1 },
        { "BoolOneText", "darkMode", "1", [](auto& s) { return number(s.darkMode()); }, 1 },
        { "BoolOtherText", "darkMode", "yes", [](auto& s) { return number(s.darkMode()); }, 0 },
        { "BoolNumber", "darkMode", 2, [](auto& s) { return number(s.darkMode()); }, 1 },
        { "IntegerIsOne", "iconSize", 1, [](auto& s) { return number(s.iconSize()); }, 1 },
        { "IntegerIsOneNotTwo", "iconSize", 2, [](auto& s) { return number(s.iconSize()); }, 0 },
        { "IntegerNonZero", "tabType", -3, [](auto& s) { return number(s.tabType()); }, 1 },
        { "ChoiceInRange", "contentForShareSheet", 6, [](auto& s) { return number(s.contentForShareSheet()); }, 6 },
        { "ChoiceAbove", "contentForShareSheet", 7, [](auto& s) { return number(s.contentForShareSheet()); }, 3 },
        { "ChoiceNegative", "displayIDN2", -1, [](auto& s) { return number(s.displayIDN2()); }, 2 },
        { "ChoiceNotAnInteger", "contentForShareSheet", "4", [](auto& s) { return number(s.contentForShareSheet()); }, 0 },
        { "ExactListed", "httpReferrer", 2, [](auto& s) { return number(s.httpReferrer()); }, 2 },
        { "ExactUnlisted", "httpReferrer", 3, [](auto& s) { return number(s.httpReferrer()); }, 0 },
        { "ValidOutOfRange", "proxyType", 9, [](auto& s) { return number(s.proxyType()); }, 0 },
        { "WatchIndexAbove", "watchBookmarksIndex", 9, [](auto& s) { return number(s.watchBookmarksIndex()); }, 4 },
        { "WatchTypeAbove", "savedWatchBookmarksType", 9, [](auto& s) { return number(s.savedWatchBookmarksType()); }, 0 },
        { "FractionBelow", "fullscreenIconTransparency", 50, [](auto& s) { return s.fullscreenIconTransparency(); }, 0.1 },
        { "FractionInside", "fullscreenIconTransparency", 400, [](auto& s) { return s.fullscreenIconTransparency(); }, 0.4 },
        { "FractionAbove", "fullscreenIconTransparency", 5000, [](auto& s) { return s.fullscreenIconTransparency(); }, 1.0 },
        { "PortIndex", "exportImportPortIndex", 7, [](auto& s) { return number(s.exportImportPort()); }, 16080 },
        { "PortIndexOutside", "exportImportPortIndex", 8, [](auto& s) { return number(s.exportImportPort()); }, 3128 },
        { "HideElementsNeverOff", "hideElementsMode", 0, [](auto& s) { return number(rawValue(s.hideElementsMode())); }, 1 },
        { "TwinRatioPosition", "twinModeRatio", 1, [](auto& s) { return number(rawValue(s.twinModeRatio())); }, 11 },
        { "TwinRatioRaw", "twinModeRatio", 12, [](auto& s) { return number(rawValue(s.twinModeRatio())); }, 12 },
        { "TwinModeAbove", "preferredTwinMode", 5, [](auto& s) { return number(rawValue(s.preferredTwinMode())); }, 1 },
        { "SyncModeAbove", "iCloudSyncBookmarks", 5, [](auto& s) { return number(rawValue(s.iCloudSyncBookmarks())); }, 0 },
        { "ListWithBadElement", "proxyExceptions", platform::Array { "a.example", 3 },
            [](auto& s) { return number(s.proxyExceptions().size()); }, 0 },
        { "ListOfRules", "downloadMimeTypes", platform::Array { platform::Dictionary { { "value", "a/b" } } },
            [](auto& s) { return number(s.downloadMimeTypes().size()); }, 1 },
        { "RulesFallBack", "downloadFileExtensions", "none",
            [](auto& s) { return number(s.downloadFileExtensions().size()); }, 26 },
    };
    // In the list rows a single non-text element empties proxyExceptions as a whole, while a
    // downloadFileExtensions value that is no list gives the 26 built-in rules.
    return cases;
}

// Joins the shared fixture to the row parameter, so each row runs with a fixture, user and
// services of its own.
class SettingsReadingKinds : public SettingsTest, public ::testing::WithParamInterface<ReadingCase> { };

TEST_P(SettingsReadingKinds, MapStoredValuesAndFallBack)
{
    auto& param = GetParam();
    auto user = makeUser(UserType::custom);
    Settings settings(*user);
    settings.setValue(param.stored, param.key);
    EXPECT_DOUBLE_EQ(param.read(settings), param.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, SettingsReadingKinds, ::testing::ValuesIn(readingCases()),
    [](auto& info) { return std::string(info.param.kind); });

using SettingsKeyTable = SettingsTest;

// Both users get the same stored values, so a difference below comes from the user type. For the
// custom user the right overrides the setting: pageCanPrint is stored as true but reads false, and
// a stored 2 for the App Store links reads as 0.
TEST_F(SettingsKeyTable, RightsHoldForTheAdministratorWhateverIsStored)
{
    auto admin = makeUser(UserType::admin);
    auto custom = makeUser(UserType::custom);
    for (auto* user : { admin.get(), custom.get() }) {
        auto& settings = user->settings();
        // For the custom user an empty value counts as a missing right, just as a stored false
        // does.
        settings.setValue({}, "userHasTwinOption");
        settings.setValue(true, "pageCanPrint");
        settings.setValue(false, "userHasPrintOption");
        settings.setValue(2, "pageCanOpenAppStoreLinks");
        settings.setValue(false, "userHasAppStoreOption");
        settings.setValue(false, "universalLinks");
        settings.setValue(false, "userHasUniversalLinkOption");
    }
    EXPECT_TRUE(admin->settings().userHasTwinOption());
    EXPECT_FALSE(custom->settings().userHasTwinOption());
    EXPECT_TRUE(admin->settings().pageCanPrint());
    EXPECT_FALSE(custom->settings().pageCanPrint());
    EXPECT_EQ(admin->settings().pageCanOpenAppStoreLinks(), 2);
    EXPECT_EQ(custom->settings().pageCanOpenAppStoreLinks(), 0);
    // Without the right a user cannot switch universal links off.
    EXPECT_FALSE(admin->settings().universalLinks());
    EXPECT_TRUE(custom->settings().universalLinks());
}

TEST_F(SettingsKeyTable, OlderSystemsAlwaysScheduleInactiveTabs)
{
    auto user = makeUser(UserType::custom);
    Settings settings(*user);
    settings.setValue(0, "inactiveTabSchedulingPolicy");
    EXPECT_EQ(settings.inactiveTabSchedulingPolicy(), 0);
    // The version is consulted on each read, not at construction: the same object returned the
    // stored 0 before and gives 2 once the system reports 16.0.0.
    setSystemVersionOverride(OperatingSystemVersion { 16, 0, 0 });
    EXPECT_EQ(settings.inactiveTabSchedulingPolicy(), 2);
}

TEST_F(SettingsKeyTable, TextSettingsCompleteTheirValues)
{
    auto user = makeUser(UserType::custom);
    Settings settings(*user);
    settings.setValue("example.org/start", "homePage");
    EXPECT_EQ(settings.homePage(), "https://example.org/start");
    settings.setValue("", "homePage");
    EXPECT_EQ(settings.homePage(), "");
    settings.setValue({}, "homePage");
    EXPECT_EQ(settings.homePage(), Settings::kDefaultHomePage);

    // Sources absent from the stored order are appended after it. One already there is not
    // repeated, and an unknown entry such as nonsense is kept.
    settings.setValue(platform::Array { "tabs", "nonsense" }, "completionOrder");
    EXPECT_EQ(settings.completionOrder(), (std::vector<std::string> { "tabs", "nonsense", "searchHistory",
                                              "suggestions", "quickstarter", "history", "bookmarks" }));

    // Without a stored language the localised language code is returned; stored text comes back
    // unchanged.
    EXPECT_EQ(settings.translateLanguage(), "[LanguageCode]");
    settings.setValue("system", "translateLanguage");
    EXPECT_EQ(settings.translateLanguage(), "system");

    settings.setValue(true, "filloutFormsAuthentication");
    EXPECT_FALSE(settings.filloutFormsAuthentication());
    // Only a user with an authentication method is asked before filling forms.
    user->setLoginPassword("secret");
    user->setValue(static_cast<int>(AuthenticationMethod::appPassword), "protected");
    EXPECT_TRUE(settings.filloutFormsAuthentication());
}

TEST_F(SettingsKeyTable, GestureActionsReadTheirCommandAndParameter)
{
    auto user = makeUser(UserType::custom);
    Settings settings(*user);
    // Construction has filled this gesture with 10000, which yields no action.
    EXPECT_FALSE(settings.gestureAction(2, GestureType::tap));
    settings.setValue(static_cast<int>(ToolbarItemType::openWebSite), "2FingerTap");
    settings.setValue("https://site.example/", "2FingerTapURL");
    EXPECT_EQ(settings.gestureAction(2, GestureType::tap),
        (Settings::GestureAction { ToolbarItemType::openWebSite, "https://site.example/" }));
    // The address is still stored under 2FingerTapURL, but back takes no parameter, so the action
    // comes back without it.
    settings.setValue(static_cast<int>(ToolbarItemType::back), "2FingerTap");
    EXPECT_EQ(settings.gestureAction(2, GestureType::tap), (Settings::GestureAction { ToolbarItemType::back, {} }));
    // "tabs" is a command, but no gesture command.
    settings.setValue(static_cast<int>(ToolbarItemType::tabs), "2FingerTap");
    EXPECT_FALSE(settings.gestureAction(2, GestureType::tap));
    // Shaking has no finger count, so its key carries no number and 0 is passed below.
    settings.setValue(static_cast<int>(ToolbarItemType::reload), "shakeGesture");
    EXPECT_EQ(settings.gestureAction(0, GestureType::shake)->command, ToolbarItemType::reload);

    // Given a command, the list leaves out the parameter key that command uses: openInApp uses
    // 2FingerTapApp, so the other two are returned. Without a command all three are, and a key
    // that is no gesture gives no list.
    EXPECT_EQ(settings.gestureActionKeys("2FingerTap", static_cast<int>(ToolbarItemType::openInApp)),
        (std::vector<std::string> { "2FingerTapModule", "2FingerTapURL" }));
    EXPECT_EQ(settings.gestureActionKeys("2FingerTap"),
        (std::vector<std::string> { "2FingerTapModule", "2FingerTapURL", "2FingerTapApp" }));
    EXPECT_FALSE(settings.gestureActionKeys("homePage"));

    // At this point 2FingerTap holds tabs and shakeGesture holds reload, so no gesture opens an
    // app yet.
    EXPECT_FALSE(settings.firstOpenInAppGesture());
    settings.setValue(static_cast<int>(ToolbarItemType::openInApp), "4FingerSwipeDown");
    EXPECT_EQ(settings.firstOpenInAppGesture()->first, "4FingerSwipeDown");
}

TEST_F(SettingsKeyTable, AdditionalURLKeysAlwaysEndUpWithTheDeleteKeys)
{
    auto user = makeUser(UserType::custom);
    Settings settings(*user);
    settings.setValue(platform::Array { "/", "\u232B#" }, "additionalURLKeysList");
    settings.setAdditionalURLKeysList();
    EXPECT_EQ(settings.additionalURLKeysList(), (std::vector<std::string> { "/", "\u232B#", "\u232B/", "\u232B?" }));
}

// The conversion gives no case for an unknown number; falling back is left to the accessors. So 1
// is no aspect ratio here, although the twinModeRatio accessor turns a stored 1 into 11. The
// gesture and download rows test the upper edge: 5 and 3 are cases, 6 and 4 are not.
TEST(SettingsValueEnums, UnknownRawValuesGiveNoCase)
{
    EXPECT_FALSE(fromRawValue<TwinBrowserAspectRatio>(1));
    EXPECT_EQ(fromRawValue<TwinBrowserAspectRatio>(12), TwinBrowserAspectRatio::ratio12);
    EXPECT_FALSE(fromRawValue<GestureType>(6));
    EXPECT_EQ(fromRawValue<GestureType>(5), GestureType::shake);
    EXPECT_FALSE(fromRawValue<DownloadActionType>(4));
    EXPECT_EQ(fromRawValue<DownloadActionType>(3), DownloadActionType::never);
    EXPECT_FALSE(fromRawValue<HideElementType>(-1));
}

} // namespace

} // namespace vu::test
