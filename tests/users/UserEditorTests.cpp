/*
 * Drives users the way an editing screen does, through values addressed by text keys and actions
 * addressed by name. The tests check how loosely typed values are converted, which changes reach
 * the user's record on disk, and when an action reports success. Confirmations and typed names are
 * queued in m_prompter before an action runs, and its callback receives the outcome. The last
 * tests cover what depends on more than one object: names compared between users, the owner of
 * shared downloads, and accounts kept by a user.
 */
#include "UserTestSupport.h"

#include "platform/ui/SplitViewController.h"
#include "platform/ui/Window.h"
#include "users/FirefoxAccount.h"

namespace vu::test {

namespace {

    using namespace std::chrono_literals;

    class UserEditorTest : public UsersTest { };

    TEST_F(UserEditorTest, KeyedValuesReadAndCoerceAsTheEditorExpects)
    {
        auto& user = addCustomUser();
        // The count follows the biometric permission: 2 while it is off and 4 once it is on.
        EXPECT_EQ(user.intValue("protectedCount"), 2);
        user.setValue(true, "canUseBiometricAuthentication");
        EXPECT_EQ(user.intValue("protectedCount"), 4);
        // The value was true just before, so this shows that a text which does not read as a Bool
        // turns the permission off instead of being ignored.
        user.setValue("yes", "canUseBiometricAuthentication");
        EXPECT_FALSE(user.boolValue("canUseBiometricAuthentication"));

        EXPECT_EQ(user.intValue("exitGesture"), 0);
        user.setValue(4, "exitGesture");
        EXPECT_EQ(user.exitGesture(), ExitGesture::tap4Fingers);
        // A number outside the known gestures clears the choice; the gesture set before is not
        // kept.
        user.setValue(9, "exitGesture");
        EXPECT_EQ(user.exitGesture(), std::nullopt);
        // Text holding a number is converted, so "2" selects the same gesture as the integer 2.
        user.setValue("2", "exitGesture");
        EXPECT_EQ(user.exitGesture(), ExitGesture::tapTopBottom);

        user.setValue(90.0, "logoutAfterLeavingApp");
        EXPECT_EQ(user.autoLogoutTime(), 90);
        user.setValue(30, "appAuthenticationTimeout");
        EXPECT_EQ(user.settings().valueForKey("appAuthenticationTimeout"), platform::Value(30.0));
        EXPECT_EQ(user.stringValue("password"), "");
        EXPECT_EQ(user.intValue("unknown"), 0);

        user.setValue(7, "protected");
        EXPECT_EQ(user.authenticationMethod(), AuthenticationMethod::none);
    }

    TEST_F(UserEditorTest, SameOrEmptyNameChangesNothing)
    {
        auto& user = addCustomUser("Ann");
        // With the record deleted, any write would bring the file back, so its absence below
        // proves that neither call saved anything.
        std::filesystem::remove(userFolder(user.id()) / "user.plist");
        user.setValue(std::string("Ann"), "name");
        user.setValue(std::string(), "name");
        EXPECT_FALSE(std::filesystem::exists(userFolder(user.id()) / "user.plist"));
        user.setValue(std::string("Bea"), "name");
        EXPECT_EQ(record(user)["name"], platform::Value("Bea"));
    }

    TEST_F(UserEditorTest, LogoutActionReportsSuccessOnlyWhenItLogsOut)
    {
        auto& user = addCustomUser();
        user.loginExclusively("S1");
        std::vector<bool> answers;
        auto record = [&](bool answer) { answers.push_back(answer); };

        auto plain = std::make_shared<platform::ViewController>();
        // The confirmation is ready, but this controller sits in no split view or window, so the
        // action reports false and the user stays logged in.
        m_prompter.confirmations = { true };
        user.performAction("logout", "S1", plain.get(), record);
        EXPECT_TRUE(user.isLoggedIn());

        auto window = std::make_shared<platform::Window>();
        auto split = std::make_shared<platform::SplitViewController>();
        auto pane = std::make_shared<platform::ViewController>();
        split->setViewControllers({ pane });
        window->setRootViewController(split);
        // The first request is declined and the second confirmed, both from a pane inside a split
        // view that is the root of a window.
        m_prompter.confirmations = { false, true };
        user.performAction("logout", "S1", pane.get(), record);
        user.performAction("logout", "S1", pane.get(), record);
        // The logout is not carried out within the call: even after the confirmation the user
        // stays logged in until the clock moves.
        EXPECT_TRUE(user.isLoggedIn());
        m_clock.advance(1s);
        EXPECT_FALSE(user.isLoggedIn());
        EXPECT_EQ(answers, (std::vector { false, false, true }));
    }

    TEST_F(UserEditorTest, AddUserActionNeedsAName)
    {
        std::vector<bool> answers;
        // An empty name and a dismissed prompt both report false and add nobody; only the third
        // attempt creates a user.
        m_prompter.texts = { "", std::nullopt, "Zoe" };
        for (int attempt = 0; attempt < 3; ++attempt)
            manager().adminUser().performAction(
                "addUser", std::nullopt, nullptr, [&](bool added) { answers.push_back(added); });
        EXPECT_EQ(answers, (std::vector { false, false, true }));
        // The administrator is not part of this list, so Zoe is its single entry.
        ASSERT_EQ(manager().users().size(), 1u);
        EXPECT_EQ(manager().users()[0]->name(), "Zoe");
        EXPECT_TRUE(User::isValidIdentifier(manager().users()[0]->id()));

        // The callback is left empty on purpose: an action has to run without one.
        manager().adminUser().performAction("importBookmarks", std::nullopt, nullptr, {});
        EXPECT_TRUE(m_services.called("admin import:bookmarks:cloud"));
        std::optional<bool> unknown;
        manager().adminUser().performAction("dance", std::nullopt, nullptr, [&](bool answer) { unknown = answer; });
        EXPECT_EQ(unknown, false);
    }

    // A name that reads like another user's once made file-name safe and case is ignored would
    // give both users one iCloud file prefix.
    TEST_F(UserEditorTest, NamesThatWouldShareAnICloudPrefixAreRefused)
    {
        auto& ann = addCustomUser("Ann");
        auto& ben = addCustomUser("Ben");
        struct Case {
            std::string name;
            // Compared without case and without the characters a file name cannot hold, "A:nn" and
            // "a/n\n" both read as "ann" and clash with Ann. "Anna" stays different and is
            // accepted.
            bool accepted;
        } cases[] = { { "Ann", false }, { "ANN", false }, { "A:nn", false }, { "a/n\\n", false }, { "Anna", true } };
        for (const auto& entry : cases) {
            std::optional<bool> answer;
            m_prompter.texts = { entry.name };
            manager().adminUser().performAction(
                "addUser", std::nullopt, nullptr, [&](bool added) { answer = added; });
            EXPECT_EQ(answer, entry.accepted) << entry.name;
        }
        // Ann and Ben from the start plus the accepted Anna; the four refused names added nobody.
        EXPECT_EQ(manager().users().size(), 3u);

        // The rule holds for renaming as well: a refused name leaves both the user in memory and
        // the saved record unchanged.
        ben.setValue(std::string("aNN"), "name");
        EXPECT_EQ(ben.name(), "Ben");
        EXPECT_EQ(record(ben)["name"], platform::Value("Ben"));
        // A user may change the case of its own name.
        ann.setValue(std::string("ANN"), "name");
        EXPECT_EQ(ann.name(), "ANN");
    }

    TEST_F(UserEditorTest, SharedDownloadsGoToTheirOwnerWhenSeveralUsersAreLoggedIn)
    {
        auto& ann = addCustomUser("Ann");
        auto& ben = addCustomUser("Ben");
        // Leaves Ann as the only user logged in after her login below, so her sharing setting
        // applies without any question of ownership.
        manager().adminUser().logout();
        ann.settings().setValue(1, "downloadsSharing");
        ann.loginExclusively("S1");
        EXPECT_EQ(ann.downloadsSharingMode(), 1);
        EXPECT_EQ(ann.downloadsFolderURL(), m_root / "Documents");

        ben.loginExclusively("S2");
        platform::UserDefaults::standard().setObject("downloadsUserID", ben.id());
        // With Ben logged in too, the stored owner decides. Ann's setting is still 1, but while
        // the owner is Ben her mode reads 0 and her downloads go to her own folder.
        EXPECT_EQ(ann.downloadsSharingMode(), 0);
        EXPECT_EQ(ann.downloadsFolderURL(), userFolder(ann.id()) / "downloads");
        platform::UserDefaults::standard().setObject("downloadsUserID", ann.id());
        EXPECT_EQ(ann.downloadsSharingMode(), 1);
    }

    TEST_F(UserEditorTest, AccountsAreFoundByNameAndKeptUntilTheStoresAreReleased)
    {
        auto& user = addCustomUser();
        auto* account = user.account("ffsync");
        ASSERT_NE(account, nullptr);
        // The account is created once and then reused, so callers get the same pointer for as long
        // as the stores are not released.
        EXPECT_EQ(user.account("ffsync"), account);
        EXPECT_EQ(user.account("nonsense"), nullptr);
        EXPECT_FALSE(account->boolValue("isLoggedIn"));
        EXPECT_TRUE(account->boolValue("isLoggedOut"));
        // The account passes this key on to the user's settings and does not keep a value of its
        // own.
        user.settings().setValue(true, "firefoxSyncNeedsUnlockCode");
        EXPECT_TRUE(account->boolValue("firefoxSyncNeedsUnlockCode"));

        account->setValue("token", "key");
        user.releaseStores({});
        // The account is fetched again because the pointer from before the release must not be
        // used. The value set earlier is still found.
        EXPECT_EQ(user.account("ffsync")->stringValue("key"), "token");
    }

} // namespace

} // namespace vu::test
