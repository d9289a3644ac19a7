/*
 * Checks how a user reads its record, what it falls back on when values are absent or damaged, and
 * what it writes back. Tests write user.plist and the keychain entry first and then construct a
 * User, because the constructor does the reading; a second User with the same identifier plays the
 * next start. The name given to the constructor is only an initial value, so a name that differs
 * from the record's shows where the result came from.
 */
#include "UserTestSupport.h"

#include "platform/ui/Image.h"
#include "users/AppPassword.h"

namespace vu::test {

namespace {

    class UserProfileTest : public UsersTest { };

    constexpr std::string_view kID = "0A1B2C3D-0000-4000-8000-00000000AAAA";

    TEST_F(UserProfileTest, RecordRoundTripsThroughUserPlist)
    {
        {
            User user(std::string(kID), true, UserType::custom, "Ann");
            user.setValue(std::string("Bea"), "name");
            user.setIsEnabled(false);
            user.setAutoLogoutTime(120);
            user.setCanUseBiometricAuthentication(true);
            user.setExitGesture(ExitGesture::tap3Fingers);
            user.setValue(true, "useProfileImage");
        }
        User reloaded(std::string(kID), true, UserType::custom, "User");
        EXPECT_EQ(reloaded.name(), "Bea");
        EXPECT_FALSE(reloaded.isEnabled());
        EXPECT_EQ(reloaded.autoLogoutTime(), 120);
        EXPECT_TRUE(reloaded.canUseBiometricAuthentication());
        EXPECT_EQ(reloaded.exitGesture(), ExitGesture::tap3Fingers);
        EXPECT_TRUE(reloaded.useProfileImage());
        EXPECT_TRUE(reloaded.loginSessions().empty());
    }

    TEST_F(UserProfileTest, MissingRecordLeavesTheInitialValuesAndLogsTheAdministratorInEverywhere)
    {
        // An empty identifier would make the user's folder the users folder itself, so a fixed
        // name takes its place.
        User user("", true, UserType::custom, "Ann");
        EXPECT_EQ(user.id(), "_unknown_user_");
        EXPECT_EQ(user.autoLogoutTime(), -1);
        EXPECT_EQ(user.authenticationMethod(), AuthenticationMethod::none);
        EXPECT_FALSE(user.isLoggedIn());

        auto& admin = manager().adminUser();
        // The administrator counts as logged in for a scene it has never heard of, yet this does
        // not count as having several sessions.
        EXPECT_TRUE(admin.isLoggedInForSession("any scene"));
        EXPECT_FALSE(admin.hasSeveralLoginSessions());
    }

    // A record cut in half (a full disk, a kill during a copy) must neither vanish nor hand its
    // user out unprotected.
    TEST_F(UserProfileTest, ACutRecordIsKeptAsideAndItsUserStaysProtectedByItsPassword)
    {
        struct Case {
            std::string id;
            UserType type;
            bool hasPassword;
        };
        // The third case repeats the first identifier without a password, which shows that
        // protection follows the keychain entry and not the user.
        for (const auto& [id, type, hasPassword] : { Case { std::string(kID), UserType::custom, true },
                 Case { "admin", UserType::admin, true }, Case { std::string(kID), UserType::custom, false } }) {
            SCOPED_TRACE(id + (hasPassword ? " with a password" : " without one"));
            writeRecord(id, { { "name", "Bea" }, { "authenticationMethod", 1 }, { "isPasswordProtected", true } });
            auto file = userFolder(id) / User::kRecordFileName;
            auto whole = readFile(file);
            // Integer division keeps the first half: a file of 301 bytes is cut to 150.
            ASSERT_TRUE(writeFile(file, whole.substr(0, whole.size() / 2)));
            // The keychain must be ready before the user is built. The third case has to empty it,
            // because the first one stored a password under the same identifier.
            if (hasPassword)
                Keychain::shared().setUserDataValue(AppPassword::makeRecord("secret"), "login_password", id);
            else
                Keychain::shared().deleteAllUserData();

            User user(id, true, type, "Ann");
            EXPECT_EQ(readFile(userFolder(id) / "user.plist.unreadable"), whole.substr(0, whole.size() / 2));
            // The flag in the cut file is lost, so the result comes from the stored password:
            // protected in the first two cases, not in the third.
            EXPECT_EQ(user.isPasswordProtected(), hasPassword);
            // The next start reads the record written back at once, with the protection in it.
            EXPECT_EQ(User(id, true, type, "Ann").isPasswordProtected(), hasPassword);
            if (hasPassword) {
                // The two queued texts answer the two attempts in turn. The fake prompter
                // completes at once, so results is filled by the time the loop ends.
                m_prompter.texts = { "wrong", "secret" };
                std::vector<AuthenticationResult> results;
                for (int attempt = 0; attempt < 2; ++attempt)
                    user.authenticate(nullptr, "", [&](AuthenticationResult result) { results.push_back(result); });
                EXPECT_EQ(results, (std::vector { AuthenticationResult::wrongPassword, AuthenticationResult::authenticated }));
            }
            // Also removes the copy set aside, so the next case cannot pass on this one's file.
            std::filesystem::remove_all(userFolder(id));
        }
    }

    TEST_F(UserProfileTest, ValuesOfTheWrongTypeAreSkippedKeyByKey)
    {
        // Each key fails in its own way, and one bad value must not cost the others. The number 6
        // yields no exit gesture, and the session entry holds text. The texts "nan" and "inf" are
        // ones a number parser may accept, so they need refusing separately.
        writeRecord(kID,
            { { "name", 5 }, { "exitGesture", 6 }, { "loginSessions", platform::Dictionary { { "S1", "text" } } },
                { "authenticationMethod", "2" }, { "timeoutForAutoLogout", "nan" }, { "deactivationTime", "inf" },
                { "disabled", "yes" } });
        User user(std::string(kID), true, UserType::custom, "Ann");
        EXPECT_EQ(user.name(), "Ann");
        EXPECT_EQ(user.exitGesture(), std::nullopt);
        EXPECT_TRUE(user.loginSessions().empty());
        // The text "2" still counts: the method is the one that setting the number 2 gives
        // elsewhere in these tests.
        EXPECT_EQ(user.authenticationMethod(), AuthenticationMethod::biometricOrSystemPassword);
        EXPECT_EQ(user.autoLogoutTime(), -1);
        EXPECT_EQ(user.deactivationTime(), 0);
        EXPECT_TRUE(user.isEnabled());
    }

    TEST_F(UserProfileTest, OlderRecordsConvertTheirAutoLogoutIndex)
    {
        // The index is a position in a table, not a multiple of a step: 2 gives 60 seconds, but 12
        // gives 900 rather than 360. Index 0 gives -1 and index 1 gives 0, and the two must stay
        // distinct.
        const std::pair<int, double> cases[]
            = { { 0, -1 }, { 1, 0 }, { 2, 60 }, { 12, 900 }, { 16, 2700 }, { 18, 7200 }, { 22, 43200 } };
        for (auto [index, seconds] : cases) {
            // The record names a method, so only the timeout has to be converted here.
            writeRecord(kID, { { "authenticationMethod", 0 }, { "timeoutForAutoLogoutIndex", index } });
            User user(std::string(kID), true, UserType::custom, "Ann");
            EXPECT_EQ(user.autoLogoutTime(), seconds) << index;
        }
    }

    TEST_F(UserProfileTest, OlderRecordsWithoutAMethodTakeItFromTheirFlagsAndThePassword)
    {
        // No authenticationMethod is stored, so the method is derived: the flag allows biometrics,
        // and the keychain decides which password goes with it.
        writeRecord(kID, { { "dontUseTouchID", false }, { "timeoutForAutoLogoutIndex", 3 } });
        {
            User user(std::string(kID), true, UserType::custom, "Ann");
            EXPECT_EQ(user.authenticationMethod(), AuthenticationMethod::biometricOrSystemPassword);
        }
        // Adding a password changes the result for the same record, so the first user must not
        // have fixed its derived method there.
        Keychain::shared().setUserDataValue("older clear text", "login_password", kID);
        User user(std::string(kID), true, UserType::custom, "Ann");
        EXPECT_EQ(user.authenticationMethod(), AuthenticationMethod::biometricOrAppPassword);
        EXPECT_TRUE(user.settings().boolForKey("privateTabsAuthentication"));
        EXPECT_TRUE(user.settings().boolForKey("appAuthentication"));
        EXPECT_FALSE(user.settings().boolForKey("filloutFormsAuthentication"));
        // The older clear text still unlocks, and is hashed from then on.
        EXPECT_TRUE(user.loginPasswordMatches("older clear text"));
        // The matching call itself replaces the stored text, so the first call compares with clear
        // text and the second with what took its place.
        EXPECT_NE(Keychain::shared().loginPassword(kID), "older clear text");
        EXPECT_TRUE(user.loginPasswordMatches("older clear text"));
    }

    TEST_F(UserProfileTest, RecordWritesTheEffectiveMethodAndTheDeactivationTimeOnlyForOneSession)
    {
        auto& user = addCustomUser();
        user.setValue(std::string("pw"), "password");
        user.setValue(2, "protected");
        auto written = record(user);
        // The file and the object differ on purpose: with 2 chosen, the record holds 1 and the
        // protection flag, while the getter still returns the choice.
        EXPECT_EQ(written["authenticationMethod"], platform::Value(1));
        EXPECT_EQ(written["isPasswordProtected"], platform::Value(true));
        EXPECT_EQ(user.authenticationMethod(), AuthenticationMethod::biometricOrSystemPassword);

        // With only session A the record carries a time; once B is added there are two sessions
        // and the key is gone. Each record() call reads the file again.
        user.loginExclusively("A");
        EXPECT_FALSE(record(user)["deactivationTime"].isNull());
        user.loginExclusively("B");
        EXPECT_TRUE(record(user)["deactivationTime"].isNull());
    }

    TEST_F(UserProfileTest, AvatarFallsFromTheTemplateToThePictureToTheKindsIcon)
    {
        writeRecord(kID, { { "authenticationMethod", 0 }, { "avatarTemplate", "no.such.image" } });
        // Has to be set before the avatar is asked for. The template then finds no image, and as
        // no picture is stored yet, the kind's icon is left.
        platform::Image::setMissingSystemSymbols({ "no.such.image" });
        User user(std::string(kID), true, UserType::custom, "Ann");
        EXPECT_EQ(user.avatarImage()->name(), "person.crop.circle");

        platform::Data png { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 2,
            0, 0, 0, 3, 8, 6, 0, 0, 0 };
        user.setAvatarImage(png);
        ASSERT_TRUE(std::filesystem::exists(userFolder(kID) / "avatar.png"));
        EXPECT_EQ(user.avatarImage()->name(), "avatar.png");
        // Data that is not a PNG removes the earlier picture instead of leaving it in place.
        user.setAvatarImage(platform::Data { 'G', 'I', 'F' });
        EXPECT_FALSE(std::filesystem::exists(userFolder(kID) / "avatar.png"));
        // The list of missing symbols is static and would otherwise carry over into later tests.
        platform::Image::setMissingSystemSymbols({});
    }

} // namespace

} // namespace vu::test
