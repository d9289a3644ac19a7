/*
 * Checks how the user's search engines are divided into a shown and a hidden list for the start
 * page. The tests fill the collection with setEngines, let syncSearchEngines bring both lists in
 * line with it, and read the titles back from the settings, where the lists are kept. Showing and
 * hiding work on indexes into those lists, so a synchronisation has to come first. pageHTML
 * synchronises too, and two tests rely on that instead of calling it directly.
 */
#include "QuickstarterTestSupport.h"

#include "models/addressbar/search/SearchEngines.h"
#include "platform/foundation/NotificationCenter.h"

namespace vu::test {

class QuickstarterSearchEnginesTest : public QuickstarterTest {
protected:
    // The user's engines "E1" … "En", each searching "https://eN.org/?q=%@".
    void setEngines(int count, std::optional<int> defaultIndex = std::nullopt)
    {
        platform::Array records;
        for (int index = 1; index <= count; ++index)
            records.emplace_back(engine(index));
        // The default index is a position in these items, so they are put in place first. Index 2
        // means "E3".
        user().searchEngines().setItems(std::move(records));
        user().searchEngines().setDefaultEngineIndex(defaultIndex);
    }
    static platform::Dictionary engine(int number)
    {
        auto name = "E" + std::to_string(number);
        return { { "title", platform::Value(name) }, { "url", platform::Value("https://e" + std::to_string(number) + ".org/?q=%@") } };
    }
    static std::vector<std::string> titles(const std::vector<platform::Dictionary>& records)
    {
        std::vector<std::string> list;
        for (const auto& record : records)
            list.emplace_back(recordText(record, "title"));
        return list;
    }
    std::vector<std::string> active() { return titles(user().settings().quickstarterSearchEngines()); }
    std::vector<std::string> hidden() { return titles(user().settings().quickstarterHiddenSearchEngines()); }
};

TEST_F(QuickstarterSearchEnginesTest, FirstUseShowsTheDefaultAndFiveOthersInCollectionOrder)
{
    // The default, E3, lies among the first engines. With it the five others are E1, E2, E4, E5
    // and E6, and the six are shown in collection order rather than with the default in front.
    setEngines(10, 2);
    store().syncSearchEngines();
    EXPECT_EQ(active(), (std::vector<std::string> { "E1", "E2", "E3", "E4", "E5", "E6" }));
    EXPECT_EQ(hidden(), (std::vector<std::string> { "E7", "E8", "E9", "E10" }));
}

TEST_F(QuickstarterSearchEnginesTest, KeepsActiveEnginesAcrossSchemeAndMarkerChangesAndHidesNewOnes)
{
    setEngines(3);
    store().syncSearchEngines();
    store().hideSearchEngine(0);
    EXPECT_EQ(active(), (std::vector<std::string> { "E2", "E3" }));
    EXPECT_EQ(hidden(), (std::vector<std::string> { "E1" }));

    // Scheme, search marker and title all change, yet the engine keeps its place in the shown list
    // and takes over the new title.
    auto changed = engine(3);
    changed.insert_or_assign("url", platform::Value("http://e3.org/?q="));
    changed.insert_or_assign("title", platform::Value("Three"));
    auto records = user().searchEngines().items();
    records[2] = platform::Value(changed);
    // E4 is new to both lists and goes to the hidden one, although only two engines are shown at
    // that point.
    records.emplace_back(engine(4));
    user().searchEngines().setItems(std::move(records));
    store().syncSearchEngines();
    EXPECT_EQ(active(), (std::vector<std::string> { "E2", "Three" })) << "refreshed from the collection";
    EXPECT_EQ(hidden(), (std::vector<std::string> { "E1", "E4" }));

    // E2 and "Three" are gone from the collection and leave the list. E1 stays hidden even though
    // nothing is shown any more: no engine moves up to fill the gap.
    user().searchEngines().setItems({ platform::Value(engine(1)) });
    store().syncSearchEngines();
    EXPECT_TRUE(active().empty());
    EXPECT_EQ(hidden(), (std::vector<std::string> { "E1" }));
}

TEST_F(QuickstarterSearchEnginesTest, AnEngineDeletedFromTheCollectionLeavesTheStartPage)
{
    struct Case {
        int engines;
        int deleted;
        std::vector<std::string> active;
        std::vector<std::string> hidden;
    };
    // Without a default engine the first use shows five. With seven engines E6 and E7 start
    // hidden, and deleting E3 leaves four shown without bringing E6 forward. Deleting E7 touches
    // the hidden list only.
    for (const auto& [count, deleted, active, hidden] : std::vector<Case> {
             { 3, 2, { "E1", "E3" }, {} },
             { 7, 3, { "E1", "E2", "E4", "E5" }, { "E6", "E7" } },
             { 7, 7, { "E1", "E2", "E3", "E4", "E5" }, { "E6" } },
         }) {
        // Both lists are emptied so that each case starts as a first use and not from the lists of
        // the case before.
        for (auto key : { "quickstarterSearchEngines", "quickstarterHiddenSearchEngines" })
            user().settings().setValue(platform::Value(platform::Array {}), key);
        setEngines(count);
        store().syncSearchEngines();
        auto records = user().searchEngines().items();
        records.erase(records.begin() + (deleted - 1));
        user().searchEngines().setItems(std::move(records));

        // No call to syncSearchEngines after the deletion: making the page has to drop the engine
        // by itself.
        auto page = store().pageHTML();
        EXPECT_EQ(page.find("title:\"E" + std::to_string(deleted) + "\""), std::string::npos) << count << " engines, E" << deleted << " deleted";
        // The case's own names hide the fixture's methods here, so "this" is needed to reach them.
        EXPECT_EQ(this->active(), active) << count << " engines, E" << deleted << " deleted";
        EXPECT_EQ(this->hidden(), hidden) << count << " engines, E" << deleted << " deleted";
    }
}

TEST_F(QuickstarterSearchEnginesTest, TheUsersOrderStaysWhenEveryEngineIsShown)
{
    setEngines(3);
    store().syncSearchEngines();
    auto shown = user().settings().quickstarterSearchEngines();
    // The collection still runs from E1 to E3. Since no engine is missing or new, the
    // synchronisation must not put the user's order back to that.
    std::ranges::reverse(shown);
    user().settings().setValue(platform::Value(platform::Array(shown.begin(), shown.end())), "quickstarterSearchEngines");
    store().pageHTML();
    EXPECT_EQ(active(), (std::vector<std::string> { "E3", "E2", "E1" }));
    EXPECT_TRUE(hidden().empty());
}

TEST_F(QuickstarterSearchEnginesTest, WritesNothingWhenTheListsCoverEveryEngine)
{
    setEngines(2);
    store().syncSearchEngines();
    int writes = 0;
    // Added after the first synchronisation, which does write, so that the count belongs to the
    // second. settle() comes before the check so that a late notification would still be counted.
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        "settingsHaveChanged", [&](const platform::Notification&) { ++writes; });
    store().syncSearchEngines();
    settle();
    EXPECT_EQ(writes, 0);
}

TEST_F(QuickstarterSearchEnginesTest, MovesEnginesBetweenTheListsOnlyForIndexesInside)
{
    setEngines(8);
    store().syncSearchEngines();
    // The index counts in the hidden list, which holds E6, E7 and E8, so 1 names E7. It joins the
    // shown list at the end, not at its place in the collection.
    store().showSearchEngine(1);
    EXPECT_EQ(active(), (std::vector<std::string> { "E1", "E2", "E3", "E4", "E5", "E7" }));
    // Now two engines are hidden and six shown, so 5, -1 and 6 all lie outside; 6 is the first
    // index past the end.
    store().showSearchEngine(5);
    store().hideSearchEngine(-1);
    store().hideSearchEngine(6);
    EXPECT_EQ(active().size(), 6u);
    EXPECT_EQ(hidden(), (std::vector<std::string> { "E6", "E8" }));
}

TEST_F(QuickstarterSearchEnginesTest, EnginesTextUsesTheAppsSearchFormAndEscapesTitles)
{
    // The text is made from the records passed in, so the collection can be empty.
    setEngines(0);
    platform::Dictionary quoted { { "title", platform::Value("Say \"hi\" </script>") }, { "url", platform::Value("https://s.org/?q=%@") },
        { "icon", platform::Value("SE_Google.png") } };
    // An address that is neither http nor https stays as it is, and a missing icon leaves the bare
    // image scheme.
    platform::Dictionary plain { { "title", platform::Value("Plain") }, { "url", platform::Value("ftp://x") } };
    EXPECT_EQ(store().searchEnginesText({ quoted, plain }),
        R"({title:"Say \"hi\" \u003c/script\u003e",url:"qses://s.org/?q=%@",icon:"quickstarterimage://SE_Google.png"},)"
        R"({title:"Plain",url:"ftp://x",icon:"quickstarterimage://"})");
    EXPECT_EQ(store().searchEnginesText({}), "");
}

} // namespace vu::test
