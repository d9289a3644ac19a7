/*
 * Checks the menu of tab groups and what follows from choosing one of its entries. An entry
 * carries an index, which tabGroupMenuIndex reads back and fileLinkInTabGroup takes to store a
 * link in that group. The outcome tells the caller whether the link was filed, a group should be
 * shown or the link should open in place, and the tests read the session again to see what was
 * stored.
 */
#include "browser/window/TabGroupLinks.h"

#include "browser/window/WindowServicesTestSupport.h"
#include "models/tabs/store/TabSession.h"

#include <gtest/gtest.h>

using namespace vu;

namespace {

class TabGroupLinksTest : public vu::test::WindowServicesTest {
protected:
    TabSession& session() { return user().tabSession(); }
    static constexpr std::string_view kWindow = "window-1";
    static constexpr std::string_view kPane = "pane-1";
};

std::vector<std::string> indexes(const platform::Array& entries)
{
    std::vector<std::string> result;
    // An entry without an index, such as a separator, falls back to the bar.
    for (auto& entry : entries)
        result.emplace_back(entry["idx"].stringValue("|"));
    return result;
}

} // namespace

TEST_F(TabGroupLinksTest, TheMenuListsTheStandardTabsTheGroupsAndANewGroup)
{
    EXPECT_EQ(indexes(tabGroupMenuEntries(session())), (std::vector<std::string> { "-1", "|", "-2" }));
    session().addGroup("Work");
    session().addGroup("Play");
    auto entries = tabGroupMenuEntries(session());
    // Groups count from 0 between the fixed -1 and -2, and having groups brings a second
    // separator. Position and index therefore differ: entries[2] holds 0 and entries[5] holds -2.
    EXPECT_EQ(indexes(entries), (std::vector<std::string> { "-1", "|", "0", "1", "|", "-2" }));
    EXPECT_EQ(entries[3]["title"].stringValue(), "Play");

    EXPECT_EQ(tabGroupMenuIndex(*entries[2].dictionary()), 0);
    EXPECT_EQ(tabGroupMenuIndex(*entries[5].dictionary()), -2);
    EXPECT_EQ(tabGroupMenuIndex(platform::Dictionary {}), std::nullopt);
    EXPECT_EQ(tabGroupMenuIndex(platform::Dictionary { { "idx", "+3" } }), 3);
    // The whole text must be a number, so trailing characters give nullopt rather than 3, while a
    // leading plus is accepted.
    EXPECT_EQ(tabGroupMenuIndex(platform::Dictionary { { "idx", "3x" } }), std::nullopt);
}

TEST_F(TabGroupLinksTest, FilesTheLinkInAnotherGroupWithAnIdAndShowsItInTheForeground)
{
    auto work = session().addGroup("Work");
    auto link = *platform::URL::create("https://news.example/story");

    // Index 0 is the group just added, whose id is in work. The last two arguments are foreground
    // and private.
    auto background = fileLinkInTabGroup(session(), kWindow, kPane, 0, link, false, true);
    ASSERT_TRUE(background);
    EXPECT_TRUE(std::holds_alternative<LinkFiled>(*background));
    auto tabs = session().tabs(kWindow, kPane, work, false, false);
    ASSERT_TRUE(tabs);
    ASSERT_EQ(tabs->size(), 1u);
    EXPECT_EQ((*tabs)[0]["url"].stringValue(), "https://news.example/story");
    // The link brings no title, so its host stands in; about:blank below has no host and gets a
    // dash.
    EXPECT_EQ((*tabs)[0]["title"].stringValue(), "news.example");
    EXPECT_TRUE((*tabs)[0]["private"].boolValue());
    // The length of a UUID in text form: 32 hex digits and 4 hyphens.
    EXPECT_EQ((*tabs)[0]["id"].stringValue().size(), 36u);
    // The pane's own group is left alone.
    auto own = session().tabs(kWindow, kPane, "", false, false);
    // No stored list and an empty list both count as untouched.
    EXPECT_TRUE(!own || own->empty());

    auto foreground = fileLinkInTabGroup(session(), kWindow, kPane, 0, *platform::URL::create("about:blank"), true, false);
    ASSERT_TRUE(foreground);
    // std::get throws if the outcome is of another kind, which also fails the test.
    EXPECT_EQ(std::get<ShowTabGroup>(*foreground).groupId, work);
    tabs = session().tabs(kWindow, kPane, work, false, false);
    EXPECT_EQ((*tabs)[1]["title"].stringValue(), "-");
    EXPECT_NE((*tabs)[0]["id"], (*tabs)[1]["id"]);
    // The link filed in the foreground is the group's active tab, and only it.
    EXPECT_FALSE((*tabs)[0]["active"].boolValue());
    EXPECT_TRUE((*tabs)[1]["active"].boolValue());

    // One filed in the background leaves the active tab where it was.
    fileLinkInTabGroup(session(), kWindow, kPane, 0, link, false, false);
    tabs = session().tabs(kWindow, kPane, work, false, false);
    ASSERT_EQ(tabs->size(), 3u);
    EXPECT_TRUE((*tabs)[1]["active"].boolValue());
    EXPECT_FALSE((*tabs)[2]["active"].boolValue());
}

TEST_F(TabGroupLinksTest, TheShownGroupOpensTheLinkHereAndAMissingGroupDoesNothing)
{
    auto link = *platform::URL::create("https://news.example/");
    // -1 stands for the standard tabs, which this pane is showing, so the link is left for the
    // caller to open.
    auto outcome = fileLinkInTabGroup(session(), kWindow, kPane, -1, link, true, false);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(std::holds_alternative<OpenLinkHere>(*outcome));
    // No group was added in this test, so index 4 is out of range and the result is empty.
    EXPECT_FALSE(fileLinkInTabGroup(session(), kWindow, kPane, 4, link, true, false));
}
