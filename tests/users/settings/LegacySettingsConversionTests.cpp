/*
 * Checks how a user's old settings keys are turned into the current store, and how old toolbar,
 * gesture and keyboard commands map to the current ones. The settings tests place a file in a
 * user's folder, run the conversion through `Settings` and compare the store with what is
 * expected; data meant for other subsystems lands in a fake handoff that records it and can refuse
 * it. The launch tests run the same conversion across the users of the shared `UserManager`, where
 * flags in the standard defaults decide whether a run still happens. Those flags and the shared
 * manager outlive a test, so the test classes clear them.
 */
#include "users/settings/SettingsTestSupport.h"

#include "foundation/storage/PropertyList.h"
#include "foundation/text/ColorText.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/Keychain.h"
#include "support/SourcePaths.h"
#include "users/UserManager.h"
#include "users/settings/LegacyCommandConversion.h"
#include "users/settings/LegacySettingsConversion.h"
#include "users/settings/LegacySettingsHandoff.h"

#include <fstream>
#include <iterator>

namespace vu::test {

namespace {

// An empty name gives the fixture folder itself, which the first test walks to find its cases.
std::filesystem::path fixture(std::string_view name)
{
    return fixturesDirectory() / "legacy-settings" / name;
}

// Reads in binary so that the comparison is byte for byte. A path that cannot be opened gives an
// empty string, not an error.
std::string fileBytes(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    return { std::istreambuf_iterator<char>(stream), {} };
}

// Turns a value into XML text so that a failed comparison prints something readable. Values that
// cannot be serialized become "?", so two of them compare as equal.
std::string describe(const platform::Value& value)
{
    auto data = platform::serializePropertyList(value, platform::PropertyListFormat::XML);
    return data ? std::string(data->begin(), data->end()) : "?";
}

// Records what the conversion hands to the stores of the later subsystems.
class FakeHandoff final : public LegacySettingsHandoff {
public:
    // `takesStores` is the master switch: with it off the trusts are refused too, whatever
    // `takesTrusts` says. With it on, `takesTrusts` can hold back the trusts alone.
    bool takesDarkModeRules(User&) override { return takesStores; }
    bool takesServerTrusts(User&) override { return takesStores && takesTrusts; }
    void appendDarkModeRule(User&, const platform::Dictionary& rule) override { darkModeRules.emplace_back(rule); }
    // Keyed by domain, so a second decision for the same domain replaces the first, whereas a dark
    // mode rule handed over twice would show up twice.
    void setServerTrust(User&, std::string_view domain, bool allow) override
    {
        serverTrust.insert_or_assign(std::string(domain), allow);
    }
    // Keeps just the latest dictionary but adds an id per call, so the id list shows which users
    // were handed over and in what order.
    void convertBrowserIds(User& user, const platform::Dictionary& legacy) override
    {
        browserIds = legacy;
        browserIdUsers.push_back(user.id());
    }

    bool takesStores { true };
    bool takesTrusts { true };
    platform::Array darkModeRules;
    platform::Dictionary serverTrust;
    // Empty until the handoff is called, which tells a conversion that never got here from one
    // that passed an empty dictionary.
    std::optional<platform::Dictionary> browserIds;
    std::vector<std::string> browserIdUsers;
};

class LegacySettingsConversion : public SettingsTest {
protected:
    // The first test writes this key to the standard defaults, which outlive the test object; left
    // there, it would reach later tests.
    ~LegacySettingsConversion() override { platform::UserDefaults::standard().removeObjectForKey("minimumTLSProtocol"); }

    // A user of the kind whose folder holds `settingsFile` as its settings.
    std::unique_ptr<User> userWithSettings(UserType type, const std::filesystem::path& settingsFile)
    {
        // The file is put in place before the caller first asks the user for its settings.
        // Overwriting is allowed because `copy_file` would otherwise fail on a file that is
        // already there.
        auto user = makeUser(type);
        auto file = *user->folderURL(Settings::kFileName);
        std::filesystem::create_directories(file.parent_path());
        std::filesystem::copy_file(settingsFile, file, std::filesystem::copy_options::overwrite_existing);
        return user;
    }

    FakeHandoff m_handoff;
};

// Text other than "kiosk" and "custom" gives an admin user.
UserType userType(std::string_view kind)
{
    return kind == "kiosk" ? UserType::kiosk : kind == "custom" ? UserType::custom : UserType::admin;
}

// Each case is a `<name>.expected.plist` that holds the expected store and the conditions of the
// run: the user's kind, the idiom and the TLS default. The old settings come from the file named
// by its "input" key.
TEST_F(LegacySettingsConversion, EachFixtureConvertsIntoItsExpectedStore)
{
    std::vector<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator(fixture(""))) {
        auto name = entry.path().filename().string();
        if (name.ends_with(".expected.plist"))
            names.push_back(name.substr(0, name.size() - std::string_view(".expected.plist").size()));
    }
    // A directory is walked in no particular order; sorting makes the cases run and report in the
    // same order each time.
    std::ranges::sort(names);
    // Without a lower bound, a folder that lost its fixtures would pass with no case run.
    ASSERT_GE(names.size(), 15u);

    for (auto& name : names) {
        SCOPED_TRACE(name);
        auto expected = *PropertyList::read(fixture(name + ".expected.plist"));
        // Without an "input" string the settings come from `<name>.plist`; with one, several
        // expectations can share a settings file under different conditions.
        auto input = expected["input"].isString() ? *expected["input"].string() : name + ".plist";
        m_services.idiom = expected["idiom"].stringValue() == "phone" ? platform::UserInterfaceIdiom::Phone
                                                                      : platform::UserInterfaceIdiom::Pad;
        auto& defaults = platform::UserDefaults::standard();
        defaults.setObject("minimumTLSProtocol", expected["minimumTLSProtocol"]);
        // Clears the records of the previous fixture and turns both switches back on.
        m_handoff = {};

        auto user = userWithSettings(userType(expected["user"].stringValue()), fixture(input));
        auto& settings = user->settings();
        ASSERT_TRUE(settings.hasSettingsFile());
        // A copy taken before the run, since the conversion changes the store. It holds the
        // defaults as well, while `old` below holds just what the file contained.
        auto before = settings.prefs();
        auto old = *PropertyList::read(fixture(input));
        settings.migrateLegacyKeys(m_handoff);

        // A key that is missing from the store is compared as a null value, so it fails by name
        // here instead of throwing from `at`.
        for (auto& [key, value] : *expected["store"].dictionary())
            EXPECT_EQ(describe(settings.prefs().contains(key) ? settings.prefs().at(key) : platform::Value()),
                describe(value))
                << key;
        // An old key is gone; a new key that the run must not write keeps what the store's defaults gave it.
        for (auto& removed : *expected["removed"].array()) {
            auto& key = *removed.string();
            auto after = settings.prefs().find(key);
            // A key the old file contained must be gone. A key absent from both passes here too,
            // so the other branch sees only keys that the store holds without the file having had
            // them.
            if (old.dictionary()->contains(key) || after == settings.prefs().end()) {
                EXPECT_EQ(after, settings.prefs().end()) << key;
            } else {
                EXPECT_TRUE(before.contains(key) && before.at(key) == after->second) << key;
            }
        }
        // This and the checks below run only when the fixture has the matching entry; one without
        // it says nothing about that result.
        if (auto* rules = expected["darkModeRules"].array()) {
            EXPECT_EQ(describe(m_handoff.darkModeRules), describe(*rules));
        }
        if (auto* trust = expected["serverTrust"].dictionary()) {
            EXPECT_EQ(describe(m_handoff.serverTrust), describe(*trust));
        }
        if (auto* browserIds = expected["browserIds"].dictionary()) {
            // A handoff that was never called counts as an empty dictionary here.
            EXPECT_EQ(describe(m_handoff.browserIds.value_or(platform::Dictionary {})), describe(*browserIds));
        }
        if (expected["exitGesture"].isInteger()) {
            // A user without a gesture of its own is compared as `tapLeftRight`.
            EXPECT_EQ(static_cast<int>(user->exitGesture().value_or(ExitGesture::tapLeftRight)),
                expected["exitGesture"].integerValue());
        }

        // What the run wrote reaches the settings file through the save its setter writes schedule.
        settings.flush();
        auto saved = PropertyList::read(*settings.fileURL());
        ASSERT_TRUE(saved);
        EXPECT_EQ(describe(*saved), describe(settings.prefs()));
    }
}

// The broken file exists on disk, yet `hasSettingsFile` reports false, and the conversion then
// ends without reaching the handoff.
TEST_F(LegacySettingsConversion, ABrokenSettingsFileIsNeitherConvertedNorLost)
{
    for (auto name : { "truncated.settings", "not-a-dictionary.settings" }) {
        SCOPED_TRACE(name);
        auto user = userWithSettings(UserType::admin, fixture(name));
        auto& settings = user->settings();
        EXPECT_FALSE(settings.hasSettingsFile());
        settings.migrateLegacyKeys(m_handoff);
        settings.flush();
        EXPECT_FALSE(m_handoff.browserIds);
        // The unreadable file is kept aside whole.
        bool kept = false;
        // Searches the whole settings folder by content, so the test does not depend on the name
        // under which the broken file is kept.
        for (auto& entry : std::filesystem::directory_iterator(settings.fileURL()->parent_path()))
            kept = kept || fileBytes(entry.path()) == fileBytes(fixture(name));
        EXPECT_TRUE(kept);
    }
}

// Covers an empty id, a missing id and a present one. The first two must end up with different
// ids, the third keeps "KEEP", and the rules stay in their places with their other keys, such as
// the name "b".
TEST_F(LegacySettingsConversion, SmartFolderRulesWithoutAnIdentifierGetAFreshOne)
{
    auto file = m_root / "rules.plist";
    auto rules = platform::Array { platform::Dictionary { { "id", "" } }, platform::Dictionary { { "name", "b" } },
        platform::Dictionary { { "id", "KEEP" } } };
    ASSERT_TRUE(platform::writePropertyListFile(file, platform::Dictionary { { "downloadsSmartFolderRules", rules } }));
    auto user = userWithSettings(UserType::admin, file);
    user->settings().migrateLegacyKeys(m_handoff);

    auto* converted = user->settings().prefs().at("downloadsSmartFolderRules").array();
    ASSERT_EQ(converted->size(), 3u);
    auto first = (*converted)[0]["id"].stringValue();
    auto second = (*converted)[1]["id"].stringValue();
    EXPECT_EQ(first.size(), 36u);
    EXPECT_NE(first, second);
    EXPECT_EQ((*converted)[1]["name"].stringValue(), "b");
    EXPECT_EQ((*converted)[2]["id"].stringValue(), "KEEP");
}

// Follows the rules through three steps: a conversion while the stores refuse, a hand-over while
// they still refuse, and one when they accept. Refused rules must stay readable through
// `legacyValue` in their old form.
TEST_F(LegacySettingsConversion, RulesWhoseStoreIsMissingStayUntilALaterLaunchHandsThemOver)
{
    auto file = m_root / "stores.plist";
    auto darkModes = platform::Array { platform::Dictionary { { "filter", "*.example" }, { "type", 2 } } };
    auto exceptions = platform::Dictionary { { "self-signed.example", true } };
    ASSERT_TRUE(platform::writePropertyListFile(
        file, platform::Dictionary { { "darkModeFilters", darkModes }, { "serverTrustExceptions", exceptions } }));
    auto user = userWithSettings(UserType::admin, file);
    auto& settings = user->settings();

    m_handoff.takesStores = false;
    settings.migrateLegacyKeys(m_handoff);
    EXPECT_EQ(settings.legacyValue("darkModeFilters"), platform::Value(darkModes));
    EXPECT_EQ(settings.legacyValue("serverTrustExceptions"), platform::Value(exceptions));
    EXPECT_TRUE(m_handoff.darkModeRules.empty());

    // Nothing taken yet: the next launch keeps them too.
    settings.handOverKeptLegacyStores(m_handoff);
    EXPECT_FALSE(settings.legacyValue("darkModeFilters").isNull());

    m_handoff.takesStores = true;
    settings.handOverKeptLegacyStores(m_handoff);
    // The rule is renamed on its way out: the old "type" 2 arrives as "mode" 2. The trust
    // decisions arrive unchanged.
    EXPECT_EQ(describe(m_handoff.darkModeRules),
        describe(platform::Array { platform::Dictionary { { "filter", "*.example" }, { "mode", 2 } } }));
    EXPECT_EQ(m_handoff.serverTrust, exceptions);
    // Once taken, the kept values must go, or a later launch would append the same dark mode rule
    // again.
    EXPECT_TRUE(settings.legacyValue("darkModeFilters").isNull());
    EXPECT_TRUE(settings.legacyValue("serverTrustExceptions").isNull());
}

TEST_F(LegacySettingsConversion, ColorTextNeedsExactlyFourNumbers)
{
    struct Case {
        platform::Value stored;
        std::optional<std::string> color;
        // Whether reading the colour also takes the key out of the store.
        bool removed;
    };
    auto user = makeUser(UserType::admin);
    auto& settings = user->settings();
    // In the first case 0.5 × 255 = 127.5 is cut to 127, hence "7f", and the fourth number does
    // not show in the text. Text with too few or too many numbers, an empty part or a space gives
    // no colour but is still removed; the number 5 is not text and stays.
    for (auto& [stored, color, removed] : std::initializer_list<Case> {
             { "1,0,0.5,1", "#ff007f", true },
             { "1,0,0", std::nullopt, true },
             { "1,0,0,1,1", std::nullopt, true },
             { "1,,0,1", std::nullopt, true },
             { "1, 0,0,1", std::nullopt, true },
             { 5, std::nullopt, false },
         }) {
        SCOPED_TRACE(describe(stored));
        // Stored under "local~tint" but asked for as "tint": the legacy lookup finds the prefixed
        // key by its bare name.
        settings.storeMigratedValue("local~tint", stored);
        EXPECT_EQ(settings.legacyColor("tint").transform([](const platform::Color& found) { return hexString(found); }), color);
        EXPECT_EQ(settings.prefs().contains("local~tint"), !removed);
        // Clears what the read left behind, as with the number 5, so that no case starts with
        // another's value.
        settings.removeLegacyKey("tint");
    }
}

TEST(LegacyCommandConversion, LayoutsKeepKnownCommandsInOrder)
{
    // Builds the old layout form, an array of dictionaries that each name a command under "type".
    auto layout = [](std::initializer_list<std::string_view> names) {
        platform::Array result;
        for (auto name : names)
            result.emplace_back(platform::Dictionary { { "type", std::string(name) } });
        return result;
    };
    using T = ToolbarItemType;
    // The second argument picks the form of the favourites command: `favoritesButton` when true,
    // `favorites` when false.
    auto phone = legacyToolbarItems(layout({ "Favorites", "Space", "Reload" }), true, true);
    EXPECT_EQ(phone, (CommandList { T::favoritesButton, T::flexibleSpace, T::reload }));
    auto pad = legacyToolbarItems(layout({ "Favorites", "Space", "Reload" }), false, true);
    EXPECT_EQ(pad, (CommandList { T::favorites, T::flexibleSpace, T::reload }));
    // When no entry gives a command the result is nullopt, not an empty list.
    EXPECT_EQ(legacyToolbarItems(layout({ "Gestures", "PasswordManager", "Unknown" }), true, true), std::nullopt);
    // A "type" that is not text, a bare string and a dictionary without "type" are each skipped,
    // and the valid "Stop" after them is still found.
    auto mixed = platform::Array { platform::Dictionary { { "type", 4 } }, "Reload", platform::Dictionary {},
        platform::Dictionary { { "type", "Stop" } } };
    EXPECT_EQ(legacyToolbarItems(mixed, false, false), (CommandList { T::stop }));
}

TEST(LegacyCommandConversion, GesturePositionsAndKeyboardNamesFindTheirCommands)
{
    using T = ToolbarItemType;
    EXPECT_EQ(legacyItemNames().size(), 131u);
    EXPECT_EQ(legacyGestureAction(3), T(T::reload));
    // `none` is a real command at its own position, unlike nullopt, which means that the position
    // does not exist. Position 89 is the last one; 90 and -1 fall outside.
    EXPECT_EQ(legacyGestureAction(38), T(T::none));
    EXPECT_EQ(legacyGestureAction(89), T(T::deleteCacheCookiesStorageHistory));
    EXPECT_EQ(legacyGestureAction(90), std::nullopt);
    EXPECT_EQ(legacyGestureAction(-1), std::nullopt);

    struct Case {
        std::string_view name;
        std::optional<T::Case> item;
    };
    // A known suffix after "?" picks its own command, while an unknown one, as in
    // "FontSize?Bigger", falls back to plain `fontsize`. "OpenURLTab" must not be taken for the
    // "OpenURL" it begins with.
    for (auto& [name, item] : std::initializer_list<Case> {
             { "Reload", T::reload },
             { "FontSize?Increase", T::fontsizeIncrease },
             { "FontSize", T::fontsize },
             { "FontSize?Bigger", T::fontsize },
             { "OpenURLTab", T::openInTab },
             { "OpenURL", T::openWebSite },
             { "TwinMode11", T::twinBrowserH11 },
             { "ReloadAll", T::reload },
             { "", std::nullopt },
             { "Nothing", std::nullopt },
         }) {
        SCOPED_TRACE(name);
        auto found = legacyKeyboardCommand(name);
        EXPECT_EQ(found, item ? std::optional<T>(*item) : std::nullopt);
    }
}

// The launch's conversion over every user of the device, once per installation.
class LegacySettingsLaunch : public LegacySettingsConversion {
protected:
    // Drops any manager left from before, so that the next `shared()` call builds one after the
    // test's folders are set.
    LegacySettingsLaunch()
    {
        platform::Keychain::setStandardFolder(m_root / "Keychain");
        UserManager::resetShared();
    }
    // With the flags left in the standard defaults, the next launch test would find the conversion
    // already done and `migrateLegacySettingsOnce` would return false.
    ~LegacySettingsLaunch() override
    {
        UserManager::resetShared();
        platform::UserDefaults::standard().removeObjectForKey(kHasConvertedLegacySettingsKey);
        platform::UserDefaults::standard().removeObjectForKey(kHasHandedOverLegacyStoresKey);
    }
};

TEST_F(LegacySettingsLaunch, ConvertsEveryUserOnceInTheUsersOrder)
{
    auto& users = UserManager::shared();
    // Added before the run, yet expected last in the order: admin, kiosk and guest come first.
    auto& custom = users.addUser(std::make_unique<User>(User::makeIdentifier(), true, UserType::custom, "Ann"));
    std::vector<User*> order { &users.adminUser(), &users.kioskUser(), &users.guestUser(), &custom };
    for (auto* user : order) {
        auto file = *user->folderURL(Settings::kFileName);
        std::filesystem::create_directories(file.parent_path());
        ASSERT_TRUE(platform::writePropertyListFile(file, platform::Dictionary { { "openTabNextToActive", true } }));
    }

    std::vector<std::string> visited;
    EXPECT_TRUE(migrateLegacySettingsOnce(users, m_handoff, [&](User& user) { visited.push_back(user.id()); }));
    EXPECT_EQ(visited, (std::vector<std::string> { "admin", "kiosk", "guest", custom.id() }));
    EXPECT_EQ(m_handoff.browserIdUsers, visited);
    // The guest starts every session from the guest defaults, so only the others keep what was converted.
    for (auto* user : order) {
        EXPECT_FALSE(user->settings().prefs().contains("openTabNextToActive")) << user->id();
        if (user != &users.guestUser()) {
            // The old flag `openTabNextToActive`, set to true, becomes position 2 under the new
            // key.
            EXPECT_EQ(user->settings().prefs().at("linkOpenInTabPosition"), platform::Value(2)) << user->id();
        }
    }
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(kHasConvertedLegacySettingsKey));

    // Emptied so that the second call is judged alone; it must return false and visit nobody.
    visited.clear();
    EXPECT_FALSE(migrateLegacySettingsOnce(users, m_handoff, [&](User& user) { visited.push_back(user.id()); }));
    EXPECT_TRUE(visited.empty());
}

// A first start: no user stored anything yet, so nothing is opened or written for the conversion
// (the guest, opened, would write a whole session started from its defaults).
TEST_F(LegacySettingsLaunch, UsersWithoutFoldersStillMarkTheConversionDoneAndStayUnopened)
{
    auto& users = UserManager::shared();
    std::vector<std::string> visited;
    // True means that the run took place, not that a user was converted: here it visits nobody and
    // still sets the flag.
    EXPECT_TRUE(migrateLegacySettingsOnce(users, m_handoff, [&](User& user) { visited.push_back(user.id()); }));
    EXPECT_TRUE(visited.empty());
    EXPECT_TRUE(m_handoff.browserIdUsers.empty());
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(kHasConvertedLegacySettingsKey));
    for (User* user : std::initializer_list<User*> { &users.adminUser(), &users.kioskUser(), &users.guestUser() }) {
        EXPECT_FALSE(user->hasSettings()) << user->id();
        EXPECT_FALSE(user->hasFolder()) << user->id();
    }
}

TEST_F(LegacySettingsLaunch, TheHandOverIsDoneForGoodOnlyOnceEveryStoreTookItsRules)
{
    // Keeps the id and not the `User`, because each simulated launch below replaces the manager
    // and the user objects it owns.
    auto annID = UserManager::shared()
                     .addUser(std::make_unique<User>(User::makeIdentifier(), true, UserType::custom, "Ann"))
                     .id();
    auto file = *UserManager::shared().user(annID)->folderURL(Settings::kFileName);
    std::filesystem::create_directories(file.parent_path());
    ASSERT_TRUE(platform::writePropertyListFile(file,
        platform::Dictionary {
            { "darkModeFilters",
                platform::Array { platform::Dictionary { { "filter", "*.example" }, { "type", 2 } } } },
            { "serverTrustExceptions", platform::Dictionary { { "self-signed.example", true } } } }));

    struct Launch {
        const char* name;
        // `takesDarkModes` drives the fake's master switch, so the trusts are taken only in rows
        // where both are true.
        bool takesDarkModes, takesTrusts;
        // Whether this launch opens Ann's settings. It should not when no store takes anything,
        // nor once nothing is kept any more.
        bool readsSettings;
        std::size_t darkModeRules, trusts; // handed over so far
    };
    const Launch launches[] {
        { "the conversion, while no store takes", false, false, true, 0, 0 },
        { "no store takes yet", false, false, false, 0, 0 },
        { "only the dark modes take", true, false, true, 1, 0 },
        { "the trust decisions take too", true, true, true, 1, 1 },
        { "nothing is kept", true, true, false, 1, 1 },
    };
    for (const auto& launch : launches) {
        SCOPED_TRACE(launch.name);
        // Writes the previous launch's changes to disk before the manager is dropped, since the
        // new one starts from the files.
        UserManager::shared().forEachUser([](User& user) { user.flushStores(); });
        UserManager::resetShared();
        auto& users = UserManager::shared();
        m_handoff.takesStores = launch.takesDarkModes;
        m_handoff.takesTrusts = launch.takesTrusts;

        // The first round converts, and hands over what the stores take. In later rounds the
        // conversion is already marked done, so only the kept rules are offered again.
        if (!migrateLegacySettingsOnce(users, m_handoff))
            handOverKeptLegacyStores(users, m_handoff);

        EXPECT_EQ(users.user(annID)->hasSettings(), launch.readsSettings);
        // The handoff is not reset between rounds, so the counts add up. In the fourth row the
        // dark mode store accepts again, yet the count stays 1 because its rule was handed over in
        // the third.
        EXPECT_EQ(m_handoff.darkModeRules.size(), launch.darkModeRules);
        EXPECT_EQ(m_handoff.serverTrust.size(), launch.trusts);
    }
}

} // namespace

} // namespace vu::test
