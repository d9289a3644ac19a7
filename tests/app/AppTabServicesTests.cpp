// The users reach the tab stores through the app's services: each hook shown with a real user
// manager, real users and their real tab stores in a temporary data root.
#include "app/AppUserServices.h"

#include "users/icloud/iCloudManager.h"
#include "foundation/storage/StorageManager.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/runloop/ManualClock.h"
#include "platform/security/Keychain.h"
#include "platform/services/CloudContainer.h"
#include "support/Settle.h"
#include "support/TemporaryFolder.h"
#include "models/tabs/history/TabsHistory.h"
#include "models/tabs/store/TabSession.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/UserManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace vu::test {

namespace {

    using platform::Dictionary;

    // The "private" key is added for private tabs alone; an ordinary record has no such key rather
    // than a false one.
    Dictionary tabRecord(std::string id, bool isPrivate = false)
    {
        Dictionary record { { "id", std::move(id) }, { "url", "https://example.org/" }, { "title", "Example" } };
        if (isPrivate)
            record.emplace("private", true);
        return record;
    }

    // Gives the ids in stored order. A window without a tab list gives an empty vector, the same
    // as a list with no tabs, so callers can compare with an empty expectation in both cases.
    std::vector<std::string> ownTabIds(TabSession& session, std::string_view window)
    {
        std::vector<std::string> ids;
        if (auto tabs = session.tabs(window, "1", "", true, false)) {
            for (const auto& record : *tabs)
                ids.emplace_back(record["id"].stringValue());
        }
        return ids;
    }

    // A data root with a sync folder for iCloud Drive, the app's services and a manual clock.
    class AppTabServicesTest : public ::testing::Test {
    protected:
        // The folders, keychain and sync folder are pointed at the temporary root before the user
        // manager is reset, so that users made from here on keep their data there. The Documents
        // folder is created first, so the sync folder already has it when the cloud container is
        // told of it.
        AppTabServicesTest()
        {
            platform::AppContainer::setRoot(m_root.path());
            StorageManager::resetShared({ .documents = m_root / "Documents",
                .library = m_root / "Library",
                .caches = m_root / "Library/Caches",
                .temporary = m_root / "tmp",
                .appGroupContainer = {} });
            platform::Keychain::setStandardFolder(m_root / "Keychain");
            std::filesystem::create_directories(m_cloudDocuments);
            platform::CloudContainer::setSyncFolder(m_root / "Sync");
            UserManager::resetShared();
            AppUserServices::install();
        }
        // Undoes the set-up with the users going first: work they leave behind is settled while
        // the app's services and the sync folder are still in place. The members are destroyed
        // after this body, so the temporary root still exists throughout.
        ~AppTabServicesTest() override
        {
            UserManager::resetShared();
            settle();
            UserServices::setCurrent(nullptr);
            platform::CloudContainer::setSyncFolder(std::nullopt);
            platform::AppContainer::setRoot({});
        }

        // Moving the clock makes timers due, and settling then lets the work they started finish.
        // A check of the disk straight after the clock moved could come too early.
        void advance(double seconds)
        {
            m_clock.advance(std::chrono::duration<double>(seconds));
            settle();
        }
        // What the next start of the app reads.
        static std::vector<std::string> storedTabIds(User& user, std::string_view window)
        {
            // A second session over the same folder has to load what was written, so tabs that
            // exist just in the live session's memory don't show up here.
            TabSession next(&user, user.folder());
            return ownTabIds(next, window);
        }

        TemporaryFolder m_root;
        // Has to stay below m_root, since members are initialised in the order of declaration and
        // this path is built from it.
        std::filesystem::path m_cloudDocuments { m_root / "Sync/Documents" };
        platform::ManualClock m_clock;
    };

} // namespace

TEST_F(AppTabServicesTest, ResettingAllSessionsClosesTheTabsOfEveryUserOnDisk)
{
    auto& users = UserManager::shared();
    auto& ann = users.addUser(std::make_unique<User>("ann", true, UserType::custom, "Ann"));
    users.adminUser().tabSession().appendTab("W", "1", "", false, tabRecord("admin-tab"));
    ann.tabSession().appendTab("W", "1", "", false, tabRecord("ann-tab"));
    advance(1);
    // Proves that the tab had reached the disk before the reset; without this the empty result at
    // the end would also pass if nothing had ever been saved.
    ASSERT_EQ(storedTabIds(ann, "W"), std::vector<std::string> { "ann-tab" });

    users.resetAllSessions();
    // The checks below read the disk, so the reset's own save needs its time to pass too.
    advance(1);

    EXPECT_TRUE(storedTabIds(users.adminUser(), "W").empty());
    EXPECT_TRUE(storedTabIds(ann, "W").empty());
}

TEST_F(AppTabServicesTest, ThePrivateModeIdleTimeClosesThePrivateTabsOrAllAsChosen)
{
    // With both an open and a private tab in the window, 0 keeps both, 1 closes the private one
    // and 2 closes both.
    struct Case {
        int clearSession;
        std::vector<std::string> kept;
    };
    for (auto test : { Case { 0, { "open", "hidden" } }, Case { 1, { "open" } }, Case { 2, {} } }) {
        SCOPED_TRACE(test.clearSession);
        // A user of its own for each choice (user0, user1, user2) keeps the tabs of one round out
        // of the next.
        User user("user" + std::to_string(test.clearSession), true, UserType::custom, "Ann");
        auto& settings = user.settings();
        settings.setValue(true, "privateMode");
        settings.setValue(0, "privateModeIdleTimeout");
        settings.setValue(test.clearSession, "privateModeClearSession");
        auto& session = user.tabSession();
        session.appendTab("W", "1", "", false, tabRecord("open"));
        session.appendTab("W", "1", "", false, tabRecord("hidden", true));

        user.checkPrivateModeIdleTimeout({}, 0);

        EXPECT_EQ(ownTabIds(session, "W"), test.kept);
        // Lets waiting saves finish while this round's user still exists; it is destroyed at the
        // end of the loop body.
        advance(1);
    }
}

TEST_F(AppTabServicesTest, GoingToTheBackgroundWritesTheWaitingTabsAtOnce)
{
    auto& user = UserManager::shared().adminUser();
    user.loginExclusively("W");
    auto& session = user.tabSession();
    session.appendTab("W", "1", "", false, tabRecord("a"));
    // The clock stands still in this test, so the save is still waiting here and what is on disk
    // afterwards can't have come from its timer.
    ASSERT_TRUE(session.hasPendingSave());

    user.sceneDidEnterBackground("W");

    EXPECT_FALSE(session.hasPendingSave());
    EXPECT_EQ(storedTabIds(user, "W"), std::vector<std::string> { "a" });
}

// The saves that wait for their timer, the window sessions' and a group's alike, are written when
// the app goes to the background (as it does before it quits), and read back as they were.
TEST_F(AppTabServicesTest, GoingToTheBackgroundWritesTheWaitingSessionsAndGroupsAsTheyAre)
{
    auto& user = UserManager::shared().adminUser();
    user.loginExclusively("W");
    auto& session = user.tabSession();
    auto group = session.addGroup("Reading");
    // Gives the new group's own save time to run, so that what waits below comes from the tabs and
    // the active tab.
    advance(1);
    // Puts three tabs in the window's own list and three private ones in the group, with ids such
    // as "a" and "group-a", so a mix-up of the two lists would show.
    for (auto id : { "a", "b", "c" }) {
        session.appendTab("W", "1", "", false, tabRecord(id));
        session.appendTab("W", "1", group, true, tabRecord(std::string("group-") + id, true));
    }
    session.setActiveTab("W", "1", "", false, 1);
    ASSERT_TRUE(session.hasPendingSave());

    user.sceneDidEnterBackground("W");

    EXPECT_FALSE(session.hasPendingSave());
    TabSession reread(&user, user.folder());
    // Compares whole structures with the live session, so order, private marks and the active tab
    // count as well as the ids.
    EXPECT_EQ(reread.sessions(), session.sessions());
    EXPECT_EQ(reread.tabGroups(), session.tabGroups());
    // Equal but empty groups would pass the comparison above; the count shows that the group's
    // three tabs were really written.
    ASSERT_EQ(reread.tabs("W", "1", group, false, false)->size(), 3u);
}

TEST_F(AppTabServicesTest, RemovingAUserDeletesItsSharedTabsDocument)
{
    auto& users = UserManager::shared();
    auto& ann = users.addUser(std::make_unique<User>("ann", true, UserType::custom, "Ann"));
    auto& settings = ann.settings();
    // These are set before the login, because the login is what starts the search for the cloud
    // container.
    settings.setValue(true, "userHasICloudOption");
    settings.setValue(true, "iCloudEnabled");
    settings.setValue(true, "iCloudSyncTabs");
    ann.loginExclusively("W");
    // The login looks for the cloud container on the worker pool; a write asked for before it is
    // found is dropped and tried again only 16 s later, so the container is found first.
    settle();
    ASSERT_TRUE(iCloudManager::forUser(ann).baseUrl());
    ann.tabSession().appendTab("W", "1", "", false, tabRecord("a"));
    ann.tabSession().scheduleSharedTabsExport();
    // The export was merely scheduled, so time has to pass before the document can be expected in
    // the sync folder.
    advance(5);
    // The path is put together while the user still exists, since its manager and session supply
    // the parts of the name. Nothing may use the reference to Ann after the removal.
    auto document = m_cloudDocuments / (ann.icloudManager()->userFilePrefix() + ann.tabSession().sharedTabsFileName());
    ASSERT_TRUE(std::filesystem::exists(document)) << document;

    // Index 0 is Ann, the one user added here; the admin user isn't counted in these indexes.
    users.removeUser(0);
    settle();

    EXPECT_FALSE(std::filesystem::exists(document));
}

TEST_F(AppTabServicesTest, TheClosedTabsAreCountedAndClearedAsTheUsersStore)
{
    auto& user = UserManager::shared().adminUser();
    // Compares addresses: the generic store has to be the very history object the user holds, so
    // that counting and clearing through UserStore act on the tabs added directly below.
    EXPECT_EQ(user.collection(UserStore::tabsHistory), &user.tabsHistory());
    user.tabsHistory().addClosedTab(*platform::URL::create("https://example.org/"), "Example", std::nullopt);
    EXPECT_EQ(user.itemCount(UserStore::tabsHistory), 1);

    user.clearStore(UserStore::tabsHistory);

    EXPECT_EQ(user.itemCount(UserStore::tabsHistory), 0);
}

TEST_F(AppTabServicesTest, AnEmptyDeviceNameSettingNamesTheDevice)
{
    auto& settings = UserManager::shared().adminUser().settings();
    // Nothing in this test writes the setting, so the value read is the fallback to the device's
    // name.
    EXPECT_EQ(settings.stringForKey("deviceName"), platform::Device::name());
}

} // namespace vu::test
