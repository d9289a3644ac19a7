/*
 * Checks the named tab groups of one user's tab store: how they are created, updated, filled from
 * open tabs, announced and given icons. Each test makes its groups through store() and then looks
 * at the store's own answers, at the files in the session folder, or at a second store that reopen
 * starts on the same data. Group ids come from the test clock and change notices from a timer, so
 * a test moves m_clock to choose both.
 */
#include "TabsTestSupport.h"

#include "foundation/locale/SystemVersion.h"

#include <gmock/gmock.h>

namespace vu::test {

namespace {

    using ::testing::ElementsAre;
    using ::testing::Not;

    class TabGroupsTest : public TabsTest {
    protected:
        TabGroupsTest()
            : m_user(makeUser())
        {
        }

        TabSession& store() { return m_user.tabSession(); }
        std::filesystem::path file(std::string_view name) const { return sessionFolder(m_user) / name; }

        User& m_user;
    };

} // namespace

TEST_F(TabGroupsTest, GroupsAreWrittenAtOnceAndReadByTheNextStore)
{
    auto first = store().addGroup("Work");
    m_clock.advance(std::chrono::seconds(2));
    auto second = store().addGroup("");
    store().updateGroup(platform::Dictionary { { "id", first }, { "title", "Job" }, { "favIcon", "star.square" } });
    // An empty id and an id that no group has must change nothing: neither call may add a third
    // group or retitle one of the two.
    store().updateGroup(platform::Dictionary { { "id", "" }, { "title", "none" } });
    store().updateGroup(platform::Dictionary { { "id", "123.0" }, { "title", "unknown" } });

    // No save delay is waited out here, so both groups and the update have to be on disk already.
    auto next = reopen(m_user);

    ASSERT_EQ(next->tabGroups().size(), 2u);
    EXPECT_EQ(next->groupTitle(0), "Job");
    EXPECT_EQ(next->tabGroups()[0]["favIcon"].stringValue(), "star.square");
    EXPECT_EQ(next->groupTitle(1), "");
    EXPECT_EQ(next->tabGroups()[1]["id"].stringValue(), second);
    // A group made by addGroup starts with an empty tab list; one made from no tabs has no list at
    // all, as a later test shows.
    EXPECT_EQ(next->tabGroups()[1]["tabs"], platform::Value(platform::Array {}));
    // The standard group's title for no group.
    EXPECT_EQ(next->groupTitle(std::nullopt), "Tabs");
    EXPECT_EQ(next->groupTitle(5), "Tabs");
}

TEST_F(TabGroupsTest, AGroupIdIsTheCreationTimeWithADecimalPointAndNeverRepeats)
{
    // 2024-01-01 00:00:00 UTC, a whole second.
    auto first = store().addGroup("A");
    // The clock stands still between these two calls, so the time alone would give the same id
    // twice.
    auto second = store().addGroup("B");
    m_clock.advance(std::chrono::milliseconds(250));
    auto third = store().addGroup("C");

    // The id counts seconds from the start of 2001: 8400 days of 86400 seconds up to the start of
    // 2024 make 725760000.
    EXPECT_EQ(first, "725760000.0");
    EXPECT_NE(second, first);
    // The clash is settled by the smallest possible step, the next double above the first id.
    EXPECT_EQ(std::stod(second), std::nextafter(725760000.0, 1e10));
    EXPECT_EQ(third, "725760000.25");
}

TEST_F(TabGroupsTest, AGroupFromTheOpenTabsTakesThemAndTheStandardListKeepsCopies)
{
    std::vector<FakeTab> open { FakeTab("A", "https://a.example/"), FakeTab("B", "https://b.example/") };
    open[0].state = bytes("state A");
    store().saveTabs("W", "1", pointers(open));
    ASSERT_TRUE(writeFile(file("A.jpg"), "picture A"));
    auto tabs = pointers(open);

    // The pane shows the standard list here, so the new group takes A and B under their own ids
    // and the pane switches to it.
    auto group = store().addGroupFromTabs("W", "1", "Trip", std::span<SessionTab* const>(tabs));

    EXPECT_THAT(idsOf(store().tabs("W", "1", group, false, false)), ElementsAre("A", "B"));
    EXPECT_EQ(store().session("W", "1", false)["group"].stringValue(), group);
    auto copies = idsOf(store().tabs("W", "1", "", true, false));
    ASSERT_EQ(copies.size(), 2u);
    // The standard list needs new ids, since state and picture files are named after the id and
    // two lists would otherwise share them. The files are copied along with the records.
    EXPECT_THAT(copies, ::testing::Each(Not(::testing::AnyOf("A", "B"))));
    EXPECT_EQ(readFile(file(copies[0] + ".state")), "state A");
    EXPECT_EQ(readFile(file(copies[0] + ".jpg")), "picture A");
    EXPECT_EQ(store().currentGroupTitle("W", "1", ""), "Trip");
}

TEST_F(TabGroupsTest, AGroupFromAnotherGroupsTabsGetsRecordsOfItsOwn)
{
    auto first = store().addGroup("First");
    store().setSessionGroup("W", "1", first);
    std::vector<FakeTab> open { FakeTab("A", "https://a.example/") };
    open[0].state = bytes("state A");
    store().saveTabs("W", "1", pointers(open));
    auto tabs = pointers(open);

    // A already belongs to the first group, which keeps it, so this time the new group gets the
    // copy.
    auto second = store().addGroupFromTabs("W", "1", "Second", std::span<SessionTab* const>(tabs));

    EXPECT_THAT(idsOf(store().tabs("W", "1", first, false, false)), ElementsAre("A"));
    auto copied = idsOf(store().tabs("W", "1", second, false, false));
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_NE(copied[0], "A");
    EXPECT_EQ(readFile(file(copied[0] + ".state")), "state A");
}

TEST_F(TabGroupsTest, AGroupFromNoTabsHasNoTabList)
{
    auto group = store().addGroupFromTabs("W", "1", "Empty", std::nullopt);

    EXPECT_FALSE(store().tabGroups().back().dictionary()->contains("tabs"));
    EXPECT_FALSE(store().tabs("W", "1", group, false, false));
    // The pane now shows the new group, so an empty group id leads to the group's missing list.
    // With the next argument true, the standard list is read instead, and it is empty rather than
    // missing.
    EXPECT_FALSE(store().tabs("W", "1", "", false, false));
    EXPECT_EQ(store().tabs("W", "1", "", true, false), platform::Array {});
}

TEST_F(TabGroupsTest, ABurstOfGroupChangesGivesOneNoticeWithTheLastIds)
{
    Notices notices(TabSession::kTabGroupHasChangedNotification);
    store().scheduleGroupChangeNotification("G1", "W1", "1");
    m_clock.advance(std::chrono::milliseconds(200));
    store().scheduleGroupChangeNotification("G2", std::nullopt, "2");
    m_clock.advance(std::chrono::milliseconds(300));
    store().scheduleGroupChangeNotification("G3", "W3", std::nullopt);
    store().scheduleGroupChangeNotification("", "W4", "4");
    // The last calls came at 500 ms. The notice is still due at 1499 ms and comes at 1500, so a
    // call restarts the wait.
    m_clock.advance(std::chrono::milliseconds(999));
    EXPECT_TRUE(notices.posted.empty());

    m_clock.advance(std::chrono::milliseconds(1));

    ASSERT_EQ(notices.posted.size(), 1u);
    // The call with an empty group id leaves no trace, so W4 is absent. The missing browser id of
    // the G3 call replaces the earlier "2".
    EXPECT_EQ(TabSession::GroupChange::from(notices.posted[0]),
        (TabSession::GroupChange { "W3", std::nullopt, "G3" }));
}

TEST_F(TabGroupsTest, TheGroupIconsFollowTheSystemVersion)
{
    struct Case {
        int major;
        std::size_t count;
        std::string first;
    };
    for (auto [major, count, first] : { Case { 15, 68, "circle.dotted" }, Case { 16, 75, "square.dotted" },
             Case { 17, 76, "square.dotted" } }) {
        auto icons = TabSession::groupIcons(OperatingSystemVersion { major, 0, 0 });
        EXPECT_EQ(icons.size(), count);
        EXPECT_EQ(icons.front(), first);
        EXPECT_EQ(icons.back(), "z.square");
    }
    // Without an argument the list is as long as the one for version 17.
    EXPECT_EQ(TabSession::groupIcons().size(), 76u);
}

} // namespace vu::test
