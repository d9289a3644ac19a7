// The rule lists each page gets: its key, the run that looks lists up and compiles the missing
// ones, the requests that join a run, and the procedural filters that run by script.

#include "FilterTestSupport.h"

#include "platform/web/ContentRuleList.h"
#include "platform/web/ContentRuleListStore.h"
#include "platform/runloop/ProcessQuit.h"
#include "platform/web/UserContentController.h"
#include "platform/web/WebEngine.h"
#include "platform/web/support/HeldCompilationsEngine.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace vu::test {

namespace {

    class FixedCookieRules final : public CookieRuleSource {
    public:
        std::optional<platform::Dictionary> cookieRuleCollection() override { return collection; }
        std::string ruleListHash() override { return hash; }

        std::optional<platform::Dictionary> collection;
        std::string hash { "0" };
    };

    class PageRuleLists : public FilterManagerTest {
    protected:
        PageRuleLists()
        {
            CookieRuleSource::setProvider([this](User&) { return &m_cookies; });
        }

        // The identifiers of the lists on the controller, sorted.
        static std::vector<std::string> attached(const platform::UserContentController& controller)
        {
            std::vector<std::string> identifiers;
            for (auto& list : controller.contentRuleLists())
                identifiers.push_back(list->identifier());
            std::ranges::sort(identifiers);
            return identifiers;
        }

        // Asks for the page's lists with the key the tab holds and waits for the answer.
        std::string requestLists(std::shared_ptr<platform::UserContentController> controller,
            std::string currentKey = {}, bool applyFilters = true, bool mustLoadImages = false)
        {
            std::optional<std::string> key;
            filters().ruleListsForPage(applyFilters, mustLoadImages, currentKey, controller,
                [&](std::string received) { key = std::move(received); });
            settle();
            EXPECT_TRUE(key);
            return key.value_or("");
        }

        std::string groupId(int index) const
        {
            return std::string(platform::find(
                *m_user->filters().customCollections().at(static_cast<std::size_t>(index)).dictionary(), "id")
                                   ->stringValue());
        }

        FixedCookieRules m_cookies;
    };

    platform::Dictionary cookieCollection()
    {
        return { { "id", "blockallcookies" }, { "enabled", true },
            { "filters",
                platform::Array {
                    platform::Dictionary { { "enabled", true }, { "filter", ".*" }, { "action", 1 } } } } };
    }

} // namespace

TEST_F(PageRuleLists, NamesEverythingThatDecidesAPagesListsInItsKey)
{
    auto& engine = filters();
    engine.addCustomFilter(std::string("one"), 0);
    engine.addFilterGroup("Two");
    engine.addCustomFilter(std::string("two"), 1);
    engine.setCollectionEnabled(1, false, false, FilterCollectionKind::groups);
    engine.importFilterLists(
        { { { { "url", "https://l.example/a" }, { "id", "A" }, { "enabled", true }, { "filtersCount", 4 } },
              std::nullopt },
            { { { "url", "https://l.example/b" }, { "id", "B" }, { "enabled", true } }, std::nullopt } },
        true, {});
    settle();
    m_cookies.hash = "2stamp";
    auto stamp = engine.hashValue();

    struct Case {
        bool filtersSetting;
        bool showImages;
        bool applyFilters;
        bool mustLoadImages;
        std::string key;
    };
    std::string groups = "-" + groupId(0) + "0";
    const Case cases[] = {
        { false, true, true, false, "_-_-2stamp" },
        { false, false, true, false, "_-I-2stamp" },
        { false, false, true, true, "_-_-2stamp" },
        { true, true, false, false, "_-_-2stamp" },
        { true, true, true, false, stamp + "-_-2stamp" + groups + "-A4" },
        { true, false, true, false, stamp + "-I-2stamp" + groups + "-A4" },
    };
    for (auto& entry : cases) {
        settings().setValue(entry.filtersSetting, "filtersEnabled");
        settings().setValue(entry.showImages, "showImages");
        EXPECT_EQ(engine.pageRuleListKey(entry.applyFilters, entry.mustLoadImages), entry.key)
            << entry.filtersSetting << entry.showImages << entry.applyFilters << entry.mustLoadImages;
    }
}

TEST_F(PageRuleLists, AttachesTheListsOfEnabledCollectionsCompilingMissingOnes)
{
    settings().setValue(true, "filtersEnabled");
    auto& engine = filters();
    engine.addCustomFilter(std::string("one"), 0);
    engine.addFilterGroup("Off");
    engine.addCustomFilter(std::string("off"), 1);
    engine.setCollectionEnabled(1, false, false, FilterCollectionKind::groups);
    m_cookies.collection = cookieCollection();
    settle();
    // Lists compiled earlier are looked up; the images list and the cookie rules are compiled now.
    auto controller = std::make_shared<platform::UserContentController>();
    auto key = requestLists(controller);
    EXPECT_EQ(key, engine.pageRuleListKey(true, false));
    EXPECT_EQ(attached(*controller), (std::vector<std::string> { groupId(0), "blockallcookies", "blockimage" }));

    // Images shown, filters switched off for the page: only the cookie rules.
    settings().setValue(true, "showImages");
    requestLists(controller, key, false);
    EXPECT_EQ(attached(*controller), (std::vector<std::string> { "blockallcookies" }));
    // Nothing at all: the lists go.
    m_cookies.collection.reset();
    m_cookies.hash = "changed";
    requestLists(controller, key, false);
    EXPECT_TRUE(attached(*controller).empty());
}

// A list's JSON is written only when the compilations before it are under way: many asked for
// at once still each report once, those with no rule to compile too, and their lists are kept.
TEST_F(PageRuleLists, CompilationsAskedForAtOnceTakeTurnsAndEachReports)
{
    auto& engine = filters();
    settle();
    std::vector<int> reports(7);
    std::vector<bool> compiled(7);
    for (int index = 0; index < 7; ++index) {
        FilterRules rules { FilterRule::fromRecord({ { "enabled", index % 3 != 0 }, { "filter", "ads" } }) };
        engine.compileRuleList(fmt::format("list{}", index), std::make_shared<const FilterRules>(std::move(rules)),
            [&reports, &compiled, index](auto list, auto) {
                ++reports[static_cast<std::size_t>(index)];
                compiled[static_cast<std::size_t>(index)] = list != nullptr;
            });
    }
    settle();
    EXPECT_EQ(reports, std::vector<int>(7, 1));
    EXPECT_EQ(compiled, (std::vector<bool> { false, true, true, false, true, true, false }));
    std::optional<bool> found;
    engine.ruleListStore()->lookUpContentRuleList("list5", [&](auto list) { found = list.has_value(); });
    settle();
    EXPECT_EQ(found, true);
}

// Only the newest compilation of a list counts: every rule of a group switched on and straight off
// again leaves no list (the "all on" one, which ends later, keeps nothing), and two imports of a
// group in one go leave the second's. The caller of the older hears what the newer made, so the
// import that asked for it completes, and its group stays on.
TEST_F(PageRuleLists, OnlyTheNewestCompilationOfAListIsKept)
{
    auto& engine = filters();
    settle();
    // The rule list the store keeps under the identifier; empty for none.
    auto kept = [&](const std::string& identifier) {
        std::string rules;
        engine.ruleListStore()->lookUpContentRuleList(
            identifier, [&](auto list) {
                if (auto text = list ? (*list)->encodedContentRuleList() : nullptr)
                    rules = *text;
            });
        settle();
        return rules;
    };
    platform::Array records;
    for (int index = 0; index < 2000; ++index)
        records.emplace_back(platform::Dictionary { { "enabled", false }, { "filter", fmt::format("ad{}", index) } });
    engine.addFilterGroup("Large");
    engine.replaceFilterGroup(0, { { "id", "L" }, { "title", "Large" }, { "enabled", true }, { "filters", records } });
    settle();
    ASSERT_TRUE(kept("L").empty());
    engine.setCustomFilterEnabled(0, 0, true, true);
    engine.setCustomFilterEnabled(0, 0, true, false);
    settle();
    EXPECT_TRUE(kept("L").empty()) << "the rules are all off";

    auto group = [](std::initializer_list<const char*> filters) {
        platform::Array records;
        for (auto* filter : filters)
            records.emplace_back(platform::Dictionary { { "enabled", true }, { "filter", filter } });
        return platform::Array { platform::Dictionary { { "id", "G" }, { "title", "G" }, { "enabled", true }, { "filters", records } } };
    };
    std::vector<bool> completions;
    engine.importFilterGroups(group({ "first.example", "second.example" }), true, [&](bool changed) { completions.push_back(changed); });
    engine.importFilterGroups(group({ "third.example" }), true, [&](bool changed) { completions.push_back(changed); });
    settle();
    EXPECT_EQ(completions, (std::vector<bool> { true, true }));
    auto rules = kept("G");
    EXPECT_NE(rules.find("third"), std::string::npos);
    EXPECT_EQ(rules.find("first"), std::string::npos);
    auto& imported = *engine.customCollections().back().dictionary();
    EXPECT_EQ(imported.at("enabled"), platform::Value(true)) << "the newer compilation made a list";

    // A group deleted while its compilation runs leaves no list behind, and its import completes.
    auto removed = group({ "gone.example" });
    removed[0].dictionary()->insert_or_assign("id", "X");
    engine.importFilterGroups(removed, true, [&](bool changed) { completions.push_back(changed); });
    engine.removeFilterGroup(static_cast<int>(engine.customCollections().size()) - 1, FilterCollectionKind::groups);
    settle();
    EXPECT_EQ(completions.size(), 3u);
    EXPECT_TRUE(kept("X").empty());

    // The web engine ends the older compilation last, once the newer has ended and its caller heard
    // of it: the older keeps nothing, and its caller hears of the list that stays.
    auto held = std::make_shared<HeldCompilationsEngine>();
    platform::WebEngine::setDefaultEngine(held);
    std::shared_ptr<void> restore(nullptr, [](void*) { platform::WebEngine::setDefaultEngine(nullptr); });
    auto ruleSet = [](std::initializer_list<const char*> filters) {
        auto records = std::make_shared<FilterRules>();
        for (auto* filter : filters)
            records->push_back(FilterRule::fromRecord({ { "enabled", true }, { "filter", filter } }));
        return records;
    };
    std::vector<std::string> heard;
    auto hear = [&](FilterManager::RuleList list, auto) {
        auto text = list ? list->encodedContentRuleList() : nullptr;
        heard.push_back(text ? *text : std::string());
    };
    engine.compileRuleList("H", ruleSet({ "older.example", "more.example" }), hear);
    settle();
    engine.compileRuleList("H", ruleSet({ "newer.example" }), hear);
    settle();
    ASSERT_EQ(held->pending.size(), 2u);
    auto compilations = std::exchange(held->pending, {});
    compilations[1].second(std::nullopt);
    settle();
    compilations[0].second(std::nullopt);
    settle();
    ASSERT_EQ(heard.size(), 2u);
    for (auto& list : heard)
        EXPECT_NE(list.find("newer"), std::string::npos) << list;
    EXPECT_NE(kept("H").find("newer"), std::string::npos);
}

TEST_F(PageRuleLists, AnUnchangedKeyAnswersAtOnceWithoutTouchingTheWebView)
{
    auto& engine = filters();
    settle();
    auto controller = std::make_shared<platform::UserContentController>();
    auto key = engine.pageRuleListKey(true, false);
    std::optional<std::string> received;
    engine.ruleListsForPage(true, false, key, controller, [&](std::string answer) { received = answer; });
    EXPECT_EQ(received, key) << "at once";
    EXPECT_FALSE(engine.isCollectingRuleLists());
}

// Tabs restoring at once share one run; each web view gets the lists its key names.
TEST_F(PageRuleLists, RequestsDuringARunJoinItAndAllGetItsLists)
{
    auto& engine = filters();
    settle();
    std::vector<std::shared_ptr<platform::UserContentController>> controllers;
    std::vector<std::string> keys;
    for (int index = 0; index < 3; ++index) {
        controllers.push_back(std::make_shared<platform::UserContentController>());
        engine.ruleListsForPage(true, false, {}, controllers.back(), [&](std::string key) { keys.push_back(key); });
    }
    EXPECT_TRUE(engine.isCollectingRuleLists());
    settle();
    EXPECT_EQ(keys, std::vector<std::string>(3, engine.pageRuleListKey(true, false)));
    for (auto& controller : controllers)
        EXPECT_EQ(attached(*controller), std::vector<std::string> { "blockimage" });
}

TEST_F(PageRuleLists, ACompilationRenewsTheStampSoEveryTabAsksAgain)
{
    settings().setValue(true, "filtersEnabled");
    auto& engine = filters();
    settle();
    engine.importFilterLists(
        { { { { "url", "https://l.example/a" }, { "id", "A" }, { "enabled", true }, { "lastUpdate", 1.0 } },
            FilterRules { FilterRule::fromRecord({ { "enabled", true }, { "filter", "ads" } }) } } },
        true, {});
    auto key = engine.pageRuleListKey(true, true);
    advance(1);
    EXPECT_NE(engine.pageRuleListKey(true, true), key);
    auto controller = std::make_shared<platform::UserContentController>();
    requestLists(controller, key, true, true);
    EXPECT_EQ(attached(*controller), std::vector<std::string> { "A" });
}

// Without a folder there is no store: a run must still end, and the pages load.
TEST_F(PageRuleLists, WithoutARuleListStoreARunReportsNoLists)
{
    m_user = std::make_unique<User>(std::string(User::kUnknownUserID), true, UserType::custom, "Nobody");
    StorageManager::resetShared({});
    FilterManager engine(*m_user, std::nullopt);
    engine.addCustomFilter(std::string("ads"), 0);
    auto controller = std::make_shared<platform::UserContentController>();
    controller->addContentRuleList(
        *platform::ContentRuleList::compile("old", R"([{"trigger":{"url-filter":"x"},"action":{"type":"block"}}])"));
    std::optional<std::string> key;
    engine.ruleListsForPage(true, false, {}, controller, [&](std::string received) { key = received; });
    settle();
    EXPECT_TRUE(key);
    EXPECT_TRUE(attached(*controller).empty());
    std::optional<bool> compiled;
    engine.compileRuleList(
        "x", std::make_shared<const FilterRules>(), [&](auto list, auto) { compiled = list != nullptr; });
    EXPECT_EQ(compiled, false);
}

// A quit while the procedural filters read a list's rules gives the read up at the next record:
// the exit never waits for a million rules, and nothing is built from half of them (here in a
// process of its own: the quit is the whole process's).
TEST_F(PageRuleLists, AQuitGivesUpTheReadOfAListsRulesForTheProceduralFilters)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            settings().setValue(true, "filtersEnabled");
            auto& engine = filters();
            auto rule = FilterRule::fromRecord({ { "enabled", true }, { "action", 2 }, { "filter", ".*" },
                { "cssselector", "div:has-text(Ad)" }, { "domains", platform::Array { "news.example" } } });
            // Rules the engine compiles too, or the list would be switched off.
            FilterRules rules(1000, rule);
            rules.push_back(FilterRule::fromRecord({ { "enabled", true }, { "filter", "ads" } }));
            engine.importFilterLists(
                { { { { "url", "https://l.example/a" }, { "id", "A" }, { "enabled", true }, { "lastUpdate", 1.0 } }, rules } },
                true, {});
            settle();
            engine.purgeListFilterCache();
            platform::beginProcessQuit();
            bool ran = false;
            engine.applyProceduralFilters(*platform::URL::create("https://news.example/"), [&](const std::string&) { ran = true; });
            settle();
            advance(1);
            _exit(!ran && !engine.proceduralFilters().isBuilt() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(PageRuleLists, ProceduralFiltersApplyByHostLabel)
{
    settings().setValue(true, "filtersEnabled");
    auto rule = [](const char* selector, std::initializer_list<const char*> domains, int domainType) {
        platform::Array texts;
        for (auto* domain : domains)
            texts.emplace_back(domain);
        return FilterRule::fromRecord({ { "enabled", true }, { "action", 2 }, { "filter", ".*" },
            { "cssselector", selector }, { "domains", texts }, { "domaintype", domainType } });
    };
    auto& engine = filters();
    engine.importFilterLists(
        { { { { "url", "https://l.example/a" }, { "id", "A" }, { "enabled", true }, { "lastUpdate", 1.0 } },
            FilterRules { rule("div:has-text(Sponsored)", { "News.A.Example" }, 2), rule(".plain", { "a.example" }, 2),
                rule("p:has-text(\"x\")", { "b.example" }, 1), rule("div:upward(2)", { "c.example" }, 3) } } },
        true, {});
    settle();
    struct Case {
        const char* address;
        std::optional<std::string> script;
    };
    const Case cases[] = {
        { "https://news.a.example/", R"js(applyFilter("div:has-text(Sponsored)");)js" },
        { "https://shop.news.a.example/x", R"js(applyFilter("div:has-text(Sponsored)");)js" },
        { "https://news.a.example.org/", std::nullopt },
        { "https://xnews.a.example/", std::nullopt },
        { "https://b.example/", R"js(applyFilter("p:has-text(\"x\")");)js" },
        { "https://c.example/", std::nullopt },
        { "https://a.example/", std::nullopt },
    };
    for (auto& entry : cases)
        EXPECT_EQ(engine.proceduralFilterScript(*platform::URL::create(entry.address)), entry.script) << entry.address;
    EXPECT_TRUE(engine.proceduralFilters().isBuilt());
    EXPECT_TRUE(hasFile("procedual_filters.plist"));

    settings().setValue(false, "filtersEnabled");
    EXPECT_EQ(engine.proceduralFilterScript(*platform::URL::create("https://b.example/")), std::nullopt);
    settings().setValue(true, "filtersEnabled");

    // A group's compilation leaves the table; a list's empties it.
    engine.addCustomFilter(std::string("x"), 0);
    settle();
    EXPECT_TRUE(engine.proceduralFilters().isBuilt());
    engine.compileCollection(*engine.listCollections()[0].dictionary());
    settle();
    EXPECT_TRUE(engine.proceduralFilters().isEmpty());

    std::vector<long> runs;
    auto start = platform::Date::now();
    engine.applyProceduralFilters(*platform::URL::create("https://b.example/"), [&](const std::string&) {
        runs.push_back(std::lround(1000 * platform::Date::now().timeIntervalSince(start)));
    });
    // The table is built from the lists' rules on workers first.
    settle();
    advance(1);
    EXPECT_EQ(runs, (std::vector<long> { 200, 500, 750 }));

    // Lists replaced by an import take their procedural filters with them.
    ASSERT_TRUE(engine.proceduralFilters().isBuilt());
    engine.importFilterLists({ { { { "url", "https://l.example/b" }, { "id", "B" }, { "enabled", true } }, FilterRules {} } },
        false, {});
    settle();
    EXPECT_EQ(engine.proceduralFilterScript(*platform::URL::create("https://b.example/")), std::nullopt);
}

} // namespace vu::test
