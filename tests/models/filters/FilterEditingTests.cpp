// Editing groups, their records, the lists' order and the exception groups; the exception
// decision a page load asks for.

#include "FilterTestSupport.h"
#include "models/filters/ContentBlockerRules.h"
#include "screens/filters/FilterManagerCommands.h"
#include "models/filters/FilterTestSupport.h"

#include "foundation/locale/LocalizedString.h"
#include "platform/web/ContentRuleListStore.h"
#include "platform/web/URLFilter.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace vu::test {

namespace {

    using FilterEditing = FilterManagerTest;

    // Gathers the text under one key from each record, keeping their order, so a test can compare
    // a whole arrangement in one expectation. Each element must be a dictionary that holds the
    // key, as both lookups are dereferenced directly.
    std::vector<std::string> editedTexts(const platform::Array& records, std::string_view key)
    {
        std::vector<std::string> result;
        for (auto& record : records)
            result.emplace_back(platform::find(*record.dictionary(), key)->stringValue());
        return result;
    }

    // Returns a reference into the array passed in, not a copy, so use it before the groups are
    // edited again. The group must exist and hold "filters" as an array.
    const platform::Array& groupRecordsOf(const platform::Array& groups, int group)
    {
        return *platform::find(*groups.at(static_cast<std::size_t>(group)).dictionary(), "filters")->array();
    }

    // The action and the switch are taken as platform::Value rather than int and bool, so that a
    // case can store the wrong type on purpose, such as the text "1" or "true". The defaults give
    // an enabled entry with action 0, the one that blocks the page.
    platform::Dictionary exceptionEntry(const char* filter, platform::Value action = 0, platform::Value enabled = true)
    {
        return { { "enabled", std::move(enabled) }, { "filter", filter }, { "action", std::move(action) } };
    }

} // namespace

// "to" names the gap before which the element lands, counted before it is taken out.
TEST_F(FilterEditing, MovesElementsIntoTheGapBeforeTheTarget)
{
    // One move and the titles expected after it; the same order has to hold for filter groups and
    // for exception groups.
    struct Case {
        int from;
        int to;
        std::vector<std::string> order;
    };
    // From 0 to 2 names the gap before "third"; once "first" is taken out that gap lies at index
    // 1, which gives second, first, third. Moving towards the front needs no such shift. With
    // three elements, 3 is still a valid target, the gap after the last one, but 4 is not, and
    // neither -1 nor 3 names an element to move, so the last three cases keep the order.
    const Case cases[] = {
        { 0, 2, { "second", "first", "third" } },
        { 2, 0, { "third", "first", "second" } },
        { 0, 3, { "second", "third", "first" } },
        { 0, 4, { "first", "second", "third" } },
        { -1, 0, { "first", "second", "third" } },
        { 3, 0, { "first", "second", "third" } },
    };
    auto& engine = filters();
    for (auto& entryCase : cases) {
        // The engine is shared by all cases, so both collections are emptied first. Otherwise the
        // order left by the previous move would be the start of the next one.
        while (!engine.customCollections().empty())
            engine.removeFilterGroup(0, FilterCollectionKind::groups);
        while (!engine.exceptionCollections().empty())
            engine.removeExceptionGroup(0);
        // Both kinds get the same titles in the same order, so a single expected order can check
        // both moves.
        for (auto* name : { "first", "second", "third" }) {
            engine.addFilterGroup(name);
            engine.addExceptionGroup(name);
        }
        engine.moveFilterGroup(entryCase.from, entryCase.to);
        engine.moveExceptionGroup(entryCase.from, entryCase.to);
        EXPECT_EQ(editedTexts(engine.customCollections(), "title"), entryCase.order)
            << entryCase.from << " to " << entryCase.to;
        EXPECT_EQ(editedTexts(engine.exceptionCollections(), "title"), entryCase.order)
            << entryCase.from << " to " << entryCase.to;
    }
}

TEST_F(FilterEditing, MovesRecordsWithinAGroupAndListsByTheirAddresses)
{
    auto& engine = filters();
    // No group is made beforehand: the first rule added to index 0 creates it and the later ones
    // are appended, giving first, second, third in both collections.
    for (auto* name : { "first", "second", "third" }) {
        engine.addCustomFilter(std::string(name), 0);
        engine.addExceptionFilter(std::string(name), 0);
    }
    // The arguments are the group, then the record's position, then the gap, counted as for whole
    // groups. The rule at 0 lands before "third", and the exception at 2 goes to the front.
    engine.moveCustomFilter(0, 0, 2);
    engine.moveExceptionFilter(0, 2, 0);
    EXPECT_EQ(editedTexts(groupRecordsOf(engine.customCollections(), 0), "filter"),
        (std::vector<std::string> { "second", "first", "third" }));
    EXPECT_EQ(editedTexts(groupRecordsOf(engine.exceptionCollections(), 0), "filter"),
        (std::vector<std::string> { "third", "first", "second" }));

    engine.importFilterLists({ { { { "url", "https://a.example/1" }, { "id", "1" } }, std::nullopt },
                                 { { { "url", "https://a.example/2" }, { "id", "2" } }, std::nullopt } },
        true, {});
    // Lists are ordered by the addresses they were subscribed from, not by positions, so the call
    // passes the complete new order.
    engine.moveFilterList({ "https://a.example/2", "https://a.example/1" });
    EXPECT_EQ(editedTexts(engine.listCollections(), "id"), (std::vector<std::string> { "2", "1" }));
    // An order that leaves out a stored list is refused as a whole. Applying it in part would
    // leave no defined place for the list that was not named.
    engine.moveFilterList({ "https://a.example/1" });
    EXPECT_EQ(editedTexts(engine.listCollections(), "id"), (std::vector<std::string> { "2", "1" }))
        << "an address missing";
}

TEST_F(FilterEditing, AddsRulesToAGroupMadeWhenThereIsNone)
{
    auto& engine = filters();
    // Without a text the rule gets the default one, checked below as "filter-rule". The result is
    // the rule's position within its group, so the first is 0 and the next one added is 1.
    EXPECT_EQ(engine.addCustomFilter(std::nullopt, 0), 0);
    ASSERT_EQ(engine.customCollections().size(), 1u);
    auto& group = *engine.customCollections()[0].dictionary();
    EXPECT_EQ(platform::find(group, "title")->stringValue(), localizedString("MyFilters"));
    EXPECT_EQ(platform::find(group, "id")->stringValue().size(), 36u);
    auto record = *engine.customFilter(0, 0);
    EXPECT_EQ(platform::find(record, "filter")->stringValue(), "filter-rule");
    // The size pins the full set of keys in a new record, so a key added to the default record has
    // to be counted here as well.
    EXPECT_EQ(record.size(), 21u);
    EXPECT_TRUE(platform::find(record, "raw")->boolValue());
    EXPECT_FALSE(platform::find(record, "websocket")->boolValue());
    EXPECT_EQ(engine.addCustomFilter(std::string("x"), 0), 1);
    // A group exists by now and index 3 names none, so there is no position to return.
    EXPECT_EQ(engine.addCustomFilter(std::string("x"), 3), std::nullopt);

    // Exceptions: the group is made even when the index then takes nothing.
    EXPECT_EQ(engine.addExceptionFilter(std::string("x"), 3), std::nullopt);
    ASSERT_EQ(engine.exceptionCollections().size(), 1u);
    EXPECT_EQ(platform::find(*engine.exceptionCollections()[0].dictionary(), "title")->stringValue(),
        localizedString("MyExceptions"));
    // The refused "x" did not end up in the group that was made for it; the group is there but
    // empty, and the next exception therefore gets position 0.
    EXPECT_EQ(engine.exceptionFilterCount(0), 0);
    EXPECT_EQ(engine.addExceptionFilter(std::nullopt, 0), 0);
    // The whole record is compared, so an extra key would fail too. The default expression ".*"
    // matches any address, and with action 0 it would block it.
    EXPECT_EQ(engine.exceptionFilter(0, 0),
        (platform::Dictionary {
            { "enabled", true }, { "filter", ".*" }, { "casesensitive", false }, { "action", 0 } }));
}

TEST_F(FilterEditing, DropsEmptyDomainsOfAReplacedRecord)
{
    auto& engine = filters();
    engine.addCustomFilter(std::string("x"), 0);
    // The replacement has an empty text between two domains. The record read back has only the
    // other two, in their old order.
    engine.replaceCustomFilter(
        platform::Dictionary { { "filter", "y" }, { "domains", platform::Array { "a.example", "", "b.example" } } }, 0,
        0);
    auto replaced = *engine.customFilter(0, 0);
    EXPECT_EQ(*platform::find(replaced, "domains"), platform::Value(platform::Array { "a.example", "b.example" }));
    // The number 3 makes this something other than a list of texts, so the empty text beside it
    // stays too: cleaning is all or nothing.
    platform::Dictionary mixed { { "domains", platform::Array { "", 3 } } };
    EXPECT_EQ(FilterManager::removeEmptyDomains(mixed), mixed) << "not an array of texts: unchanged";
}

// Group edits compile the group's list; exception edits are written at once and leave the
// stamp, which names compiled lists, alone.
TEST_F(FilterEditing, CompilesEditedGroupsAndWritesExceptionsAtOnce)
{
    auto& engine = filters();
    engine.addCustomFilter(std::string("ads"), 0);
    settle();
    // The engine chose this id when it made the group, and the compiled file is named after it, so
    // the id has to be read from the record to know which file to look for.
    auto id = std::string(platform::find(*engine.customCollections()[0].dictionary(), "id")->stringValue());
    auto compiled = userFolder() / "ContentRuleLists" / ("ContentRuleList-" + id);
    EXPECT_TRUE(std::filesystem::exists(compiled));

    // With true as the third argument the new state, false, is applied to all rules of the group
    // instead of just the one at the position given.
    engine.setCustomFilterEnabled(0, 0, true, false);
    settle();
    EXPECT_FALSE(std::filesystem::exists(compiled)) << "a group without an enabled rule has no list";

    // Taken once the group edits have settled, so that a late compilation cannot change the stamp
    // and be mistaken for an effect of the exception.
    auto stamp = engine.hashValue();
    engine.addExceptionFilter(std::string("x"), 0);
    EXPECT_EQ(engine.hashValue(), stamp);
    EXPECT_EQ(readPropertyList("exception_filters.plist")->array()->size(), 1u);
    // The file is read straight after the call, with no settle() in between, which is what shows
    // that the write does not wait.
    engine.setExceptionGroupEnabled(0, false, false);
    EXPECT_FALSE(platform::find(*readPropertyList("exception_filters.plist")->array()->at(0).dictionary(), "enabled")
                     ->boolValue());

    engine.removeFilterGroup(0, FilterCollectionKind::groups);
    settle();
    EXPECT_TRUE(engine.customCollections().empty());
}

TEST_F(FilterEditing, CountsAndTitlesRecords)
{
    // A stored number under "filtersCount" is used as it is, giving 7. Without it the elements of
    // "filters" are counted, giving 3, whatever they are. The text "9" is not a number and has no
    // "filters" to fall back on, so it gives 0, as does an index past the end.
    platform::Array collections { platform::Dictionary { { "filtersCount", 7 } },
        platform::Dictionary { { "filters", platform::Array { 1, 2, 3 } } },
        platform::Dictionary { { "filtersCount", "9" } } };
    EXPECT_EQ(FilterManager::filterCountOfCollection(0, collections), 7);
    EXPECT_EQ(FilterManager::filterCountOfCollection(1, collections), 3);
    EXPECT_EQ(FilterManager::filterCountOfCollection(2, collections), 0);
    EXPECT_EQ(FilterManager::filterCountOfCollection(3, collections), 0);

    EXPECT_EQ(FilterManager::actionTitle({ { "action", 2 } }), localizedString("HidePageElement"));
    EXPECT_EQ(FilterManager::actionTitle({ { "action", 7 } }), localizedString("MakeHTTPS"));
    // The action must be stored as a number. The text "0" gets no title, and neither does a record
    // without an action; neither is treated as action 0.
    EXPECT_EQ(FilterManager::actionTitle({ { "action", "0" } }), std::nullopt);
    EXPECT_EQ(FilterManager::actionTitle({}), std::nullopt);
}

TEST_F(FilterEditing, DecidesByTheFirstMatchingExceptionEntry)
{
    // One group's entries in the order they are tried, the group's own switch, the address loaded
    // and the decision expected.
    struct Case {
        const char* name;
        std::vector<platform::Dictionary> entries;
        bool groupEnabled;
        const char* address;
        ExceptionDecision decision;
    };
    // Mind the C++ escapes: "a\\\\.example" is stored with two backslashes and "a\\.example" with
    // one. Read literally, the doubled form would ask for a backslash in the address, so it
    // matches "a.example" only because the pair is taken as one. "*[a.example*" cannot be an
    // expression, as it starts with a repeat of nothing and leaves a bracket open; it is then
    // tried as a wildcard pattern, where "*" stands for any run and "[" for itself.
    const Case cases[] = {
        { "an escaped full stop stored twice", { exceptionEntry("a\\\\.example") }, true, "https://a.example/",
            ExceptionDecision::blockPage },
        { "an escaped full stop stored once", { exceptionEntry("a\\.example") }, true, "https://a.example/",
            ExceptionDecision::blockPage },
        { "the escape matches only a full stop", { exceptionEntry("a\\\\.example") }, true, "https://aXexample/",
            ExceptionDecision::none },
        { "an expression matches anywhere", { exceptionEntry("example/p") }, true, "https://a.example/page",
            ExceptionDecision::blockPage },
        { "expressions are case-sensitive", { exceptionEntry("EXAMPLE") }, true, "https://a.example/",
            ExceptionDecision::none },
        { "no expression: a wildcard pattern", { exceptionEntry("*[a.example*") }, true, "https://[a.example/",
            ExceptionDecision::blockPage },
        { "wildcards ignore case", { exceptionEntry("*[A.EXAMPLE*") }, true, "https://[a.example/",
            ExceptionDecision::blockPage },
        { "another action loads without filters", { exceptionEntry("a", 1) }, true, "https://a.example/",
            ExceptionDecision::ignoreFilters },
        { "an action of another type blocks", { exceptionEntry("a", "1") }, true, "https://a.example/",
            ExceptionDecision::blockPage },
        { "the first match decides", { exceptionEntry("a", 0), exceptionEntry("a", 1) }, true, "https://a.example/",
            ExceptionDecision::blockPage },
        { "disabled entries are passed over", { exceptionEntry("a", 0, false), exceptionEntry("a", 1) }, true,
            "https://a.example/", ExceptionDecision::ignoreFilters },
        { "enabled only as a Bool", { exceptionEntry("a", 0, "true") }, true, "https://a.example/",
            ExceptionDecision::none },
        { "an entry without its switch", { platform::Dictionary { { "filter", "a" } } }, true, "https://a.example/",
            ExceptionDecision::none },
        { "a disabled group is passed over", { exceptionEntry("a", 1) }, false, "https://a.example/",
            ExceptionDecision::none },
        { "no match", { exceptionEntry("b\\\\.example") }, true, "https://a.example/", ExceptionDecision::none },
    };
    auto& engine = filters();
    for (auto& entryCase : cases) {
        platform::Array records(entryCase.entries.begin(), entryCase.entries.end());
        // Each import uses the id "G" again and has to replace the group of the case before. Were
        // the old entries kept, a case expecting no decision would still be caught by an earlier
        // entry for "a".
        engine.importExceptionGroups(platform::Array { platform::Dictionary { { "id", "G" },
                                         { "enabled", entryCase.groupEnabled }, { "filters", records } } },
            false, {});
        EXPECT_EQ(engine.exceptionDecisionForURL(entryCase.address), entryCase.decision) << entryCase.name;
    }
}

// An exception whose expression backtracks past the time bound would cost every navigation that
// bound again: after the first navigation that meets it, it is marked and no longer run, counting
// as no match, until the person edits it to another pattern. The mark never reaches the entry's
// own switch or the file.
TEST_F(FilterEditing, AnExceptionThatReachedTheTimeBoundIsNotRunAgainUntilEdited)
{
    constexpr int kSlowRules = 200;
    platform::Array entries;
    // The number makes each pattern different, which matters because marks are looked up by the
    // pattern's text: equal patterns would share one mark and the counts below would not add up.
    for (int rule = 0; rule < kSlowRules; ++rule)
        entries.emplace_back(exceptionEntry(fmt::format("(a+)+{}$", rule).c_str()));
    auto& engine = filters();
    // The entries arrive as one property list whose group carries "exception", so they end up
    // among the exception groups, where the test reads and edits them later.
    ASSERT_TRUE(engine.importFilters(*platform::serializePropertyList(platform::Array { platform::Dictionary {
                                         { "id", "G" }, { "title", "Slow" }, { "exception", true },
                                         { "enabled", true }, { "filters", entries } } },
                                         platform::PropertyListFormat::Binary),
        "exceptions.plist", std::nullopt, std::nullopt, true, std::nullopt, 0, {}));
    settle();
    auto stored = readPropertyList("exception_filters.plist");
    // The 40 letters can be split between the inner and the outer repeat in 2^39 ways, and the
    // closing "!" makes each of them fail, so an expression such as (a+)+0$ backtracks until the
    // bound stops it.
    auto address = "https://a.example/?q=" + std::string(40, 'a') + "!";
    // This reference and engine are used only until the stores are released further down; after
    // that both are fetched again through filters().
    auto& matcher = engine.exceptionMatcher();

    EXPECT_EQ(engine.exceptionDecisionForURL(address), ExceptionDecision::none);
    EXPECT_EQ(matcher.searchCount(), static_cast<std::size_t>(kSlowRules)) << "each expression ran once";
    for (int rule = 0; rule < kSlowRules; ++rule)
        EXPECT_TRUE(matcher.isTooSlow(fmt::format("(a+)+{}$", rule))) << rule;
    EXPECT_FALSE(matcher.isTooSlow("a\\.example"));

    EXPECT_EQ(engine.exceptionDecisionForURL(address), ExceptionDecision::none);
    // The pattern (a+)+0$ would match this address quickly, since it ends in "aaa0". No decision
    // therefore means that the mark kept it from running, not that it failed again.
    EXPECT_EQ(engine.exceptionDecisionForURL("https://a.example/aaa0"), ExceptionDecision::none)
        << "a marked entry no longer matches where it would";
    EXPECT_EQ(matcher.searchCount(), static_cast<std::size_t>(kSlowRules)) << "no marked expression ran again";
    EXPECT_EQ(readPropertyList("exception_filters.plist"), stored) << "the mark is not stored";
    EXPECT_EQ(engine.exceptionFilter(0, 0)->at("enabled"), platform::Value(true));

    // Another group's change keeps the marks; an entry edited to another pattern runs again.
    engine.addExceptionGroup("Other");
    EXPECT_EQ(engine.exceptionDecisionForURL(address), ExceptionDecision::none);
    EXPECT_EQ(matcher.searchCount(), static_cast<std::size_t>(kSlowRules));
    // Entry 7 gets a text that carries no mark, so it runs, matches the host and blocks by its
    // action 0. The other 199 are still skipped, which is why the count rises by exactly one, to
    // 201.
    engine.replaceExceptionFilter(0, 7, exceptionEntry("a\\.example/"));
    EXPECT_EQ(engine.exceptionDecisionForURL(address), ExceptionDecision::blockPage);
    EXPECT_EQ(matcher.searchCount(), static_cast<std::size_t>(kSlowRules) + 1);

    // The marks are this device's: the first navigation after the next start does not pay the
    // bound again. They are kept apart from the entries and their export.
    m_user->releaseStores({});
    settle();
    EXPECT_TRUE(hasFile(std::string(ExceptionMatcher::kSlowPatternsFileName)));
    auto& restarted = filters();
    EXPECT_EQ(restarted.exceptionDecisionForURL(address), ExceptionDecision::blockPage);
    // The new matcher counts from zero. The 199 marked entries are skipped thanks to the marks
    // kept in the file, which leaves one search.
    EXPECT_EQ(restarted.exceptionMatcher().searchCount(), 1u) << "only the edited entry ran";
    EXPECT_TRUE(restarted.exceptionMatcher().isTooSlow("(a+)+0$"));
    auto exported = platform::parsePropertyList(*restarted.exportData());
    ASSERT_TRUE(exported && exported->dictionary());
    // Marks that leaked into the export would show up as a fourth key.
    EXPECT_EQ(exported->dictionary()->size(), 3u) << "filters, exceptions and lists only";
}

// The rule and the exception the page menu makes of the page's address match that address and
// no other, whatever expression characters it holds.
TEST_F(FilterEditing, RulesMadeFromAnAddressMatchThatAddressLiterally)
{
    // The second address is one that would match if a character of the first were taken as syntax:
    // "p?x" would make the p optional and accept "/x", "a+b|..." would accept "aab" through its
    // left branch, and "*" as a wildcard would accept "x.png".
    const std::pair<const char*, const char*> cases[] = {
        { "https://a.example/find?q=(1)[2]", "https://a.example/findq=(1)[2]" },
        { "https://a.example/p?x", "https://a.example/x" },
        { "https://a.example/a+b|c^d$e{2}", "https://a.example/aab" },
        { "https://a.example/*.png", "https://a.example/x.png" },
    };
    auto& commands = FilterManagerCommands::shared();
    for (auto& [address, other] : cases) {
        SCOPED_TRACE(address);
        // The rules of earlier cases stay in the group, so the returned position is what finds the
        // rule just made.
        auto position = commands.addCustomFilter(*m_user, std::string(address), 0);
        ASSERT_TRUE(position);
        auto rules = contentBlockerJSON(std::vector { FilterRule::fromRecord(*commands.customFilter(*m_user, *position, 0)) });
        // With exceptions turned off, text that is not JSON gives a discarded value, which is not
        // an array, so the next check fails with the text shown instead of throwing.
        auto json = nlohmann::json::parse(rules.json, nullptr, false);
        ASSERT_TRUE(json.is_array() && json.size() == 1u) << rules.json;
        auto filter = platform::URLFilter::create(json[0]["trigger"]["url-filter"].get<std::string>(), false);
        ASSERT_TRUE(filter) << rules.json;
        EXPECT_TRUE(filter->matches(address));
        EXPECT_FALSE(filter->matches(other));

        auto& engine = filters();
        // The exception made from the same address is checked through the engine's own decision.
        // The import replaces the group "G", so the entry of the previous address cannot decide
        // here.
        engine.importExceptionGroups(platform::Array { platform::Dictionary { { "id", "G" }, { "enabled", true },
                                         { "filters", platform::Array { commands.newExceptionFilter(*m_user, address) } } } },
            false, {});
        EXPECT_EQ(engine.exceptionDecisionForURL(address), ExceptionDecision::blockPage);
        EXPECT_EQ(engine.exceptionDecisionForURL(other), ExceptionDecision::none);
    }
}

// An edit that names a group or a record that is no longer there (an editor left open while
// the rules changed elsewhere) changes nothing, and keeps every stored rule.
TEST_F(FilterEditing, EditsOfPositionsThatAreGoneChangeNothing)
{
    auto& engine = filters();
    engine.addCustomFilter(std::string("kept"), 0);
    engine.addExceptionFilter(std::string("kept"), 0);
    engine.importFilterLists({ { { { "url", "https://a.example/1" }, { "id", "1" }, { "enabled", true } }, std::nullopt } }, true, {});
    settle();
    // Both replacements are valid and differ from what is stored, so an edit that landed on an
    // existing element by mistake would show in the comparison.
    platform::Dictionary other { { "enabled", true }, { "filter", "other" } };
    platform::Dictionary otherGroup { { "title", "Other" }, { "enabled", true }, { "filters", platform::Array {} } };
    // The order of the indices differs between calls: removing or replacing a rule takes its
    // position first and the group second, while switching or moving one takes the group first.
    // For exceptions, removing takes the position first but replacing takes the group first. Keep
    // this in mind when adding a row, or it will test the other index.
    const std::pair<const char*, std::function<void(int)>> edits[] = {
        { "replace a group", [&](int at) { engine.replaceFilterGroup(at, otherGroup); } },
        { "replace a list", [&](int at) { engine.replaceFilterList(at, otherGroup); } },
        { "remove a group", [&](int at) { engine.removeFilterGroup(at, FilterCollectionKind::groups); } },
        { "remove a list", [&](int at) { engine.removeFilterGroup(at, FilterCollectionKind::lists); } },
        { "remove a rule", [&](int at) { engine.removeCustomFilter(at, 0); } },
        { "remove a rule of a group", [&](int at) { engine.removeCustomFilter(0, at); } },
        { "replace a rule", [&](int at) { engine.replaceCustomFilter(other, at, 0); } },
        { "replace a rule of a group", [&](int at) { engine.replaceCustomFilter(other, 0, at); } },
        { "switch a rule", [&](int at) { engine.setCustomFilterEnabled(0, at, false, false); } },
        { "move a rule", [&](int at) { engine.moveCustomFilter(0, at, 0); } },
        { "replace an exception group", [&](int at) { engine.replaceExceptionGroup(at, otherGroup); } },
        { "remove an exception group", [&](int at) { engine.removeExceptionGroup(at); } },
        { "switch an exception group", [&](int at) { engine.setExceptionGroupEnabled(at, false, false); } },
        { "remove an exception", [&](int at) { engine.removeExceptionFilter(at, 0); } },
        { "remove an exception of a group", [&](int at) { engine.removeExceptionFilter(0, at); } },
        { "replace an exception", [&](int at) { engine.replaceExceptionFilter(0, at, other); } },
        { "replace an exception of a group", [&](int at) { engine.replaceExceptionFilter(at, 0, other); } },
        { "switch an exception", [&](int at) { engine.setExceptionFilterEnabled(0, at, false, false); } },
        { "move an exception", [&](int at) { engine.moveExceptionFilter(0, at, 0); } },
    };
    // std::make_tuple copies the three arrays, so this snapshot does not follow later edits as the
    // references returned by the engine would.
    auto before = std::make_tuple(engine.customCollections(), engine.listCollections(), engine.exceptionCollections());
    for (auto& [name, edit] : edits) {
        // One element is stored at each level, at index 0, so -1 and 1 are the nearest positions
        // outside on either side.
        for (int at : { -1, 1 }) {
            edit(at);
            // Waits before comparing, so that a change made by work still running after the call
            // is caught under the edit that caused it.
            settle();
            EXPECT_EQ(std::make_tuple(engine.customCollections(), engine.listCollections(), engine.exceptionCollections()), before)
                << name << " at " << at;
        }
    }
    EXPECT_EQ(engine.customFilter(1, 0), std::nullopt);
    EXPECT_EQ(engine.customFilter(-1, 0), std::nullopt);
    EXPECT_EQ(engine.exceptionFilter(0, 1), std::nullopt);
    EXPECT_EQ(engine.exceptionFilter(1, 0), std::nullopt);
    // A group that is not there counts 0, the same as an empty one, so this count alone cannot
    // tell whether a group exists.
    EXPECT_EQ(engine.exceptionFilterCount(1), 0);
}

} // namespace vu::test
