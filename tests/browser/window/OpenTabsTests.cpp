/*
 * Checks three views of the same open-tab list: an HTML page, a property list and address-bar
 * suggestions. Each test builds its tabs with tab(), passes them to one of the functions and
 * inspects the text, the parsed list or the dictionaries that come back. The tests share no state,
 * so their order does not matter.
 */
#include "browser/window/OpenTabs.h"

#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

using namespace vu;

namespace {

// Without an address the tab's url stays empty, which is how the cases below make a tab that has
// nothing to link to.
OpenTabFacts tab(std::string id, std::string title, std::optional<std::string> address, bool isPrivate = false)
{
    std::optional<platform::URL> url;
    if (address)
        url = platform::URL::create(*address);
    return { std::move(id), std::move(title), url, isPrivate };
}

// The search resumes one character after each hit, so overlapping occurrences count too.
std::size_t count(const std::string& text, std::string_view what)
{
    std::size_t found = 0;
    for (auto position = text.find(what); position != std::string::npos; position = text.find(what, position + 1))
        ++found;
    return found;
}

// Keeps the order of the suggestions, so comparing the ids also checks the order.
std::vector<std::string> ids(const ItemsCollection::Suggestions& suggestions)
{
    std::vector<std::string> result;
    for (auto& entry : suggestions)
        result.emplace_back(platform::Value(entry)["tab"].stringValue());
    return result;
}

} // namespace

TEST(OpenTabsPage, AnEmptyPaneShowsTheHeaderAndSixAlternatingFillerRows)
{
    auto page = openTabsHTML({});
    EXPECT_TRUE(page.starts_with("<html><head><style>body{background-color:white;"));
    EXPECT_EQ(count(page, "<tr"), 6u);
    EXPECT_EQ(count(page, "&nbsp;"), 6u);
    // The first filler row has the darker colour; three of the six rows carrying it is what
    // alternation gives.
    EXPECT_LT(page.find("#fdfdfd"), page.find("#ffffff"));
    EXPECT_EQ(count(page, "#fdfdfd"), 3u);
    EXPECT_FALSE(page.ends_with("</html>"));
}

TEST(OpenTabsPage, NumbersTabsByPositionAndEscapesTitlesAndAddresses)
{
    std::vector<OpenTabFacts> tabs {
        tab("a", "First", "https://a.example/"),
        tab("b", "no address", std::nullopt),
        tab("c", "<script>alert(1)</script>", "https://c.example/it's?a=1&b=2"),
    };
    auto page = openTabsHTML(tabs);
    EXPECT_NE(page.find("<td align='left'>0</td>"), std::string::npos);
    // The tab without address takes no row but uses up its number.
    EXPECT_EQ(page.find("<td align='left'>1</td>"), std::string::npos);
    EXPECT_NE(page.find("<td align='left'>2</td>"), std::string::npos);
    EXPECT_NE(page.find("href='https://c.example/it%27s?a=1&amp;b=2'"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    // The filler goes by the tabs handed in, not by the rows shown: 6 - 3 tabs = 3, although two
    // rows have content.
    EXPECT_EQ(count(page, "&nbsp;"), 3u);
}

TEST(OpenTabsPage, SevenTabsGetNoFillerAndPrivateTabsStayOut)
{
    std::vector<OpenTabFacts> tabs;
    for (int index = 0; index < 7; ++index)
        tabs.push_back(tab(std::to_string(index), "T", "https://example.com/" + std::to_string(index)));
    tabs.push_back(tab("p", "Secret", "https://private.example/", true));
    auto page = openTabsHTML(tabs);
    // Seven rows for seven public tabs means neither filler nor a row for the private eighth.
    EXPECT_EQ(count(page, "<tr"), 7u);
    EXPECT_EQ(page.find("private.example"), std::string::npos);

    // The property list drops the private tab as well, which leaves index 6 as its last entry.
    auto list = platform::parsePropertyList(*openTabsList(tabs));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 7u);
    EXPECT_EQ((*list)[6]["url"].stringValue(), "https://example.com/6");
}

TEST(OpenTabsList, RecordsEveryTabWithAnEmptyAddressWhenItHasNone)
{
    // Unlike the page, the list keeps a tab without an address and writes an empty string for it.
    std::vector<OpenTabFacts> tabs { tab("a", "A", "https://a.example/x"), tab("b", "B", std::nullopt) };
    auto list = platform::parsePropertyList(*openTabsList(tabs));
    ASSERT_TRUE(list);
    EXPECT_EQ(*list,
        platform::Value(platform::Array {
            platform::Dictionary { { "url", "https://a.example/x" }, { "title", "A" } },
            platform::Dictionary { { "url", "" }, { "title", "B" } },
        }));
    EXPECT_EQ(*platform::parsePropertyList(*openTabsList({})), platform::Value(platform::Array {}));
}

TEST(OpenTabSuggestions, MatchTitleOrShownAddressWhateverTheCase)
{
    // Tab 2 has "Weather" in its path and an upper-case host, tab 3 needs case folding that turns
    // ß into ss, and tab 4 has no address and is expected in no result.
    std::vector<OpenTabFacts> tabs {
        tab("1", "Weather Report", "https://weather.example/today"),
        tab("2", "News", "https://NEWS.example/Weather"),
        tab("3", "Straße", "https://streets.example/"),
        tab("4", "Nothing", std::nullopt),
    };
    // Empty text matches each tab with an address even when both flags are off.
    struct Case {
        std::string text;
        bool matchAddress;
        bool matchTitle;
        std::vector<std::string> expected;
    } cases[] = {
        { "weather", true, true, { "1", "2" } },
        { "WEATHER", true, true, { "1", "2" } },
        { "WEATHER", false, true, { "1" } },
        { "news.example", true, false, { "2" } },
        { "news.example", false, true, {} },
        { "STRASSE", false, true, { "3" } },
        { "", false, false, { "1", "2", "3" } },
    };
    for (auto& test : cases) {
        // A limit of 10 exceeds the four tabs, so matching alone decides the result.
        auto found = matchingOpenTabs(tabs, test.text, 10, test.matchAddress, test.matchTitle, IDNDisplayMode::decoded);
        EXPECT_EQ(ids(found), test.expected) << test.text << " " << test.matchAddress << test.matchTitle;
    }
}

TEST(OpenTabSuggestions, StopAtTheLimitInTabOrderAndCarryTitleAddressAndId)
{
    std::vector<OpenTabFacts> tabs;
    for (int index = 0; index < 5; ++index)
        tabs.push_back(tab("t" + std::to_string(index), "Page", "https://example.com/" + std::to_string(index)));
    // All five titles match; the limit of 2 keeps t0 and t1.
    auto found = matchingOpenTabs(tabs, "page", 2, true, true, IDNDisplayMode::decoded);
    EXPECT_EQ(ids(found), (std::vector<std::string> { "t0", "t1" }));
    // Compares the whole dictionary, so an added key would fail here as well as a wrong value.
    EXPECT_EQ(found[1],
        (platform::Dictionary { { "title", "Page" }, { "url", "https://example.com/1" }, { "tab", "t1" } }));
}
