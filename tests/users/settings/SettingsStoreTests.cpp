/*
 * Drives a Settings object through changes and checks what reaches the settings file, the separate
 * date file and the iCloud writer. A change schedules a save, which runs once a test has moved the
 * manual clock far enough, so files are read from disk after an advance. The modification time is
 * checked on its own, because device-local changes, iCloud imports and failed writes each treat it
 * differently from an ordinary change.
 */
#include "users/settings/SettingsTestSupport.h"

#include "foundation/storage/PropertyList.h"
#include "platform/foundation/NotificationCenter.h"

namespace vu::test {

namespace {

using namespace std::chrono_literals;

// A read that yields nothing and a root that is no dictionary both give an empty dictionary, so a
// test fails in its comparison of a key and not on a dereference.
platform::Dictionary readDictionaryFile(const std::filesystem::path& file)
{
    auto value = PropertyList::read(file);
    return value && value->isDictionary() ? *value->dictionary() : platform::Dictionary {};
}

// An empty optional is unequal to every number, so comparing the result with EXPECT_EQ also fails
// when no date could be read, while EXPECT_NE passes in that case.
std::optional<double> readDateFile(const User& user)
{
    auto value = PropertyList::read(user.folderURL("settings.plist.date").value());
    if (!value || !value->isReal())
        return std::nullopt;
    return value->realValue();
}

platform::Dictionary parseDictionary(const platform::Data& data)
{
    auto value = platform::parsePropertyList(data);
    return value && value->isDictionary() ? *value->dictionary() : platform::Dictionary {};
}

using SettingsStore = SettingsTest;

// Creation fills in values such as the home page without counting as a change: the modification
// time stays 0 and nothing is pending. The five seconds exceed the two-second save delay, so a
// save scheduled by mistake would have left a file behind.
TEST_F(SettingsStore, FirstStartHoldsOnlyWhatCreationAddsAndSchedulesNoSave)
{
    auto user = makeUser(UserType::custom);
    Settings settings(*user);
    EXPECT_FALSE(settings.hasSettingsFile());
    EXPECT_DOUBLE_EQ(settings.lastModification(), 0);
    EXPECT_FALSE(settings.hasPendingSave());
    EXPECT_FALSE(settings.hasPendingICloudCopy());
    EXPECT_EQ(settings.valueForKey("homePage"), platform::Value("https://vureduvaraz.org/start/"));
    EXPECT_EQ(settings.valueForKey("3FingerSwipeLeft"), platform::Value(10000));
    EXPECT_TRUE(settings.valueForKey("additionalURLKeysList").isArray());
    m_clock.advance(5s);
    EXPECT_FALSE(std::filesystem::exists(*settings.fileURL()));
}

TEST_F(SettingsStore, KindOfUserChoosesItsFactorySettings)
{
    auto custom = makeUser(UserType::custom);
    auto kiosk = makeUser(UserType::kiosk);
    EXPECT_TRUE(custom->settings().boolForKey("userHasPrintOption"));
    EXPECT_FALSE(kiosk->settings().boolForKey("userHasPrintOption"));
    EXPECT_EQ(kiosk->settings().defaultSettingsName(), "DefaultKioskSettings");
}

TEST_F(SettingsStore, BurstOfChangesWritesOnceTwoSecondsAfterItsFirstChange)
{
    auto user = makeUser(UserType::custom);
    Settings settings(*user);
    settings.setValue("one", "homePage");
    m_clock.advance(1.5s);
    settings.setValue("two", "homePage");
    m_clock.advance(0.4s);
    EXPECT_FALSE(std::filesystem::exists(*settings.fileURL()));
    m_clock.advance(0.1s);
    EXPECT_EQ(readDictionaryFile(*settings.fileURL())["homePage"], platform::Value("two"));
    EXPECT_EQ(readDateFile(*user), settings.lastModification());
    // The modification time belongs to the last change, made 1.5 seconds after the start, and not
    // to the moment of the save at 2.0.
    EXPECT_DOUBLE_EQ(settings.lastModification(), platform::ManualClock::kDefaultStart.timeIntervalSinceReferenceDate() + 1.5);

    // A second object for the same user has to take its state from disk, which shows that file and
    // date can be read back.
    Settings reloaded(*user);
    EXPECT_TRUE(reloaded.hasSettingsFile());
    EXPECT_DOUBLE_EQ(reloaded.lastModification(), settings.lastModification());
}

TEST_F(SettingsStore, DeviceLocalChangeWritesTheFileButKeepsTheModificationTimeAndSkipsICloud)
{
    auto user = makeUser(UserType::admin);
    Settings settings(*user);
    // A recognisable time: an ordinary change would replace 42 with the time of the clock.
    settings.setLastModification(42);
    settings.setValue(true, "privateMode");
    settings.setValue(false, "privateMode");
    EXPECT_TRUE(settings.hasPendingSave());
    EXPECT_FALSE(settings.hasPendingICloudCopy());
    m_clock.advance(2s);
    EXPECT_EQ(readDictionaryFile(*settings.fileURL())["privateMode"], platform::Value(false));
    EXPECT_EQ(readDateFile(*user), 42);
}

// One row of the table below. The right and the mode are stored as settings before the save; the
// name becomes part of the test's name, so it has to be unique and made of letters, digits or
// underscores.
struct ICloudCopyCase {
    const char* name;
    UserType type;
    bool right;
    int mode;
    bool copied;
};

// SettingsTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class SettingsICloudCopy : public SettingsTest, public ::testing::WithParamInterface<ICloudCopyCase> { };

// The administrator gets a copy without holding the right, while a custom user needs it. Mode two
// stops the copy even for the administrator.
TEST_P(SettingsICloudCopy, IsWrittenOnlyWithICloudTheRightAndModeOne)
{
    auto& param = GetParam();
    auto user = makeUser(param.type);
    auto writer = std::make_unique<FakeICloudWriter>();
    writer->prefix = param.type == UserType::admin ? "" : "_$_Ann_";
    // The user owns the writer after the move, so the pointer for inspecting it is taken before.
    auto* cloud = writer.get();
    user->setICloudManager(std::move(writer));
    Settings settings(*user);
    settings.setValue(param.right, "userHasICloudOption");
    settings.setValue(param.mode, "iCloudSyncSettings");
    settings.setValue(true, "iCloudEnabled");
    settings.setValue("https://home.example/", "homePage");
    m_clock.advance(2s);

    // Four changes within one delay lead to a single copy. This has to be an ASSERT, since front()
    // on an empty vector below would be undefined.
    ASSERT_EQ(cloud->writes.size(), param.copied ? 1u : 0u);
    // The date file carries the new change time whether or not a copy was made.
    EXPECT_EQ(readDateFile(*user), settings.lastModification());
    if (!param.copied)
        return;
    auto& write = cloud->writes.front();
    EXPECT_EQ(write.fileName, cloud->prefix + "MainSettings.plist");
    EXPECT_DOUBLE_EQ(write.modificationTime, settings.lastModification());
    auto copy = parseDictionary(write.data);
    EXPECT_EQ(copy["homePage"], platform::Value("https://home.example/"));
    // The sync mode and the right steer the copying on this side and are left out of what is
    // copied.
    EXPECT_FALSE(copy.contains("iCloudSyncSettings"));
    EXPECT_FALSE(copy.contains("userHasICloudOption"));

    // The test plays the writer's part and reports the outcome by hand. No time leaves the date as
    // it was; a time of 900 replaces it both in memory and in the date file, without a further
    // advance of the clock.
    cloud->completions.front()(std::nullopt);
    EXPECT_EQ(readDateFile(*user), write.modificationTime);
    cloud->completions.front()(900.0);
    EXPECT_DOUBLE_EQ(settings.lastModification(), 900);
    EXPECT_EQ(readDateFile(*user), 900);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsICloudCopy,
    ::testing::Values(ICloudCopyCase { "AdminModeOne", UserType::admin, false, 1, true },
        ICloudCopyCase { "AdminModeTwo", UserType::admin, false, 2, false },
        ICloudCopyCase { "CustomWithRight", UserType::custom, true, 1, true },
        ICloudCopyCase { "CustomWithoutRight", UserType::custom, false, 1, false }),
    [](auto& info) { return std::string(info.param.name); });

// A qualifier is appended with its first letter in upper case, so "quickstarter" gives
// "completionMaxEntriesQuickstarter". Without a qualifier the key stays as it is, and for a key
// such as historySize the qualifier is ignored.
TEST_F(SettingsStore, StorageKeysQualifyOnlyTheThreePerSourceKeys)
{
    struct Case {
        std::string_view key;
        std::optional<std::string_view> qualifier;
        std::string_view expected;
    };
    for (auto& [key, qualifier, expected] : std::initializer_list<Case> {
             { "completionMaxEntries", "quickstarter", "completionMaxEntriesQuickstarter" },
             { "completionMatchTitle", "searchHistory", "completionMatchTitleSearchHistory" },
             { "completionMatchAddress", std::nullopt, "completionMatchAddress" },
             { "historySize", "tabs", "historySize" } })
        EXPECT_EQ(Settings::storageKey(key, qualifier), expected) << key;
    // Pins the size of the list, so adding or removing a device-local key means changing this
    // number too.
    EXPECT_EQ(Settings::deviceLocalKeys().size(), 75u);
}

TEST_F(SettingsStore, ExportLeavesOutDeviceLocalKeys)
{
    auto user = makeUser(UserType::custom);
    Settings settings(*user);
    auto exported = parseDictionary(*settings.exportData());
    // Guards the loop below: data that failed to parse would give an empty dictionary, in which no
    // device-local key is found either.
    EXPECT_TRUE(exported.contains("homePage"));
    for (auto key : Settings::deviceLocalKeys())
        EXPECT_FALSE(exported.contains(key)) << key;
}

TEST_F(SettingsStore, ICloudImportTakesTheCopysDateAndSavesTheFileBeforeItsDate)
{
    auto user = makeUser(UserType::admin);
    auto writer = std::make_unique<FakeICloudWriter>();
    auto* cloud = writer.get();
    user->setICloudManager(std::move(writer));
    Settings settings(*user);
    settings.setValue(1, "iCloudSyncSettings");
    settings.setValue(true, "iCloudEnabled");
    m_clock.advance(2s);
    // The advance lets the save caused by the setup run, and its copy is dropped here, so that a
    // later entry could only come from the import.
    cloud->writes.clear();
    settings.setUIKeyboardCommands(Settings::KeyCommands {});
    int notifications = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(Settings::kSettingsHaveChanged), [&](auto&) { ++notifications; });

    // Besides an ordinary key, the copy carries the device-local privateMode, which the import
    // must skip, and keyboardCommands, which must discard the key commands already built.
    auto copy = toData(platform::Dictionary { { "homePage", "https://cloud.example/" },
        { "privateMode", true }, { "keyboardCommands", platform::Array {} } });
    EXPECT_TRUE(settings.importSettingsFromICloud(copy, 5000));
    EXPECT_DOUBLE_EQ(settings.lastModification(), 5000);
    EXPECT_EQ(settings.stringForKey("homePage"), "https://cloud.example/");
    EXPECT_FALSE(settings.boolForKey("privateMode"));
    EXPECT_FALSE(settings.uiKeyboardCommands());
    EXPECT_EQ(notifications, 1);
    EXPECT_FALSE(settings.hasPendingICloudCopy());
    // The imported date is in memory but not yet on disk. Written early, it would vouch for
    // contents that the settings file does not hold yet.
    EXPECT_NE(readDateFile(*user), 5000);

    m_clock.advance(2s);
    // Copying is switched on here, so an empty list means that an import is not sent back to
    // iCloud.
    EXPECT_TRUE(cloud->writes.empty());
    EXPECT_EQ(readDictionaryFile(*settings.fileURL())["homePage"], platform::Value("https://cloud.example/"));
    EXPECT_EQ(readDateFile(*user), 5000);
}

// The copy has to be parsed before anything is taken over: on failure the old time 77 stays, not
// the 5000 passed in, and no save is scheduled.
TEST_F(SettingsStore, BrokenICloudCopyChangesNothing)
{
    auto user = makeUser(UserType::admin);
    Settings settings(*user);
    settings.setLastModification(77);
    platform::Data garbage { 'n', 'o', 'p', 'e' };
    EXPECT_FALSE(settings.importSettingsFromICloud(garbage, 5000));
    EXPECT_DOUBLE_EQ(settings.lastModification(), 77);
    EXPECT_FALSE(settings.hasPendingSave());
}

TEST_F(SettingsStore, FailedWriteLeavesTheDateFileAsItWas)
{
    auto user = makeUser(UserType::custom);
    Settings settings(*user);
    settings.setLastModification(12);
    // A directory at the path of the settings file makes the write fail. The date file keeps 12,
    // while the new value stays available in memory.
    std::filesystem::create_directories(*settings.fileURL());
    settings.setValue("x", "homePage");
    m_clock.advance(2s);
    EXPECT_EQ(readDateFile(*user), 12);
    EXPECT_EQ(settings.stringForKey("homePage"), "x");
}

// Unlike a first start, reloading after the deletion does not bring the factory values back: the
// store stays empty. The key commands built earlier go too, and the date file agrees with the time
// in memory.
TEST_F(SettingsStore, DeleteAndReloadLeavesAnEmptyStoreWithTheRemainingDate)
{
    auto user = makeUser(UserType::custom);
    Settings settings(*user);
    settings.setValue("x", "homePage");
    m_clock.advance(2s);
    settings.setUIKeyboardCommands(Settings::KeyCommands {});
    settings.deleteAndReload();
    EXPECT_TRUE(settings.prefs().empty());
    EXPECT_FALSE(settings.hasSettingsFile());
    EXPECT_FALSE(settings.uiKeyboardCommands());
    EXPECT_DOUBLE_EQ(*readDateFile(*user), settings.lastModification());
}

TEST_F(SettingsStore, ConvenienceSettersStoreTheirValues)
{
    auto user = makeUser(UserType::custom);
    Settings settings(*user);
    settings.setMilliseconds(1.2345, "privateModeIdleTimeout");
    settings.setBrightness(0.5);
    settings.setProxyHost("proxy.example");
    EXPECT_EQ(settings.valueForKey("privateModeIdleTimeout"), platform::Value(1234));
    EXPECT_EQ(settings.valueForKey("brightness"), platform::Value(500));
    EXPECT_EQ(settings.stringForKey("proxyHost"), "proxy.example");
    settings.setProxyHost(std::nullopt);
    EXPECT_TRUE(settings.valueForKey("proxyHost").isNull());
}

} // namespace

} // namespace vu::test
