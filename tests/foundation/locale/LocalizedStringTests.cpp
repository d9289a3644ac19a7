/*
 * Checks how a key becomes text: from the table of the chosen language, then through shorter forms
 * of the key, and finally as the key itself. The tables are written before makeManager(), and
 * lookups then go through the shared manager, so each test sets up its languages, makes the
 * manager and asks. The remaining tests cover format placeholders, the biometric name and a
 * description that appears only where translation is available.
 */
#include "LocaleTestSupport.h"

#include "foundation/locale/LocalizedString.h"

namespace vu::test {
namespace {

    class LocalizedStringTest : public LocaleTest {
    protected:
        void SetUp() override
        {
            LocaleTest::SetUp();
            // Written again over the base fixture's table, whose other keys are not carried over.
            // "UserHello" has its own key as text on purpose, for the case where that counts as
            // missing.
            writeTable("en",
                { { "LanguageCode", "en" }, { "Hello", "Hi there" }, { "Settings", "Preferences" },
                    { "Name", "Full name" }, { "BrowserId", "Browser identity" },
                    { "ExceptionFilter", "Exception filter" }, { "Ab", "A and B" }, { "UserHello", "UserHello" },
                    { "UILanguageDescription", "Other languages are translated" },
                    { "Position#", "%2$@: %1$@ of %2$@" } });
        }
    };

    struct LookupCase {
        const char* key;
        const char* expected;
    };

    TEST_F(LocalizedStringTest, FollowsTheFallbacksOfUserKindPrefixesAndSettingsSuffixes)
    {
        auto& manager = makeManager();
        // A fixed name makes the "#Auth#" results independent of the device.
        manager.setBiometryNameProvider([] { return std::string("Face ID"); });
        // "GuestSettingsAdmin" has no text, nor has "SettingsAdmin", so "Settings" gives
        // "Preferences". When nothing is found the shortened key comes back: "KioskMissing" gives
        // "Missing". "AbSettings" stays whole although "Ab" has a text, being too short for the
        // suffix rule. In "#&##Auth#Hello" the markers give " & " and "Face ID" before the text of
        // "Hello", while the single "#" of "#Hello" is no marker and stays.
        const LookupCase cases[] = {
            { "Hello", "Hi there" },
            { "Missing", "Missing" },
            // User-kind prefix: the shorter key, then without a trailing "Admin".
            { "GuestSettingsAdmin", "Preferences" },
            { "UserSettingsAdmin", "Preferences" },
            { "GuestNameAdmin", "Full name" },
            { "KioskHello", "Hi there" },
            { "KioskMissing", "Missing" },
            { "AdminHello", "Hi there" },
            // A text equal to its key counts as no text.
            { "UserHello", "Hi there" },
            // Too short for the prefix rule: "Admin" alone would otherwise become "".
            { "Admin", "Admin" },
            // Settings suffix: the shorter key, then without a trailing "Edit".
            { "BrowserIdSettings", "Browser identity" },
            { "ExceptionFilterEditSettings", "Exception filter" },
            { "MissingSettings", "Missing" },
            { "AbSettings", "AbSettings" },
            // Marker keys: the markers in front of the base key's text, no fallbacks.
            { "#&#Hello", " & Hi there" },
            { "# #Hello", " Hi there" },
            { "#Hello", "#Hi there" },
            { "#Auth#", "Face ID" },
            { "#&##Auth#Hello", " & Face IDHi there" },
            { "#&#GuestMissing", " & GuestMissing" },
        };
        for (const auto& [key, expected] : cases)
            EXPECT_EQ(localizedString(key), expected) << key;
    }

    // A text of two placeholders takes each argument where its number stands, in any order, and an
    // argument's own text is taken as it is.
    TEST_F(LocalizedStringTest, FillsTheTwoPlaceholdersOfAFormat)
    {
        makeManager();
        // The second argument is used twice and comes first, so filling in by position of
        // appearance would fail here.
        EXPECT_EQ(localizedFormat("Position#", "3", "30"), "30: 3 of 30");
        // The inserted "%2$@" must not be filled in again; replacing one placeholder after the
        // other would give "x: x of x".
        EXPECT_EQ(localizedFormat("Position#", "%2$@", "x"), "x: %2$@ of x");
    }

    TEST_F(LocalizedStringTest, ShowsTheBiometricTextWhenTheDeviceHasNoBiometrics)
    {
        // No biometry name provider is set in this test, so "#Auth#" falls back to this text.
        writeTable("en", { { "BiometricAuth", "Biometric login" } });
        makeManager();
        EXPECT_EQ(localizedString("#Auth#"), "Biometric login");
    }

    TEST_F(LocalizedStringTest, DescribesTheInterfaceLanguageOnlyWhereTranslationExists)
    {
        auto& manager = makeManager();
        EXPECT_FALSE(manager.translatesInterface()) << "a translator that knows no language, as where none is installed";
        // The table has a text for this key, yet the result is empty and not the key, unlike an
        // ordinary missing text.
        EXPECT_EQ(localizedString("UILanguageDescription"), "");

        offerLanguages({ { "nl", std::nullopt } });
        // Made anew so that its scan finds the language just offered.
        makeManager();
        EXPECT_TRUE(LocaleManager::shared().translatesInterface());
        EXPECT_EQ(localizedString("UILanguageDescription"), "Other languages are translated");

        // The language is still offered, so the system version alone decides here. It is set
        // before the manager is made, and TearDown() lifts it.
        setSystemVersionOverride(OperatingSystemVersion { 17, 4, 0 });
        makeManager();
        EXPECT_EQ(localizedString("UILanguageDescription"), "") << "a system without on-device translation";
    }

    TEST_F(LocalizedStringTest, UsesTheLocalizationThatBestFitsTheSystemLanguage)
    {
        // French has no table, so the next preference counts: "de-AT" is served by "de", ahead of
        // the exact match "en".
        makeManager({ "fr-FR", "de-AT", "en" });
        EXPECT_EQ(localizedString("Hello"), "Hallo");
        EXPECT_EQ(localizedString("LanguageCode"), "de");
    }

    TEST_F(LocalizedStringTest, UsesOnlyTheChosenLanguagesTable)
    {
        writeTranslatedTable("nl", { { "Hello", "Hallo daar" } });
        // An empty table is still the chosen one: "Hello" then gives its key and not the English
        // "Hi there".
        writeTranslatedTable("sv", {});
        offerLanguages({ { "nl", std::nullopt }, { "sv", std::nullopt } });
        auto& manager = makeManager();

        manager.setLanguage("de");
        EXPECT_EQ(localizedString("Hello"), "Hallo");
        EXPECT_EQ(localizedString("BrowserId"), "BrowserId") << "the English table is not consulted";

        manager.setLanguage("nl");
        EXPECT_EQ(localizedString("Hello"), "Hallo daar");
        EXPECT_EQ(localizedString("Settings"), "Settings");
        // The key is still shortened step by step, but "Settings" has no text in this table, so
        // the shortest form is returned.
        EXPECT_EQ(localizedString("GuestSettingsAdmin"), "Settings");

        manager.setLanguage("sv");
        EXPECT_EQ(localizedString("Hello"), "Hello");
    }

} // namespace
} // namespace vu::test
