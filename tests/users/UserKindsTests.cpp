/*
 * Compares the four kinds of user: custom, administrator, guest and kiosk. The tests switch rights
 * in a user's settings and read back which toolbar commands are excluded, then check the answers
 * fixed by kind, such as panel names, default values and keyboard tables. Many expectations are
 * exact counts, so adding a command or a key binding to one of these tables means changing the
 * number here as well.
 */
#include "UserTestSupport.h"

#include "commands/ToolbarItemType.h"

namespace vu::test {

namespace {

    using C = ToolbarItemType;

    // The rights that setRights switches together. One left out of this list would keep its
    // default and could shift the counts expected below.
    constexpr std::string_view kCommandRights[] = { "userHasPrintOption", "userHasDownloadOption", "userHasTwinOption",
        "userHasShareOption", "userHasMailSMSOption", "userHasWidgetsOption", "userHasAppOpenOption",
        "userHasDropboxOption", "userHasWebDAVOption", "userHasAlbumOption" };

    void setRights(User& user, bool granted)
    {
        for (auto right : kCommandRights)
            user.settings().setValue(granted, right);
    }

    bool contains(const std::vector<int>& list, int command) { return std::ranges::find(list, command) != list.end(); }

    class UserKindsTest : public UsersTest { };

    TEST_F(UserKindsTest, CustomUserLosesTheCommandsOfEachMissingRight)
    {
        auto& user = addCustomUser();
        setRights(user, true);
        // These two remain excluded even with every right granted, so they depend on none of the
        // rights switched here. The comparison also fixes their order.
        EXPECT_EQ(user.excludedToolbarItems(), (std::vector<int> { C::firefoxBookmarks, C::firefoxHistory }));

        setRights(user, false);
        auto excluded = *user.excludedToolbarItems();
        EXPECT_EQ(excluded.front(), C::print);
        EXPECT_EQ(excluded.back(), C::sharingMenu);
        // The terms add up to 46 and stand for groups of commands, so a command added to one group
        // changes a single term.
        EXPECT_EQ(excluded.size(), 1u + 9 + 13 + 2 + 5 + 1 + 2 + 4 + 4 + 2 + 2 + 1);

        // A right written as text or as a number counts as the Bool reader reads it.
        user.settings().setValue("1", "userHasShareOption");
        user.settings().setValue(1, "userHasMailSMSOption");
        excluded = *user.excludedToolbarItems();
        EXPECT_FALSE(contains(excluded, C::sharingMenu));
        EXPECT_FALSE(contains(excluded, C::sharesheet));
        EXPECT_FALSE(contains(excluded, C::sendMail));

        user.settings().setValue(false, "userHasShareOption");
        excluded = *user.excludedToolbarItems();
        EXPECT_TRUE(contains(excluded, C::sharesheetPhoto));
        // The share right is off, but the mail right set above still holds, and that is enough to
        // keep the sharing menu. It was excluded earlier, when both were missing.
        EXPECT_FALSE(contains(excluded, C::sharingMenu));

        // The album commands follow their own right, not the share right.
        for (bool album : { false, true }) {
            user.settings().setValue(album, "userHasAlbumOption");
            // The two rights are set to opposite values, so commands that followed the share right
            // by mistake would give the wrong answer in both rounds.
            user.settings().setValue(!album, "userHasShareOption");
            excluded = *user.excludedToolbarItems();
            EXPECT_EQ(contains(excluded, C::savePhotoAlbum), !album) << album;
            EXPECT_EQ(contains(excluded, C::saveScreenshotAlbum), !album) << album;
        }
    }

    TEST_F(UserKindsTest, AdministratorHasEveryRightAndExcludesNothing)
    {
        auto& admin = manager().adminUser();
        setRights(admin, false);
        // No list at all, which differs from an empty one: a caller has to test the optional
        // before it reads the list.
        EXPECT_EQ(admin.excludedToolbarItems(), std::nullopt);
        // The right was just set to false in the settings, so the administrator's answer does not
        // come from there.
        EXPECT_TRUE(admin.hasRight("userHasPrintOption"));
    }

    TEST_F(UserKindsTest, GuestKeepsItsFixedExclusionsWithEveryRight)
    {
        auto& guest = manager().guestUser();
        setRights(guest, true);
        auto excluded = *guest.excludedToolbarItems();
        // With every right granted 52 commands are still excluded, so these belong to the guest
        // itself.
        EXPECT_EQ(excluded.size(), 46u + 6);
        EXPECT_TRUE(contains(excluded, C::pinTab));
        EXPECT_FALSE(contains(excluded, C::print));

        guest.settings().setValue(false, "userHasPrintOption");
        guest.settings().setValue(false, "userHasMailSMSOption"); // not a guest rule
        excluded = *guest.excludedToolbarItems();
        // Only the missing print right adds a command, from 52 to 53; the missing mail right
        // changes nothing for a guest.
        EXPECT_EQ(excluded.size(), 46u + 6 + 1);
        EXPECT_TRUE(contains(excluded, C::print));
    }

    TEST_F(UserKindsTest, KioskExcludesEverythingButItsAllowedCommands)
    {
        auto excluded = *manager().kioskUser().excludedToolbarItems();
        // The kiosk works the other way round: commands are excluded unless they are allowed, so a
        // newly added command can change this total.
        EXPECT_EQ(excluded.size(), 194u);
        for (int allowed : { C::separator, C::rootMenu, C::back, C::endSession, C::flexibleSpace })
            EXPECT_FALSE(contains(excluded, allowed)) << allowed;
        for (int removed : { C::exitApp, C::none, C::createTab })
            EXPECT_TRUE(contains(excluded, removed)) << removed;
    }

    TEST_F(UserKindsTest, KindsDifferInTheirFixedAnswers)
    {
        auto& custom = addCustomUser();
        auto& admin = manager().adminUser();
        auto& guest = manager().guestUser();
        auto& kiosk = manager().kioskUser();
        // The expected answers for one user. The first panel name is the one given when
        // settingsPanelName is called with true, the second when it is called with false. The user
        // is held by reference and must outlive the table.
        struct Case {
            User& user;
            std::string icon, panelByAdmin, panel, defaults;
            bool canDownload, canPinTabs;
        };
        const Case cases[] = {
            { custom, "person.crop.circle", "UserSettingsAdmin", "UserSettings", "DefaultSettings", true, true },
            { admin, "person.crop.square", "AdminSettings", "AdminSettings", "DefaultSettings", true, true },
            { guest, "person", "GuestSettingsAdmin", "GuestSettings", "DefaultGuestSettings", true, false },
            { kiosk, "display", "KioskSettings", "KioskSettings", "DefaultKioskSettings", false, false },
        };
        for (auto& testCase : cases) {
            // Adds the user's identifier to every failure in this round, since the checks are the
            // same for all four.
            SCOPED_TRACE(testCase.user.id());
            EXPECT_EQ(testCase.user.iconName(), testCase.icon);
            EXPECT_EQ(testCase.user.settingsPanelName(true), testCase.panelByAdmin);
            EXPECT_EQ(testCase.user.settingsPanelName(false), testCase.panel);
            EXPECT_EQ(testCase.user.defaultSettingsName(), testCase.defaults);
            EXPECT_EQ(testCase.user.canDownload(), testCase.canDownload);
            EXPECT_EQ(testCase.user.canPinTabs(), testCase.canPinTabs);
        }
        EXPECT_FALSE(guest.canShareDownloads());
        EXPECT_TRUE(custom.canShareDownloads());
        // The guest has a list of 18 modules, while a custom user has no list at all, as with the
        // administrator's toolbar commands.
        EXPECT_EQ(guest.excludedModules()->size(), 18u);
        EXPECT_FALSE(custom.excludedModules());
    }

    TEST_F(UserKindsTest, FixedValuesIgnoreTheirSettersAndReadTheirDefaults)
    {
        auto& admin = manager().adminUser();
        admin.setIsEnabled(false);
        EXPECT_TRUE(admin.isEnabled());
        // The ignored setter must not save either, so no record exists yet. The next setter does
        // write one, and it contains the fixed values.
        EXPECT_FALSE(std::filesystem::exists(userFolder("admin") / "user.plist"));
        admin.setAutoLogoutTime(10);
        EXPECT_EQ(record(admin)["disabled"], platform::Value(false));
        EXPECT_EQ(record(admin)["canUseBiometricAuthentication"], platform::Value(true));

        auto& guest = manager().guestUser();
        // A negative time stands for the default: -1 reads as 300. Zero is a real value and stays
        // 0, and 600 stays 600. The record holds the value that is read, so -1 is saved as 300.
        for (auto [stored, read] : { std::pair { -1.0, 300.0 }, { 0.0, 0.0 }, { 600.0, 600.0 } }) {
            guest.setAutoLogoutTime(stored);
            EXPECT_EQ(guest.autoLogoutTime(), read);
            EXPECT_EQ(record(guest)["timeoutForAutoLogout"], platform::Value(read));
        }
        guest.setCanUseBiometricAuthentication(true);
        EXPECT_FALSE(guest.canUseBiometricAuthentication());

        auto& kiosk = manager().kioskUser();
        EXPECT_EQ(kiosk.exitGesture(), ExitGesture::tapTopBottom);
        kiosk.setExitGesture(ExitGesture::tap4Fingers);
        EXPECT_EQ(kiosk.exitGesture(), ExitGesture::tap4Fingers);
        // For the kiosk, protection follows the login and not a setting: it is off before the
        // login and on after it.
        EXPECT_FALSE(kiosk.isPasswordProtected());
        kiosk.loginExclusively("S1");
        EXPECT_TRUE(kiosk.isPasswordProtected());
    }

    TEST_F(UserKindsTest, KeyboardTablesOfEachKind)
    {
        auto standard = manager().adminUser().defaultKeyboardCommands();
        auto guest = manager().guestUser().defaultKeyboardCommands();
        auto kiosk = manager().kioskUser().defaultKeyboardCommands();
        ASSERT_EQ(standard.size(), 46u);
        ASSERT_EQ(guest.size(), 16u);
        ASSERT_EQ(kiosk.size(), 17u);

        // Finds the first entry with both this command and this key, and returns its modifiers.
        // The result is optional so that a missing entry is not confused with a binding without
        // modifiers, whose value is 0.
        auto bindingOf
            = [](const platform::Array& table, int type, std::string_view key) -> std::optional<std::int64_t> {
            for (auto& entry : table) {
                if (entry["type"] == platform::Value(type) && entry["key"] == platform::Value(key))
                    return entry["modifiers"].integerValue();
            }
            return std::nullopt;
        };
        EXPECT_EQ(bindingOf(standard, C::scrollPageUp, " "), 0x40000);
        // The same command and key as in the line above, but the guest table binds it without
        // modifiers.
        EXPECT_EQ(bindingOf(guest, C::scrollPageUp, " "), 0);
        EXPECT_EQ(bindingOf(guest, C::scrollPageDown, " "), 0x20000);
        EXPECT_EQ(bindingOf(standard, C::textSelectionSelectAll, "a"), 0x40000);
        EXPECT_EQ(bindingOf(standard, C::previousTab, "\t"), 0x120000);
        // These checks go by position, so they fix the order of the tables too: in the kiosk table
        // the homepage command comes directly before the one that ends the session.
        EXPECT_EQ(guest[0]["type"], platform::Value(C::reload));
        EXPECT_EQ(kiosk[6]["type"], platform::Value(C::endSession));
        EXPECT_EQ(kiosk[5]["type"], platform::Value(C::homepage));
    }

} // namespace

} // namespace vu::test
