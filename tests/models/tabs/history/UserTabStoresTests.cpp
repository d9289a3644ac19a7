/*
 * Checks that a user hands out the same tab session and tab history on repeated calls, keeps their
 * changes when they are released, and lets the session join syncing once it is created.
 */
#include "models/tabs/store/TabsTestSupport.h"

#include "users/icloud/iCloudManager.h"
#include "models/tabs/history/TabsHistory.h"

#include <algorithm>

namespace vu::test {

using UserTabStoresTest = TabsTest;

TEST_F(UserTabStoresTest, AUserKeepsItsTabStoresAndReleasingThemLosesNoChange)
{
    auto& user = makeUser();
    auto& session = user.tabSession();
    EXPECT_EQ(&user.tabSession(), &session);
    EXPECT_EQ(session.user(), &user);
    EXPECT_EQ(session.sessionFolder(), *user.folder() / "session");
    EXPECT_EQ(&user.tabsHistory(), &user.tabsHistory());
    session.appendTab("W", "1", "", false, platform::Dictionary { { "id", "a" } });
    user.tabsHistory().addClosedTab(*platform::URL::create("https://a.example/"), "A", std::nullopt);

    // No time has passed for a delayed save. The checks below ask the user again, because
    // `session` may no longer be valid after the release.
    user.releaseStores({});

    EXPECT_EQ(idsOf(user.tabSession().tabs("W", "1", "", false, false)), std::vector<std::string> { "a" });
    EXPECT_EQ(user.tabsHistory().count(), 1);
}

TEST_F(UserTabStoresTest, TheTabSessionJoinsTheUsersSyncPassesOnceItExists)
{
    auto& user = makeUser();
    auto& manager = iCloudManager::forUser(user);
    // Copied before the first `tabSession()` call, which is what adds the new entry.
    auto before = manager.syncStores();
    EXPECT_EQ(std::ranges::count(before, static_cast<iCloudSyncProtocol*>(&user.settings())), 1);

    auto& session = user.tabSession();

    auto stores = manager.syncStores();
    ASSERT_EQ(stores.size(), before.size() + 1);
    EXPECT_EQ(stores.back(), static_cast<iCloudSyncProtocol*>(&session));
}

} // namespace vu::test
