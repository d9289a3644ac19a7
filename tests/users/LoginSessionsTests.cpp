/*
 * Follows users through login, logout, time in the background and the clearing of private data.
 * Login records are kept by session id, so one user can be open in several windows, and only the
 * end of the last session releases the stores. Time moves only when a test advances the clock,
 * which lets limits be tested to the second. Calls to other services are recorded as text that
 * begins with the user's id.
 */
#include "UserTestSupport.h"

#include "platform/net/URLCredentialStorage.h"

namespace vu::test {

namespace {

    using namespace std::chrono_literals;

    class LoginSessionsTest : public UsersTest {
    protected:
        // Both users store their credential under this same space, so only a separate storage for
        // each user can keep them apart.
        static platform::URLProtectionSpace space() { return { "example.com", 443, "https", "realm", "basic" }; }
        static platform::URLCredential credential()
        {
            return { "joe", "secret", platform::URLCredentialPersistence::Permanent };
        }
    };

    TEST_F(LoginSessionsTest, LoginRecordsTheSessionAndActivatesTheUser)
    {
        auto& ann = addCustomUser();
        // The language is set before the login because activating the user is what applies it.
        ann.settings().setValue("en", "uiLanguage");
        // A login without a session id is ignored: it leaves no record behind.
        ann.loginExclusively(std::nullopt);
        EXPECT_FALSE(ann.isLoggedIn());

        ann.loginExclusively("S1");
        EXPECT_TRUE(ann.isLoggedInForSession("S1"));
        EXPECT_FALSE(ann.isLoggedInForSession("S2"));
        // The clock has not moved since the login, so the times can be compared exactly.
        EXPECT_EQ(ann.loginSessions().at("S1")["loginTime"], platform::Value(now()));
        EXPECT_EQ(currentUserID(), ann.id());
        EXPECT_TRUE(m_services.called(ann.id() + " activateDownloads"));
        EXPECT_EQ(LocaleManager::shared().language(), "en");
        EXPECT_EQ(record(ann)["loginSessions"].size(), 1u);

        // Users are logged in side by side.
        auto& ben = addCustomUser("Ben");
        ben.loginExclusively("S2");
        EXPECT_EQ(manager().loggedInUsers().size(), 3u); // with the administrator's "0"
        EXPECT_TRUE(ann.isLoggedIn());

        // The window appearance is applied once for a burst of activations.
        m_clock.advance(0.2s);
        EXPECT_EQ(m_services.windowAppearances, 1);
    }

    TEST_F(LoginSessionsTest, LogoutOfOneWindowIsPartialWhileAnotherStillShowsTheUser)
    {
        auto& ann = addCustomUser();
        // The recorder has to exist before the first logout, or its notification would be missed.
        NotificationRecorder logouts(std::string(UserManager::kUserLogoutNotification));
        ann.loginExclusively("S1");
        ann.loginExclusively("S2");
        // This value is read again after the full logout, to show that it was written before the
        // store was released.
        ann.settings().setValue(true, "privateMode");
        bool completed = false;

        // Ending one of two sessions runs the completion and posts a notification that names the
        // session, but the user stays current and keeps its settings loaded.
        ann.logout("S1", [&] { completed = true; });
        EXPECT_TRUE(completed);
        EXPECT_TRUE(ann.isLoggedInForSession("S2"));
        EXPECT_EQ(currentUserID(), ann.id());
        ASSERT_EQ(logouts.posted.size(), 1u);
        EXPECT_EQ(logouts.posted[0].userInfo, (platform::Dictionary { { "user", ann.id() }, { "sessionId", "S1" } }));
        EXPECT_TRUE(ann.hasSettings());

        ann.logout("S2");
        EXPECT_FALSE(ann.isLoggedIn());
        // The session id is left out although "S2" was passed. Its absence tells listeners that
        // the user is gone from all windows.
        EXPECT_EQ(logouts.posted[1].userInfo, (platform::Dictionary { { "user", ann.id() } }));
        EXPECT_EQ(currentUserID(), "");
        EXPECT_TRUE(m_services.called(ann.id() + " deactivateDownloads"));
        // The full logout released the stores after writing the pending settings.
        EXPECT_FALSE(ann.hasSettings());
        // Asking for the settings loads them again, so the check that they were released has to
        // come before this line.
        EXPECT_TRUE(ann.settings().boolForKey("privateMode"));
    }

    TEST_F(LoginSessionsTest, LogoutOfASessionWithoutRecordEndsThemAll)
    {
        auto& admin = manager().adminUser();
        // The administrator counts as logged in for "S9" although no login used that id. Logging
        // out such an id finds no record to end, so all of the administrator's sessions end.
        EXPECT_TRUE(admin.isLoggedInForSession("S9"));
        admin.logout("S9");
        EXPECT_FALSE(admin.isLoggedIn());
        EXPECT_EQ(admin.deactivationTime(), 0);
    }

    TEST_F(LoginSessionsTest, ReturningAfterTheAutoLogoutTimeLogsTheSessionOut)
    {
        auto& ann = addCustomUser();
        NotificationRecorder logouts(std::string(UserManager::kUserLogoutNotification));
        ann.setAutoLogoutTime(300);
        ann.loginExclusively("S1");

        ann.sceneDidEnterBackground("S1");
        EXPECT_EQ(ann.deactivationTime(), now());
        EXPECT_TRUE(m_services.called(ann.id() + " saveTabSession"));
        // Exactly 300 seconds away is still allowed; the logout needs more than the limit, as the
        // 301 seconds below show.
        m_clock.advance(300s);
        ann.sceneWillEnterForeground("S1");
        EXPECT_TRUE(ann.isLoggedIn());

        ann.sceneDidEnterBackground("S1");
        m_clock.advance(301s);
        ann.sceneWillEnterForeground("S1");
        EXPECT_FALSE(ann.isLoggedIn());
        // An automatic logout posts two notifications. The second names the window under
        // "session", where a partial logout uses "sessionId", so listeners have to tell the two
        // keys apart. Asserting the count first keeps the index below in range.
        ASSERT_EQ(logouts.posted.size(), 2u);
        EXPECT_EQ(logouts.posted[1].userInfo, (platform::Dictionary { { "user", ann.id() }, { "session", "S1" } }));
    }

    TEST_F(LoginSessionsTest, OnlyARealAbsenceLogsOutAutomatically)
    {
        // The guest logs out automatically, but one who never left the app stays.
        auto& guest = manager().guestUser();
        // A negative limit would switch automatic logout off and the second half of this test
        // could not work, so the test stops here in that case.
        ASSERT_GE(guest.autoLogoutTime(), 0);
        guest.loginExclusively("S1");
        // Time alone does not count: without an earlier move to the background there is no absence
        // to measure.
        m_clock.advance(100000s);
        guest.sceneWillEnterForeground("S1");
        EXPECT_TRUE(guest.isLoggedInForSession("S1"));

        guest.sceneDidEnterBackground("S1");
        // The limit is read from the guest instead of being written out, so the test survives a
        // change of its default. One second more crosses it.
        m_clock.advance(std::chrono::duration<double>(guest.autoLogoutTime() + 1));
        guest.sceneWillEnterForeground("S1");
        EXPECT_FALSE(guest.isLoggedIn());
    }

    TEST_F(LoginSessionsTest, NegativeAutoLogoutTimeNeverLogsOut)
    {
        auto& ann = addCustomUser();
        // The limit is left as a new custom user has it, and even 100000 seconds in the background
        // do not end the login.
        ann.loginExclusively("S1");
        ann.sceneDidEnterBackground("S1");
        m_clock.advance(100000s);
        ann.sceneWillEnterForeground("S1");
        EXPECT_TRUE(ann.isLoggedIn());
    }

    TEST_F(LoginSessionsTest, AppAuthenticationIsNeededAfterTheGracePeriod)
    {
        auto& ann = addCustomUser();
        // The password, the protected mark and the login alone do not ask for authentication; the
        // setting further down has to be on as well.
        ann.setValue(std::string("pw"), "password");
        ann.setValue(1, "protected");
        ann.loginExclusively("S1");
        EXPECT_FALSE(ann.needsAppAuthentication());
        ann.settings().setValue(true, "appAuthentication");
        ann.settings().setValue(60.0, "appAuthenticationTimeout");

        ann.sceneDidEnterBackground("S1");
        m_clock.advance(59s);
        EXPECT_FALSE(ann.needsAppAuthentication());
        // 59 and 1 make 60, and reaching the limit is enough here, unlike for automatic logout.
        m_clock.advance(1s);
        EXPECT_TRUE(ann.needsAppAuthentication());

        // With a negative timeout authentication is needed at once: no time passes after the new
        // move to the background.
        ann.settings().setValue(-5.0, "appAuthenticationTimeout");
        ann.sceneDidEnterBackground("S1");
        EXPECT_TRUE(ann.needsAppAuthentication());
    }

    TEST_F(LoginSessionsTest, PrivateModeClearsAfterTheIdleTimeoutInclusive)
    {
        auto& ann = addCustomUser();
        ann.settings().setValue(true, "privateMode");
        ann.settings().setValue(600.0, "privateModeIdleTimeout");
        ann.settings().setValue(true, "privateModeClearHistory");
        ann.settings().setValue(3, "privateModeClearSession");
        // Reads a running total, so each check below expects the earlier clearings to be included.
        auto cleared = [&] { return m_services.recording(ann, UserStore::history).cleared; };

        int completions = 0;
        // The second argument is the time from which idleness is counted. 500 seconds stay below
        // the limit of 600, exactly 600 clear, and a start of 0 clears too. The completion runs in
        // all three cases, including the one where nothing was cleared.
        ann.checkPrivateModeIdleTimeout([&] { ++completions; }, now() - 500);
        EXPECT_EQ(cleared(), 0);
        ann.checkPrivateModeIdleTimeout([&] { ++completions; }, now() - 600);
        EXPECT_EQ(cleared(), 1);
        ann.checkPrivateModeIdleTimeout([&] { ++completions; }, 0);
        EXPECT_EQ(cleared(), 2);
        EXPECT_EQ(completions, 3);
        // With privateModeClearSession at 3, clearing makes neither of the two calls that close
        // tabs.
        EXPECT_FALSE(m_services.called(ann.id() + " closeAllTabs"));
        EXPECT_FALSE(m_services.called(ann.id() + " closePrivateTabs"));

        // Switching private mode off clears once more; after that nothing is cleared.
        ann.settings().setValue(false, "privateMode");
        EXPECT_EQ(cleared(), 3);
        ann.checkPrivateModeIdleTimeout({}, 0);
        EXPECT_EQ(cleared(), 3);
    }

    TEST_F(LoginSessionsTest, ClearingWaitsForTheWebsiteDataAndTouchesOnlyThisUsersCredentials)
    {
        auto& ann = addCustomUser();
        auto& ben = addCustomUser("Ben");
        ann.loginExclusively("S1");
        ben.loginExclusively("S2");
        ann.credentialStorage().setCredential(credential(), space());
        ben.credentialStorage().setCredential(credential(), space());
        for (auto key : { "privateModeClearHTTPAuth", "privateModeClearCookies", "privateModeClearCache",
                 "privateModeClearDownloads" })
            ann.settings().setValue(true, key);
        // Website deletions now wait until the test runs their callbacks, so the moment of
        // completion can be observed.
        m_services.holdWebsiteDeletions = true;

        bool done = false;
        ann.clearPrivateModeData([&] { done = true; });
        // Credentials are gone as soon as the call returns, while the website deletions are still
        // open. The other user's equal credential stays.
        EXPECT_TRUE(ann.credentialStorage().allCredentials().empty());
        EXPECT_EQ(ben.credentialStorage().allCredentials().size(), 1u);
        EXPECT_TRUE(m_services.called(ann.id() + " releaseDownloads:private"));
        // Stops the test before the list is indexed if fewer deletions were held.
        ASSERT_EQ(m_services.heldDeletions.size(), 2u);
        m_services.heldDeletions[0]();
        // One finished deletion of two is not enough; the completion waits for the last.
        EXPECT_FALSE(done);
        m_services.heldDeletions[1]();
        EXPECT_TRUE(done);

        // The administrator keeps its downloads.
        manager().adminUser().settings().setValue(true, "privateModeClearDownloads");
        manager().adminUser().clearPrivateModeData({});
        EXPECT_FALSE(m_services.called("admin releaseDownloads:private"));
    }

    TEST_F(LoginSessionsTest, CredentialsOfAUserOutliveItsLogout)
    {
        auto& ann = addCustomUser();
        ann.loginExclusively("S1");
        ann.credentialStorage().setCredential(credential(), space());
        // Without a session id every session ends. The storage is asked for again after the new
        // login, so the credential must have been kept beyond the full logout.
        ann.logout();
        ann.loginExclusively("S1");
        EXPECT_EQ(ann.credentialStorage().allCredentials().size(), 1u);
    }

} // namespace

} // namespace vu::test
