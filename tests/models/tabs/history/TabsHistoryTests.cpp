/*
 * Checks the list of closed tabs a user can reopen: what gets recorded, how the limit trims it,
 * and how entries are read back, removed and saved. Tests record tabs through `close` or
 * `addClosedTab` and compare the stored addresses, oldest first. The limit is read from the user's
 * "tabHistorySize" setting at the time a tab is closed, so the order of `setLimit` and `close`
 * decides the outcome.
 */
#include "models/tabs/store/TabsTestSupport.h"

#include "models/tabs/history/TabsHistory.h"

#include <gmock/gmock.h>

namespace vu::test {

namespace {

    using ::testing::ElementsAre;
    
    // The result is dereferenced unchecked, so pass only text that parses. The malformed address
    // further down is therefore put into a record as plain text.
    platform::URL url(std::string_view text) { return *platform::URL::create(text); }

    class TabsHistoryTest : public TabsTest {
    protected:
        TabsHistoryTest()
            : m_user(makeUser())
        {
        }

        TabsHistory& history() { return m_user.tabsHistory(); }
        // Takes any property list value, so that a test can also store a limit of the wrong type
        // or none.
        void setLimit(platform::Value limit) { m_user.settings().setValue(std::move(limit), "tabHistorySize"); }
        void close(std::string_view address, std::string_view title = "")
        {
            history().addClosedTab(url(address), title, std::nullopt);
        }
        std::vector<std::string> addresses()
        {
            std::vector<std::string> result;
            for (const auto& item : history().items())
                result.emplace_back(item["url"].stringValue());
            return result;
        }

        User& m_user;
    };

} // namespace

TEST_F(TabsHistoryTest, ANewUserKeepsTwentyFiveClosedTabs)
{
    EXPECT_EQ(history().historyLimit(), 25);
    EXPECT_EQ(history().storageFileName(), "closedtabs.plist");
}

TEST_F(TabsHistoryTest, ClosedTabsAreKeptWithinTheLimitOncePerAddress)
{
    struct Case {
        std::string name;
        platform::Value limit;
        std::vector<std::string> closed;
        std::vector<std::string> expected;
    };
    // With a limit of 3, closing a to d after "old" leaves b, c and d. Where the limit is missing,
    // not positive or not an integer, nothing is recorded and nothing is trimmed, so "old" stays
    // alone.
    const std::vector<Case> cases {
        { "the oldest go", 3, { "https://a/", "https://b/", "https://c/", "https://d/" },
            { "https://b/", "https://c/", "https://d/" } },
        { "an address closed again moves to the end", 5, { "https://a/", "https://b/", "https://a/" },
            { "https://old/", "https://b/", "https://a/" } },
        { "case and a trailing slash tell addresses apart", 5,
            { "https://a.example/X", "https://a.example/x", "https://a.example/x/" },
            { "https://old/", "https://a.example/X", "https://a.example/x", "https://a.example/x/" } },
        { "about pages are not recorded", 5, { "about:blank", "about:reader?url=x" }, { "https://old/" } },
        { "no limit", platform::Value(), { "https://a/" }, { "https://old/" } },
        { "a limit of zero", 0, { "https://a/" }, { "https://old/" } },
        { "a negative limit", -2, { "https://a/" }, { "https://old/" } },
        { "a limit in a text", "3", { "https://a/" }, { "https://old/" } },
        { "a limit in a real", 3.0, { "https://a/" }, { "https://old/" } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        history().setItems({});
        setLimit(5);
        // Recorded under a valid limit before the row's own limit is set; otherwise the rows with
        // an unusable limit could not show that existing entries survive.
        close("https://old/");
        setLimit(test.limit);

        for (const auto& address : test.closed)
            close(address);

        EXPECT_EQ(addresses(), test.expected);
    }
}

TEST_F(TabsHistoryTest, AClosedTabComesBackWithItsTitleAndState)
{
    history().setItems({});
    history().addClosedTab(url("https://a.example/"), "A", bytes("back list"));
    history().addClosedTab(url("https://b.example/"), "", std::nullopt);

    auto last = history().lastClosedTab();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->url.absoluteString(), "https://b.example/");
    EXPECT_EQ(last->title, "");
    EXPECT_FALSE(last->state);
    // A tab without state has no "state" key at all, rather than an empty value.
    EXPECT_FALSE(history().items()[1].dictionary()->contains("state"));
    auto first = history().closedTab(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->state, bytes("back list"));

    EXPECT_FALSE(history().closedTab(2));
    EXPECT_FALSE(history().closedTab(-1));
    // These become entries 2 and 3: one lacks a title, the other has an address that does not
    // parse. Both exist in the list, yet neither is returned as a closed tab.
    history().appendItem(platform::Dictionary { { "url", "https://no-title.example/" } });
    history().appendItem(platform::Dictionary { { "url", "http://[not an address" }, { "title", "x" } });
    EXPECT_FALSE(history().closedTab(2));
    EXPECT_FALSE(history().lastClosedTab());
    history().setItems({});
    EXPECT_FALSE(history().lastClosedTab());
}

TEST_F(TabsHistoryTest, ALowerLimitTakesEffectWithTheNextClosedTab)
{
    setLimit(10);
    for (auto address : { "https://a/", "https://b/", "https://c/", "https://d/" })
        close(address);
    setLimit(2);
    EXPECT_EQ(history().count(), 4);

    // Trimming happens here and in one go: of the five entries a to e, the three oldest are
    // dropped.
    close("https://e/");

    EXPECT_THAT(addresses(), ElementsAre("https://d/", "https://e/"));
}

TEST_F(TabsHistoryTest, RemovingAnAddressTakesItsEntry)
{
    for (auto address : { "https://a/", "https://b/" })
        close(address);

    history().removeClosedTab(url("https://a/"));
    history().removeClosedTab(url("https://unknown/"));

    EXPECT_THAT(addresses(), ElementsAre("https://b/"));
}

TEST_F(TabsHistoryTest, ClosedTabsAreWrittenAndReadAgain)
{
    close("https://a/", "A");
    // Saving is delayed, so the clock has to pass the delay before a second collection can read
    // the file.
    advance(ItemsCollection::kSaveDelay);

    auto reread = ItemsCollection::create<TabsHistory>(&m_user, m_user.folder());

    EXPECT_EQ(reread->items(), history().items());
    EXPECT_TRUE(std::filesystem::exists(*m_user.folder() / "closedtabs.plist"));
}

} // namespace vu::test
