// The filter engine's store: start-up, the collections' files, saving, the ".defaults" copies,
// earlier layouts, and the lists' rule files with their cache.

#include "FilterTestSupport.h"

#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/services/MemoryMonitor.h"
#include "platform/services/UserNotificationCenter.h"
#include "platform/web/ContentRuleListStore.h"
#include "support/BusyWorkers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vu::test {

namespace {

    constexpr std::string_view kStoreStarterList = "[Adblock Plus 2.0]\n! Title: Starter\n||ads.example^\n";

    platform::Dictionary storedList(std::string url, std::string id, platform::Dictionary extra = {})
    {
        extra.insert_or_assign("url", std::move(url));
        extra.insert_or_assign("id", std::move(id));
        return extra;
    }

    platform::Array storedRules(std::initializer_list<const char*> filters)
    {
        platform::Array records;
        for (auto* filter : filters)
            records.emplace_back(platform::Dictionary { { "enabled", true }, { "filter", filter } });
        return records;
    }

    std::vector<std::string> storedTitles(const platform::Array& collections)
    {
        std::vector<std::string> result;
        for (auto& collection : collections)
            result.emplace_back(platform::find(*collection.dictionary(), "title")
                    ? platform::find(*collection.dictionary(), "title")->stringValue()
                    : "");
        return result;
    }

    using FilterStore = FilterManagerTest;

    // A list read from a file: no address, so its rules become a group kept inline.
    constexpr std::string_view kStoreFileList = "[Adblock Plus 2.0]\n! Title: Mine\n||ads.example^\n"
                                                "/banner/*$image,third-party\nnews.example##.ad\n"
                                                "@@||good.example^$document\n";

    // Work the engine hands a worker, run when the test says.
    class HeldWork {
    public:
        explicit HeldWork(FilterManager& engine)
        {
            engine.setListReadingDispatcher([this](std::function<void()> job) { m_jobs.push_back(std::move(job)); });
        }
        std::size_t size() const { return m_jobs.size(); }
        void runAll()
        {
            auto jobs = std::exchange(m_jobs, {});
            for (auto& job : jobs)
                job();
            settle();
        }

    private:
        std::vector<std::function<void()>> m_jobs;
    };

    void importFileList(FilterManager& engine, HeldWork& work)
    {
        std::optional<bool> imported;
        engine.importFilters(platform::Data(kStoreFileList.begin(), kStoreFileList.end()), "mine.txt", std::nullopt,
            std::nullopt, true, std::nullopt, FilterManager::kEnabledFlag, [&](bool result) { imported = result; });
        work.runAll();
        ASSERT_EQ(imported, true);
    }

    std::optional<int> groupIndex(const FilterManager& engine, std::string_view title)
    {
        auto titles = storedTitles(engine.customCollections());
        auto found = std::ranges::find(titles, title);
        return found == titles.end() ? std::nullopt : std::optional(static_cast<int>(found - titles.begin()));
    }

} // namespace

// A group read from a file keeps its rules apart from its record, and a save writes its records
// as they stand, byte for byte the file of the group whole; the next start keeps them apart again.
TEST_F(FilterStore, AGroupReadFromAFileKeepsItsRulesApartAndIsSavedWhole)
{
    auto& engine = filters();
    settle();
    HeldWork work(engine);
    importFileList(engine, work);
    auto group = groupIndex(engine, "Mine");
    ASSERT_TRUE(group);
    EXPECT_FALSE(platform::find(*engine.customCollections()[static_cast<std::size_t>(*group)].dictionary(), "filters"))
        << "no dictionary per record";
    EXPECT_EQ(engine.groupFilterCount(*group), 4);
    auto whole = engine.customCollection(*group);
    ASSERT_TRUE(whole);
    auto* records = platform::find(*whole, "filters");
    ASSERT_TRUE(records && records->array());
    EXPECT_EQ(records->array()->size(), 4u);
    EXPECT_EQ(FilterManager::filterCountOfCollection(0, platform::Array { *whole }), 4);

    advance(FilterManager::kSaveDelay);
    auto saved = readPropertyList("filters.plist");
    ASSERT_TRUE(saved && saved->array());
    EXPECT_EQ(saved->array()->at(static_cast<std::size_t>(*group)), platform::Value(*whole));
    auto bytes = platform::readFile(userFolder() / "filters.plist");
    platform::Array wholeGroups;
    for (int index = 0; index < static_cast<int>(engine.customCollections().size()); ++index)
        wholeGroups.emplace_back(*engine.customCollection(index));
    wholeGroups.insert(wholeGroups.end(), engine.listCollections().begin(), engine.listCollections().end());
    EXPECT_EQ(bytes, platform::serializePropertyList(platform::Value(wholeGroups)).value());

    m_user->releaseStores({});
    auto& restarted = filters();
    EXPECT_EQ(groupIndex(restarted, "Mine"), group);
    EXPECT_FALSE(platform::find(*restarted.customCollections()[static_cast<std::size_t>(*group)].dictionary(), "filters"));
    EXPECT_EQ(restarted.customCollection(*group), whole);
    restarted.markFiltersChanged();
    restarted.flushStore();
    EXPECT_EQ(platform::readFile(userFolder() / "filters.plist"), bytes);
}

// The edits of a group that keeps its rules apart are made on its rules; a record its rule would
// not keep whole (a key of its own) makes the group keep its records from then on. Both reach the
// file, the export and the next start alike.
TEST_F(FilterStore, EditsOfAGroupThatKeepsItsRulesReachTheFileAndTheNextStart)
{
    auto& engine = filters();
    settle();
    HeldWork work(engine);
    importFileList(engine, work);
    auto group = *groupIndex(engine, "Mine");
    auto filtersOf = [&](FilterManager& filters) {
        std::vector<std::string> texts;
        auto whole = *filters.customCollection(group);
        for (auto& record : *platform::find(whole, "filters")->array())
            texts.emplace_back(platform::find(*record.dictionary(), "filter")->stringValue());
        return texts;
    };
    auto before = filtersOf(engine);
    engine.moveCustomFilter(group, 0, 2);
    engine.setCustomFilterEnabled(group, 0, false, false);
    engine.removeCustomFilter(3, group);
    auto replaced = *engine.customFilter(1, group);
    replaced.insert_or_assign("filter", "changed");
    engine.replaceCustomFilter(replaced, 1, group);
    ASSERT_EQ(engine.addCustomFilter(std::string("added"), group), 3);
    EXPECT_FALSE(platform::find(*engine.customCollections()[static_cast<std::size_t>(group)].dictionary(), "filters"));
    EXPECT_EQ(filtersOf(engine), (std::vector<std::string> { before[1], "changed", before[2], "added" }));
    EXPECT_EQ(engine.customFilter(0, group)->at("enabled"), platform::Value(false));
    auto edited = engine.customCollection(group);

    auto exported = platform::parsePropertyList(*engine.exportData());
    ASSERT_TRUE(exported);
    EXPECT_EQ(exported->dictionary()->at("filters").array()->at(static_cast<std::size_t>(group)), platform::Value(*edited));

    auto ownKey = *engine.customFilter(2, group);
    ownKey.insert_or_assign("note", "kept");
    engine.replaceCustomFilter(ownKey, 2, group);
    auto* records = platform::find(*engine.customCollections()[static_cast<std::size_t>(group)].dictionary(), "filters");
    ASSERT_TRUE(records) << "the group holds its records now";
    EXPECT_EQ(records->array()->at(2), platform::Value(ownKey));
    edited = engine.customCollection(group);

    m_user->releaseStores({});
    EXPECT_EQ(filters().customCollection(group), edited);
    EXPECT_TRUE(platform::find(*filters().customCollections()[static_cast<std::size_t>(group)].dictionary(), "filters"))
        << "a record its rule does not make again keeps the group's records on the next start";
}

namespace {

    std::string groupId(FilterManager& engine, int group)
    {
        return std::string(engine.customCollections().at(static_cast<std::size_t>(group)).dictionary()->at("id").stringValue());
    }

    // The "filters" of the group whole, as its editor gets it.
    platform::Value wholeRecords(FilterManager& engine, int group)
    {
        auto whole = engine.customCollection(group);
        auto* records = whole ? platform::find(*whole, "filters") : nullptr;
        return records ? *records : platform::Value {};
    }

    // The "filters" of the group at the position in the saved "filters.plist".
    platform::Value savedRecords(const std::optional<platform::Value>& saved, int group)
    {
        if (!saved || !saved->array() || static_cast<std::size_t>(group) >= saved->array()->size())
            return {};
        auto* records = platform::find(*saved->array()->at(static_cast<std::size_t>(group)).dictionary(), "filters");
        return records ? *records : platform::Value {};
    }

    // The group a list read from a file became: its position, its id and its rule file.
    struct ImportedGroup {
        int index;
        std::string identifier;
        std::filesystem::path ruleFile;
    };
    ImportedGroup importGroup(FilterManager& engine, HeldWork& work, const std::filesystem::path& userFolder)
    {
        importFileList(engine, work);
        auto index = *groupIndex(engine, "Mine");
        auto identifier = groupId(engine, index);
        return { index, identifier, userFolder / ListRuleCache::fileName(identifier) };
    }

    // A rule file that no write can replace: a folder stands in its place.
    void blockRuleFile(const std::filesystem::path& file)
    {
        std::filesystem::remove(file);
        std::filesystem::create_directories(file / "blocked");
    }

} // namespace

// A rule switched in a group that keeps its rules apart (a large list's million) holds the main
// loop no longer than the switch: it is shown at once, and its rule file's read and the copy of
// its rules run on a worker while the main loop turns. A page asked for meanwhile waits for it;
// the quit's flush makes what is still to be made and saves it.
TEST_F(FilterStore, ARuleSwitchedInAGroupThatKeepsItsRulesIsMadeWhileTheMainLoopTurns)
{
    auto& engine = filters();
    settle();
    HeldWork work(engine);
    auto [group, identifier, ruleFile] = importGroup(engine, work, userFolder());
    auto ruleFileRecords = [&] {
        auto rules = ListRuleCache::readRules(ruleFile);
        return rules ? platform::Value(recordsFromFilterRules(*rules)) : platform::Value {};
    };
    engine.purgeListFilterCache();
    advance(FilterManager::kSaveDelay);
    auto before = ruleFileRecords();
    ASSERT_EQ(before.array()->size(), 4u);
    ASSERT_FALSE(engine.hasPendingSave());

    std::optional<std::string> pageKey;
    {
        BusyWorkers busy;
        // The editor's switch, in a pass of the main loop as the window runs it.
        platform::RunLoop::main().post([&] { engine.setCustomFilterEnabled(group, 1, false, false); });
        platform::RunLoop::main().runUntilIdle();
        engine.ruleListsForPage(true, true, "", {}, [&](std::string key) { pageKey = std::move(key); });
        bool turned = false;
        platform::RunLoop::main().post([&] { turned = true; });
        platform::RunLoop::main().runUntilIdle();
        EXPECT_TRUE(turned);
        EXPECT_TRUE(engine.hasPendingSave()) << "the switch waits for its save";
        EXPECT_FALSE(engine.listRuleCache().isCached(identifier)) << "no rules read on the main loop";
        EXPECT_EQ(ruleFileRecords(), before);
        EXPECT_FALSE(pageKey) << "the page waits for the switch";
        // The editor's row, shown again, reads the rules there to show them (they left memory).
        EXPECT_EQ(engine.customFilter(1, group)->at("enabled"), platform::Value(false)) << "shown at once";
        // A position past the rules changes nothing.
        engine.removeCustomFilter(4, group);
        engine.setCustomFilterEnabled(group, 4, false, false);
        EXPECT_EQ(engine.groupFilterCount(group), 4);
    }
    settle();
    EXPECT_TRUE(pageKey);
    auto switched = *before.array();
    switched[1].dictionary()->insert_or_assign("enabled", false);
    EXPECT_EQ(ruleFileRecords(), platform::Value(switched));
    EXPECT_EQ(wholeRecords(engine, group), platform::Value(switched));

    // Switched, removed and added just before the quit: its flush makes them with the workers busy.
    {
        BusyWorkers busy;
        engine.setCustomFilterEnabled(group, 0, false, false);
        engine.removeCustomFilter(2, group);
        ASSERT_EQ(engine.addCustomFilter(std::string("added"), group), 3);
        EXPECT_EQ(engine.groupFilterCount(group), 4);
        EXPECT_EQ(engine.customFilter(3, group)->at("filter"), platform::Value("added"));
        engine.flushStore();
    }
    auto saved = savedRecords(readPropertyList("filters.plist"), group);
    ASSERT_EQ(saved.array()->size(), 4u);
    EXPECT_EQ(saved.array()->at(0).dictionary()->at("enabled"), platform::Value(false));
    EXPECT_EQ(saved.array()->at(2), switched[3]);
    EXPECT_EQ(saved.array()->at(3).dictionary()->at("filter"), platform::Value("added"));
}

// An imported group's rules leave memory for its rule file, as a subscribed list's do; the save,
// the export, a rename and the next start still hold every rule, and a deleted group's rule file
// goes with it.
TEST_F(FilterStore, AGroupsRulesLeaveMemoryForItsRuleFileAndEverySaveStillHoldsThem)
{
    auto& engine = filters();
    settle();
    HeldWork work(engine);
    // An import that replaces the groups keeps the rules apart too.
    std::optional<bool> imported;
    engine.importFilters(platform::Data(kStoreFileList.begin(), kStoreFileList.end()), "mine.txt", std::nullopt,
        std::nullopt, false, std::nullopt, FilterManager::kEnabledFlag, [&](bool result) { imported = result; });
    work.runAll();
    ASSERT_EQ(imported, true);
    auto group = *groupIndex(engine, "Mine");
    EXPECT_FALSE(platform::find(*engine.customCollections().at(static_cast<std::size_t>(group)).dictionary(), "filters"));
    auto identifier = groupId(engine, group);
    auto whole = *engine.customCollection(group);
    auto& records = whole.at("filters");
    ASSERT_EQ(records.array()->size(), 4u);
    auto ruleFile = ListRuleCache::readRules(userFolder() / ListRuleCache::fileName(identifier));
    ASSERT_TRUE(ruleFile);
    EXPECT_EQ(platform::Value(recordsFromFilterRules(*ruleFile)), records);

    engine.purgeListFilterCache();
    settle();
    EXPECT_FALSE(engine.listRuleCache().isCached(identifier));
    engine.markFiltersChanged();
    engine.flushStore();
    EXPECT_EQ(savedRecords(readPropertyList("filters.plist"), group), records) << "read from the rule file to be saved";
    engine.purgeListFilterCache();
    auto exported = platform::parsePropertyList(*engine.exportData());
    ASSERT_TRUE(exported);
    EXPECT_EQ(*platform::find(*exported->dictionary()->at("filters").array()->at(static_cast<std::size_t>(group)).dictionary(), "filters"),
        records);

    auto renamed = *engine.customCollections().at(static_cast<std::size_t>(group)).dictionary();
    renamed.insert_or_assign("title", "Renamed");
    engine.replaceFilterGroup(group, renamed);
    engine.purgeListFilterCache();
    engine.flushStore();
    EXPECT_EQ(savedRecords(readPropertyList("filters.plist"), group), records);
    EXPECT_EQ(engine.groupFilterCount(group), 4);

    // A rule moved to the end of a group whose rules are in its rule file alone.
    engine.purgeListFilterCache();
    engine.moveCustomFilter(group, 0, 4);
    auto moved = *records.array();
    std::rotate(moved.begin(), moved.begin() + 1, moved.end());
    EXPECT_EQ(wholeRecords(engine, group), platform::Value(moved));

    m_user->releaseStores({});
    auto& restarted = filters();
    EXPECT_EQ(wholeRecords(restarted, group), platform::Value(moved));
    restarted.removeFilterGroup(group, FilterCollectionKind::groups);
    settle();
    EXPECT_FALSE(hasFile(ListRuleCache::fileName(identifier)));
}

// The start takes a group's rules from "filters.plist" whatever its rule file holds: one left from
// an earlier run (stale), none, or a damaged one. The rule file is written anew from them, and a
// rule list compiled at start (none in the store) is compiled from them.
TEST_F(FilterStore, TheStartTakesAGroupsRulesFromTheFileOverAStaleOrMissingRuleFile)
{
    auto stored = storedRules({ "alpha.example", "beta.example", "gamma.example" });
    // Rules the engine compiles: they block images.
    for (auto& record : stored) {
        record.dictionary()->insert_or_assign("action", 0);
        record.dictionary()->insert_or_assign("image", true);
    }
    auto ruleFile = userFolder() / ListRuleCache::fileName("G");
    struct Case {
        const char* name;
        std::function<void()> leave;
    };
    std::vector<Case> cases {
        { "stale", [&] { ASSERT_TRUE(writeFilterRuleFile(ruleFile, filterRulesFromRecords(storedRules({ "stale.example" })))); } },
        { "missing", [&] { std::filesystem::remove(ruleFile); } },
        { "damaged", [&] { ASSERT_TRUE(writeFile(ruleFile, "bplist00 damaged")); } },
    };
    for (auto& current : cases) {
        SCOPED_TRACE(current.name);
        m_user->releaseStores({});
        settle();
        writePropertyList("filters.plist",
            platform::Array { platform::Dictionary { { "id", "G" }, { "title", "Mine" }, { "enabled", true }, { "filters", stored } } });
        current.leave();
        std::filesystem::remove_all(userFolder() / FilterManager::kRuleListFolderName);
        auto& engine = filters();
        EXPECT_FALSE(platform::find(*engine.customCollections().at(0).dictionary(), "filters")) << "kept apart";
        EXPECT_EQ(engine.groupFilterCount(0), 3);
        EXPECT_EQ(wholeRecords(engine, 0), platform::Value(stored));
        settle();
        auto written = ListRuleCache::readRules(ruleFile);
        ASSERT_TRUE(written);
        EXPECT_EQ(recordsFromFilterRules(*written), stored);
        std::optional<std::string> compiled;
        engine.ruleListStore()->lookUpContentRuleList("G", [&](auto list) {
            compiled = list ? *(*list)->encodedContentRuleList() : "none";
        });
        settle();
        ASSERT_TRUE(compiled);
        EXPECT_NE(compiled->find("gamma"), std::string::npos) << *compiled;
        EXPECT_EQ(compiled->find("stale"), std::string::npos) << *compiled;
    }
}

// The start writes a group's rule file from "filters.plist" only when it is missing or stale: one
// whose digest says it holds those rules is left as it is (a large group's is tens of MB), and
// one that changed behind its digest, or whose group changed in "filters.plist", is written anew.
TEST_F(FilterStore, TheStartWritesAGroupsRuleFileOnlyWhenMissingOrStale)
{
    auto ruleFile = userFolder() / ListRuleCache::fileName("G");
    auto group = [&](std::initializer_list<const char*> filters) {
        writePropertyList("filters.plist",
            platform::Array { platform::Dictionary { { "id", "G" }, { "title", "Mine" }, { "enabled", true }, { "filters", storedRules(filters) } } });
    };
    auto restart = [&] {
        m_user->releaseStores({});
        settle();
        filters().groupFilterCount(0);
        settle();
    };
    auto ruleFileRecords = [&] {
        auto rules = ListRuleCache::readRules(ruleFile);
        return rules ? platform::Value(recordsFromFilterRules(*rules)) : platform::Value();
    };
    // A time no write of today gives the file: it stays only while nobody writes the file.
    auto untouched = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    group({ "a", "b", "c" });
    restart();
    ASSERT_EQ(ruleFileRecords(), platform::Value(storedRules({ "a", "b", "c" })));
    EXPECT_TRUE(hasFile(ListRuleCache::digestFileName("G")));
    std::filesystem::last_write_time(ruleFile, untouched);
    restart();
    EXPECT_EQ(std::filesystem::last_write_time(ruleFile), untouched) << "current: not written again";

    group({ "d", "e" });
    restart();
    EXPECT_EQ(ruleFileRecords(), platform::Value(storedRules({ "d", "e" }))) << "its group changed";
    ASSERT_TRUE(writeFilterRuleFile(ruleFile, filterRulesFromRecords(storedRules({ "stale" }))));
    restart();
    EXPECT_EQ(ruleFileRecords(), platform::Value(storedRules({ "d", "e" }))) << "changed behind its digest";
    std::filesystem::remove(ruleFile);
    restart();
    EXPECT_EQ(ruleFileRecords(), platform::Value(storedRules({ "d", "e" }))) << "missing";
}

// A rule file that cannot be written keeps the rules it did not take in memory: edits, saves and
// the next start keep every rule. One that cannot be read leaves "filters.plist" as it was and
// refuses edits of its group, whose rules the next start takes from "filters.plist".
TEST_F(FilterStore, ARuleFileThatFailsLosesNoRule)
{
    auto& engine = filters();
    settle();
    HeldWork work(engine);
    auto [group, identifier, ruleFile] = importGroup(engine, work, userFolder());
    advance(FilterManager::kSaveDelay);
    auto saved = savedRecords(readPropertyList("filters.plist"), group);
    ASSERT_EQ(saved.array()->size(), 4u);

    // The group's editor has its rules in memory; the writes of its edits then fail.
    ASSERT_EQ(wholeRecords(engine, group), saved);
    blockRuleFile(ruleFile);
    ASSERT_EQ(engine.addCustomFilter(std::string("added"), group), 4);
    settle();
    engine.purgeListFilterCache();
    engine.flushStore();
    auto withAdded = savedRecords(readPropertyList("filters.plist"), group);
    ASSERT_EQ(withAdded.array()->size(), 5u);
    EXPECT_EQ(withAdded.array()->at(4).dictionary()->at("filter"), platform::Value("added"));
    EXPECT_EQ(engine.customFilter(4, group)->at("filter"), platform::Value("added"));

    m_user->releaseStores({});
    auto& restarted = filters();
    EXPECT_EQ(wholeRecords(restarted, group), withAdded)
        << "the start's rule file write fails too: the rules stay in memory";
    restarted.purgeListFilterCache();
    restarted.markFiltersChanged();
    restarted.flushStore();
    EXPECT_EQ(savedRecords(readPropertyList("filters.plist"), group), withAdded);

    // Unreadable, nothing in memory: the save keeps the file as it was, and an edit is given up
    // once the worker that makes it finds the rules unreadable: the group counts what it had.
    m_user->releaseStores({});
    std::filesystem::remove_all(ruleFile);
    auto& unreadable = filters();
    unreadable.groupFilterCount(group);
    settle();
    unreadable.purgeListFilterCache();
    blockRuleFile(ruleFile);
    EXPECT_EQ(unreadable.addCustomFilter(std::string("lost"), group), 5);
    unreadable.removeCustomFilter(0, group);
    settle();
    EXPECT_EQ(unreadable.groupFilterCount(group), 5);
    EXPECT_FALSE(unreadable.customFilter(0, group)) << "a row of a group whose rules cannot be read shows nothing";
    unreadable.addFilterGroup("Other");
    unreadable.flushStore();
    EXPECT_EQ(savedRecords(readPropertyList("filters.plist"), group), withAdded);
    m_user->releaseStores({});
    std::filesystem::remove_all(ruleFile);
    EXPECT_EQ(wholeRecords(filters(), group), withAdded);
}

// A group whose records its rules would not make again exactly (a key of its own, a number beyond
// 32 bits) is never changed on load: it keeps its records, and the file is written back as it was.
TEST_F(FilterStore, AGroupOfRecordsItsRulesWouldChangeKeepsItsRecords)
{
    auto records = storedRules({ "a", "b" });
    records[1].dictionary()->insert_or_assign("note", "mine");
    auto large = storedRules({ "c" });
    large[0].dictionary()->insert_or_assign("action", 1LL << 40);
    platform::Array stored { platform::Dictionary { { "id", "G" }, { "title", "Mine" }, { "enabled", true }, { "filters", records } },
        platform::Dictionary { { "id", "L" }, { "title", "Large" }, { "enabled", true }, { "filters", large } },
        platform::Dictionary { { "id", "R" }, { "title", "Rules" }, { "enabled", true }, { "filters", storedRules({ "d" }) } } };
    writePropertyList("filters.plist", platform::Value(stored));
    auto bytes = platform::readFile(userFolder() / "filters.plist");
    auto& engine = filters();
    EXPECT_EQ(engine.customCollections().at(0), stored[0]);
    EXPECT_EQ(engine.customCollections().at(1), stored[1]);
    EXPECT_FALSE(platform::find(*engine.customCollections().at(2).dictionary(), "filters"));
    engine.markFiltersChanged();
    engine.flushStore();
    EXPECT_EQ(platform::readFile(userFolder() / "filters.plist"), bytes);
}

// The files are read on a worker: a navigation's questions asked meanwhile wait for them without
// holding the main loop and are answered from them, never from empty collections.
TEST_F(FilterStore, ANavigationAskingBeforeTheFilesAreReadWaitsForThem)
{
    writePropertyList("exception_filters.plist",
        platform::Array { platform::Dictionary { { "id", "E" }, { "title", "Blocked" }, { "exception", true }, { "enabled", true },
            { "filters", platform::Array { platform::Dictionary { { "enabled", true }, { "filter", "blocked\\.example" }, { "action", 0 } } } } } });
    writePropertyList("filters.plist",
        platform::Array { platform::Dictionary { { "id", "G" }, { "title", "Mine" }, { "enabled", true }, { "filters", storedRules({ "ads" }) } } });
    settings().setValue(true, "filtersEnabled");
    BusyWorkers workers;
    auto& engine = filters();
    std::optional<ExceptionDecision> decision;
    std::optional<std::string> key;
    engine.exceptionDecisionForURL("https://blocked.example/", [&](ExceptionDecision answer) { decision = answer; });
    engine.ruleListsForPage(true, true, "", {}, [&](std::string answer) { key = std::move(answer); });
    platform::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(decision) << "the exception groups are not read yet";
    EXPECT_FALSE(key);
    EXPECT_FALSE(engine.areContentsLoaded());
    workers.release();
    settle();
    EXPECT_EQ(decision, ExceptionDecision::blockPage);
    ASSERT_TRUE(key);
    EXPECT_NE(key->find("-G0"), std::string::npos) << *key;
}

// What cannot wait (a screen, an edit) takes the files at once: read on the main loop when no
// worker has begun. They are read once: the worker that comes later reads nothing more.
TEST_F(FilterStore, WhatCannotWaitTakesTheFilesAtOnceAndTheyAreReadOnce)
{
    writePropertyList("filters.plist",
        platform::Array { platform::Dictionary { { "id", "G" }, { "title", "Mine" }, { "enabled", true }, { "filters", storedRules({ "ads" }) } } });
    BusyWorkers workers;
    auto& engine = filters();
    EXPECT_EQ(storedTitles(engine.customCollections()), std::vector<std::string> { "Mine" });
    EXPECT_TRUE(engine.isLoaded());
    writePropertyList("filters.plist",
        platform::Array { platform::Dictionary { { "id", "O" }, { "title", "Other" }, { "enabled", true }, { "filters", storedRules({ "ads" }) } } });
    workers.release();
    settle();
    EXPECT_EQ(storedTitles(engine.customCollections()), std::vector<std::string> { "Mine" });
}

// The files are read in two passes: what a page needs (the exceptions, the collections without
// their records) first, the groups' records after. A page is answered from the first while the
// second still waits for a worker; what needs the records takes them at once.
TEST_F(FilterStore, APageIsAnsweredBeforeTheGroupsRecordsAreRead)
{
    writePropertyList("exception_filters.plist",
        platform::Array { platform::Dictionary { { "id", "E" }, { "title", "Blocked" }, { "exception", true }, { "enabled", true },
            { "filters", platform::Array { platform::Dictionary { { "enabled", true }, { "filter", "blocked" }, { "action", 0 } } } } } });
    writePropertyList("filters.plist",
        platform::Array { platform::Dictionary { { "id", "G" }, { "title", "Mine" }, { "enabled", true }, { "filters", storedRules({ "a", "b" }) } } });
    settings().setValue(true, "filtersEnabled");
    BusyWorkers workers;
    auto& engine = filters();
    auto key = engine.pageRuleListKey(true, true);
    EXPECT_NE(key.find("-G0"), std::string::npos) << key;
    EXPECT_TRUE(engine.areContentsLoaded());
    EXPECT_FALSE(engine.isLoaded()) << "the records wait for a worker";
    std::optional<ExceptionDecision> decision;
    engine.exceptionDecisionForURL("https://blocked.example/", [&](ExceptionDecision answer) { decision = answer; });
    EXPECT_EQ(decision, ExceptionDecision::blockPage);
    EXPECT_EQ(engine.groupFilterCount(0), 2) << "counted by the first pass";
    EXPECT_FALSE(engine.isLoaded());
    EXPECT_EQ(wholeRecords(engine, 0), platform::Value(storedRules({ "a", "b" }))) << "taken at once";
    EXPECT_TRUE(engine.isLoaded());
    EXPECT_EQ(engine.pageRuleListKey(true, true), key);
}

// A read asked to stop (the process quits, the engine is gone) gives nothing and keeps the file
// where it is: stopping is no damage. A damaged file is kept aside.
TEST_F(FilterStore, AStoppedReadGivesNothingAndKeepsTheFile)
{
    writePropertyList("filters.plist",
        platform::Array { platform::Dictionary { { "id", "G" }, { "title", "Mine" }, { "enabled", true }, { "filters", storedRules({ "a", "b", "c" }) } },
            platform::Dictionary { { "id", "L" }, { "url", "https://l.example/" }, { "filters", storedRules({ "d" }) } } });
    {
        FilterStoreFiles files(userFolder());
        auto contents = files.readContents();
        ASSERT_TRUE(contents);
        EXPECT_EQ(contents->pendingPositions, (std::vector<std::size_t> { 0, 1 }));
        int asked = 0;
        EXPECT_FALSE(files.readRecords([&] { return ++asked > 2; }));
        EXPECT_EQ(asked, 3);
        EXPECT_TRUE(hasFile("filters.plist"));
    }
    // A quit that comes while a group's rules are written to its rule file gives the write up:
    // the rule file stays as it was, and nothing of the write is left beside it.
    {
        auto ruleFile = userFolder() / ListRuleCache::fileName("G");
        std::filesystem::create_directories(ruleFile.parent_path());
        ASSERT_TRUE(writeFilterRuleFile(ruleFile, filterRulesFromRecords(storedRules({ "old" }))));
        auto entries = [&] {
            return std::distance(std::filesystem::directory_iterator(ruleFile.parent_path()), std::filesystem::directory_iterator());
        };
        auto before = entries();
        FilterStoreFiles files(userFolder());
        ASSERT_TRUE(files.readContents());
        int asked = 0;
        // Asked after each of the group's three records, once before its write, then by the write.
        EXPECT_FALSE(files.readRecords([&] { return ++asked > 4; }));
        auto kept = ListRuleCache::readRules(ruleFile);
        ASSERT_TRUE(kept);
        EXPECT_EQ(recordsFromFilterRules(*kept), storedRules({ "old" }));
        EXPECT_EQ(entries(), before);
    }
    // A rule file's read given up (the process quits while the procedural filters read a large
    // list) gives nothing: asked before each record, it stops at the next.
    {
        auto ruleFile = userFolder() / ListRuleCache::fileName("R");
        ASSERT_TRUE(writeFilterRuleFile(ruleFile, filterRulesFromRecords(storedRules({ "a", "b", "c" }))));
        int asked = 0;
        EXPECT_FALSE(ListRuleCache::readRules(ruleFile, [&] { return ++asked > 1; }));
        EXPECT_EQ(asked, 2);
        auto read = ListRuleCache::readRules(ruleFile, [] { return false; });
        ASSERT_TRUE(read);
        EXPECT_EQ(read->size(), 3u);
    }
    FilterStoreFiles files(userFolder());
    ASSERT_TRUE(files.readContents());
    auto records = files.readRecords();
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 2u);
    EXPECT_EQ(std::get<WrittenGroupRules>(records->at(0).second).count, 3u) << "a group keeps its rules, in its rule file";
    auto ruleFile = ListRuleCache::readRules(userFolder() / ListRuleCache::fileName("G"));
    ASSERT_TRUE(ruleFile);
    EXPECT_EQ(recordsFromFilterRules(*ruleFile), storedRules({ "a", "b", "c" }));
    EXPECT_EQ(std::get<platform::Array>(records->at(1).second), storedRules({ "d" })) << "a list its records";

    ASSERT_TRUE(writeFile(userFolder() / "filters.plist", "bplist00 damaged"));
    FilterStoreFiles damaged(userFolder());
    auto contents = damaged.readContents();
    ASSERT_TRUE(contents);
    EXPECT_TRUE(contents->collections.empty());
    EXPECT_FALSE(hasFile("filters.plist")) << "kept aside";

    // An engine let go while its read waits for a worker: the read's report finds nobody.
    {
        BusyWorkers workers;
        filters();
        m_user->releaseStores({});
    }
    settle();
}

TEST_F(FilterStore, ANewUserGetsTheFilterFilesOfTheAppOnce)
{
    addResource("Starter.filter", kStoreStarterList);
    addResource("Other.txt", kStoreStarterList);
    auto& engine = filters();
    settle();
    EXPECT_EQ(storedTitles(engine.customCollections()), std::vector<std::string> { "Starter" });
    EXPECT_TRUE(engine.listCollections().empty());
    EXPECT_EQ(settings().valueForKey(FilterManager::kInstalledDefaultVersionKey).integerValue(), 1);

    // Gone and started again, the user keeps its changes: nothing is installed a second time.
    engine.removeFilterGroup(0, FilterCollectionKind::groups);
    engine.addFilterGroup("Mine");
    engine.flushStore();
    m_user->releaseStores({});
    settle();
    EXPECT_EQ(storedTitles(filters().customCollections()), std::vector<std::string> { "Mine" });
}

TEST_F(FilterStore, LoadsGroupsAndListsAndDropsTheInlineCopyOfACountedList)
{
    writePropertyList(std::string(FilterManager::kFiltersFileName),
        platform::Array {
            platform::Dictionary { { "title", "Group" }, { "id", "G" }, { "filters", platform::Array {} } },
            platform::Dictionary { { "title", "Numbered" }, { "url", 7 } },
            storedList(
                "https://l.example/a.txt", "old", { { "title", "Inline" }, { "filters", storedRules({ "x" }) } }),
            storedList("https://l.example/a.txt", "new", { { "title", "Counted" }, { "filtersCount", 1 } }),
            storedList("https://l.example/b.txt", "other",
                { { "title", "Kept inline" }, { "filters", storedRules({ "y" }) } }) });
    auto& engine = filters();
    EXPECT_EQ(storedTitles(engine.customCollections()), (std::vector<std::string> { "Group", "Numbered" }));
    EXPECT_EQ(storedTitles(engine.listCollections()), (std::vector<std::string> { "Counted", "Kept inline" }));
}

// Nothing the user made may be lost to the defaults that replace what cannot be read.
TEST_F(FilterStore, KeepsUnreadableFilesAsideBeforeInstallingDefaults)
{
    addResource("Starter.filter", kStoreStarterList);
    std::filesystem::create_directories(userFolder());
    ASSERT_TRUE(writeFile(userFolder() / "filters.plist", "bplist00 broken"));
    writePropertyList("exception_filters.plist", platform::Dictionary { { "not", "records" } });
    auto& engine = filters();
    settle();
    EXPECT_TRUE(hasFile("filters.plist.unreadable"));
    EXPECT_TRUE(hasFile("exception_filters.plist.unreadable"));
    EXPECT_EQ(readFile(userFolder() / "filters.plist.unreadable"), "bplist00 broken");
    EXPECT_EQ(storedTitles(engine.customCollections()), std::vector<std::string> { "Starter" });
    EXPECT_TRUE(engine.exceptionCollections().empty());
}

// The rule files of the groups that a "filters.plist" kept aside as unreadable names may be the
// last whole copy of their rules: they stay as long as that copy does, and only then go as files
// of no group.
TEST_F(FilterStore, RuleFilesStayWhileAnUnreadableFiltersFileIsKeptAside)
{
    std::filesystem::create_directories(userFolder());
    ASSERT_TRUE(writeFilterRuleFile(userFolder() / ListRuleCache::fileName("G"), filterRulesFromRecords(storedRules({ "a", "b" }))));
    ASSERT_TRUE(writeFile(userFolder() / "filters.plist", "bplist00 cut short"));
    filters();
    settle();
    ASSERT_TRUE(hasFile("filters.plist.unreadable"));
    EXPECT_TRUE(hasFile(ListRuleCache::fileName("G")));
    m_user->releaseStores({});
    settle();
    filters();
    settle();
    EXPECT_TRUE(hasFile(ListRuleCache::fileName("G"))) << "at every start while the copy is there";

    m_user->releaseStores({});
    settle();
    std::filesystem::remove(userFolder() / "filters.plist.unreadable");
    filters();
    settle();
    EXPECT_FALSE(hasFile(ListRuleCache::fileName("G")));
}

TEST_F(FilterStore, TakesOverTheFilesOfTheEarlierLayoutOnce)
{
    writePropertyList("WKFilters.plist",
        platform::Dictionary { { "filters",
            platform::Array { storedList("file:///lists/a.txt", "a", { { "filters", storedRules({ "x" }) } }),
                storedList("file:///lists/a.txt", "b"),
                platform::Dictionary { { "url", "file:///lists/c.txt" } } } } });
    writePropertyList(
        "WKFilters.plistproc", platform::Dictionary { { "a.example", platform::Array { "div:has-text(x)" } } });
    writePropertyList("wkSettingsFilters.plist", platform::Dictionary {});
    auto& engine = filters();
    // Bare addresses, each to be downloaded again (file addresses are not).
    ASSERT_EQ(engine.listCollections().size(), 2u);
    EXPECT_EQ(*engine.listCollections()[0].dictionary(), (platform::Dictionary { { "url", "file:///lists/a.txt" } }));
    EXPECT_EQ(*engine.listCollections()[1].dictionary(), (platform::Dictionary { { "url", "file:///lists/c.txt" } }));
    EXPECT_FALSE(hasFile("WKFilters.plist"));
    EXPECT_FALSE(hasFile("WKFilters.plistproc"));
    EXPECT_FALSE(hasFile("wkSettingsFilters.plist"));
    EXPECT_EQ(*readPropertyList("procedual_filters.plist"),
        platform::Value(platform::Dictionary { { "a.example", platform::Array { "div:has-text(x)" } } }));
}

TEST_F(FilterStore, SavesABurstOfChangesOnce2SecondsAfterItsFirst)
{
    auto& engine = filters();
    settle();
    engine.addFilterGroup("One");
    advance(1);
    engine.addFilterGroup("Two");
    advance(0.9);
    EXPECT_FALSE(hasFile("filters.plist"));
    advance(0.1);
    auto saved = readPropertyList("filters.plist");
    ASSERT_TRUE(saved && saved->array());
    EXPECT_EQ(storedTitles(*saved->array()), (std::vector<std::string> { "One", "Two" }));
    std::filesystem::remove(userFolder() / "filters.plist");
    advance(5);
    EXPECT_FALSE(hasFile("filters.plist"));
}

// A save of "filters.plist" that fails loses nothing and is said once: the filters stay in
// memory, the next change and the quit try again, and a save that succeeds ends the failure, so a
// later one is said again.
TEST_F(FilterStore, AFailedSaveIsToldOnceAndTriedAgainAtTheNextChangeAndAtQuit)
{
    platform::UserNotificationRecorder notifications;
    platform::UserNotificationCenter::setCurrent(&notifications);
    std::shared_ptr<void> restore(nullptr, [](void*) { platform::UserNotificationCenter::setCurrent(nullptr); });
    auto& engine = filters();
    settle();
    auto file = userFolder() / "filters.plist";
    blockRuleFile(file);
    engine.addFilterGroup("One");
    advance(FilterManager::kSaveDelay);
    EXPECT_TRUE(engine.hasUnsavedFilters());
    ASSERT_EQ(notifications.added.size(), 1u);
    EXPECT_EQ(notifications.added[0].title, localizedString("FilterSettings"));
    auto said = localizedFormat("FiltersNotSaved#", "");
    EXPECT_TRUE(notifications.added[0].body.starts_with(said.substr(0, said.find('('))))
        << notifications.added[0].body;
    EXPECT_NE(notifications.added[0].body.find("filters.plist"), std::string::npos) << notifications.added[0].body;

    engine.addFilterGroup("Two");
    advance(FilterManager::kSaveDelay);
    EXPECT_TRUE(engine.hasUnsavedFilters());
    EXPECT_EQ(notifications.added.size(), 1u) << "said once";

    // The quit tries again, though no change waits for its timer.
    std::filesystem::remove_all(file);
    engine.flushStore();
    EXPECT_FALSE(engine.hasUnsavedFilters());
    auto saved = readPropertyList("filters.plist");
    ASSERT_TRUE(saved && saved->array());
    EXPECT_EQ(storedTitles(*saved->array()), (std::vector<std::string> { "One", "Two" }));

    blockRuleFile(file);
    engine.addFilterGroup("Three");
    advance(FilterManager::kSaveDelay);
    EXPECT_EQ(notifications.added.size(), 2u) << "a new failure after a save that succeeded";
    std::filesystem::remove_all(file);
    engine.addFilterGroup("Four");
    advance(FilterManager::kSaveDelay);
    EXPECT_FALSE(engine.hasUnsavedFilters()) << "the next change saved";
    saved = readPropertyList("filters.plist");
    ASSERT_TRUE(saved && saved->array());
    EXPECT_EQ(storedTitles(*saved->array()), (std::vector<std::string> { "One", "Two", "Three", "Four" }));
}

// A quit while every worker is busy (a large list read, say): the filters' save queued behind
// them is written by the quit's flush itself, which returns while they are still held.
TEST_F(FilterStore, TheQuitsFlushWritesASaveQueuedBehindBusyWorkers)
{
    auto& engine = filters();
    settle();
    BusyWorkers workers;
    engine.addFilterGroup("One");
    m_clock->advance(platform::RunLoop::Duration(FilterManager::kSaveDelay));
    platform::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(hasFile("filters.plist")) << "the save waits behind the workers";
    engine.flushStore();
    auto saved = readPropertyList("filters.plist");
    ASSERT_TRUE(saved && saved->array());
    EXPECT_EQ(storedTitles(*saved->array()), (std::vector<std::string> { "One" }));
}

TEST_F(FilterStore, StampsEveryChangeAndKeepsTheStampAcrossARestart)
{
    auto& engine = filters();
    EXPECT_EQ(engine.hashValue(), "");
    engine.addFilterGroup("One");
    auto stamp = engine.hashValue();
    EXPECT_FALSE(stamp.empty());
    EXPECT_EQ(settings().stringForKey(FilterManager::kHashValueKey), stamp);
    advance(3);
    engine.setCollectionEnabled(9, false, true, FilterCollectionKind::groups);
    EXPECT_NE(engine.hashValue(), stamp) << "even an index out of range marks the filters changed";
    stamp = engine.hashValue();
    engine.flushStore();
    m_user->releaseStores({});
    settle();
    EXPECT_EQ(filters().hashValue(), stamp);
}

TEST_F(FilterStore, DeletesFilesOfEarlierLayoutsAndRuleFilesOfNoList)
{
    writePropertyList(
        "filters.plist", platform::Array { storedList("https://l.example/a.txt", "known", { { "filtersCount", 0 } }) });
    writePropertyList("list_filters-known.plist", storedRules({ "x" }));
    for (auto* name : { "list_filters-gone.plist", "list_filters-gone.txt", "ContentRuleList-x", "WKFilters.plist.old",
             "cssFilters2.data", "urlFiltersWK.json", "settings.plist.other", "list_filters-known.digest",
             "list_filters-gone.digest" })
        ASSERT_TRUE(writeFile(userFolder() / name, "x"));
    filters();
    settle();
    for (auto [name, kept] : { std::pair { "list_filters-known.plist", true }, { "list_filters-gone.plist", false },
             { "list_filters-gone.txt", true }, { "ContentRuleList-x", false }, { "WKFilters.plist.old", false },
             { "cssFilters2.data", false }, { "urlFiltersWK.json", false }, { "settings.plist.other", true },
             { "list_filters-known.digest", true }, { "list_filters-gone.digest", false } })
        EXPECT_EQ(hasFile(name), kept) << name;
}

TEST_F(FilterStore, RestoringTheDefaultsSavesAndCompilesWhatTheyHold)
{
    auto& engine = filters();
    engine.addCustomFilterRecord(platform::Dictionary { { "enabled", true }, { "filter", "saved" } }, 0);
    engine.addExceptionFilter(std::string("kept"), 0);
    engine.saveDefaults();
    EXPECT_TRUE(hasFile("filters.plist.defaults"));
    EXPECT_TRUE(hasFile("exception_filters.plist.defaults"));
    auto groupId = std::string(platform::find(*engine.customCollections()[0].dictionary(), "id")->stringValue());

    settle();
    engine.removeFilterGroup(0, FilterCollectionKind::groups);
    engine.removeExceptionGroup(0);
    settle();
    EXPECT_FALSE(std::filesystem::exists(userFolder() / "ContentRuleLists" / ("ContentRuleList-" + groupId)));
    engine.restoreDefaults();
    settle();
    EXPECT_EQ(storedTitles(engine.customCollections()), std::vector<std::string> { localizedString("MyFilters") });
    EXPECT_EQ(engine.exceptionFilterCount(0), 1);
    EXPECT_TRUE(std::filesystem::exists(userFolder() / "ContentRuleLists" / ("ContentRuleList-" + groupId)));
    advance(2);
    EXPECT_EQ(storedTitles(*readPropertyList("filters.plist")->array()),
        std::vector<std::string> { localizedString("MyFilters") });
    EXPECT_EQ(readPropertyList("exception_filters.plist")->array()->size(), 1u);
}

TEST_F(FilterStore, CachesAListsRulesWhileTheyAreUsed)
{
    writePropertyList(
        "filters.plist", platform::Array { storedList("https://l.example/a.txt", "a/b:c", { { "filtersCount", 1 } }) });
    auto& engine = filters();
    settle();
    // Written after start-up, which would have compiled (and cached) the list.
    writePropertyList("list_filters-abc.plist", storedRules({ "x" }));
    EXPECT_EQ(engine.listFiltersFileURL("a/b:c"), userFolder() / "list_filters-abc.plist");

    auto uncached = engine.listFilters("a/b:c", false);
    ASSERT_TRUE(uncached);
    EXPECT_EQ(uncached->at(0).filter, "x");
    EXPECT_FALSE(engine.listRuleCache().isCached("a/b:c"));
    EXPECT_FALSE(engine.listRuleCache().isEvicting());

    ASSERT_TRUE(engine.listFilters("a/b:c", true));
    std::filesystem::remove(userFolder() / "list_filters-abc.plist");
    advance(5);
    EXPECT_TRUE(engine.listFilters("a/b:c", true)) << "read from memory";
    advance(10.5);
    EXPECT_TRUE(engine.listRuleCache().isCached("a/b:c"));
    advance(1);
    EXPECT_FALSE(engine.listRuleCache().isCached("a/b:c"));
    EXPECT_FALSE(engine.listRuleCache().isEvicting());
    EXPECT_FALSE(engine.listFilters("a/b:c", true)) << "read from the file, which is gone";
}

TEST_F(FilterStore, MovesTheInlineRulesOfAnEarlierListIntoItsRuleFile)
{
    writePropertyList("filters.plist",
        platform::Array { storedList("https://l.example/a.txt", "old", { { "filters", storedRules({ "x", "y" }) } }) });
    auto& engine = filters();
    auto rules = engine.listFilters("old", true);
    ASSERT_TRUE(rules);
    EXPECT_EQ(rules->size(), 2u);
    EXPECT_EQ(platform::find(*engine.listCollections()[0].dictionary(), "filtersCount")->integerValue(), 2);
    settle();
    ASSERT_TRUE(hasFile("list_filters-old.plist")) << "written off the main loop";
    EXPECT_EQ(readPropertyList("list_filters-old.plist")->array()->size(), 2u);

    platform::NotificationCenter::defaultCenter().post(platform::MemoryMonitor::kMemoryWarning);
    EXPECT_FALSE(platform::find(*engine.listCollections()[0].dictionary(), "filters"));
    EXPECT_FALSE(engine.listRuleCache().isCached("old"));
    EXPECT_EQ(engine.listFilters("old", false)->size(), 2u);

    engine.setListFilters("old", std::nullopt);
    settle();
    EXPECT_FALSE(hasFile("list_filters-old.plist"));
}

// A list's rule file is written straight from its rules, without a dictionary for each: it must
// stay byte for byte the file of their records, which readers and older files share, for rules
// of every kind and keys present or not; and the reader gives the same rules back.
TEST_F(FilterStore, WritesARuleFileAsTheFileOfItsRulesRecords)
{
    auto& engine = filters();
    settle();
    std::vector<platform::Dictionary> kinds {
        { { "enabled", true }, { "filter", "https?://(.+\\\\.)?ads\\\\.example[/-?].*" }, { "action", 0 },
            { "image", true }, { "script", false } },
        { { "enabled", true }, { "filter", ".*" }, { "action", 2 }, { "cssselector", "div.ad > a[href*=\"x\"]" },
            { "domains", platform::Array { "a.example", "", "b.example" } }, { "domaintype", 2 } },
        { { "enabled", true }, { "filter", "ok\\\\.example" }, { "action", 3 }, { "domains", platform::Array {} },
            { "domaintype", 1 }, { "loadtype", 1 }, { "loadcontext", 2 } },
        { { "enabled", false }, { "filter", "tracker" }, { "action", 1 }, { "casesensitive", true } },
        { { "filter", "http://" }, { "action", 4 } },
        { { "enabled", true }, { "filter", "grüße😀" }, { "action", 7 }, { "loadtype", 5 } },
        {},
    };
    for (auto key : kFilterParamKeys)
        kinds[4].emplace(std::string(key), key.size() % 2 == 0);
    FilterRules rules;
    for (auto& kind : kinds)
        rules.push_back(FilterRule::fromRecord(kind));
    // Many more, with texts shared between rules, beyond what two-byte references number.
    for (int index = 0; index < 30000; ++index) {
        auto rule = rules[static_cast<std::size_t>(index) % kinds.size()];
        if (index % 3)
            rule.filter = "ads" + std::to_string(index % 5000);
        rules.push_back(std::move(rule));
    }
    engine.setListFilters("kinds", rules);
    settle();

    auto written = readFile(userFolder() / ListRuleCache::fileName("kinds"));
    auto records = PropertyList::data(platform::Value(recordsFromFilterRules(rules)));
    ASSERT_TRUE(records);
    EXPECT_TRUE(written == std::string(records->begin(), records->end())) << "the file of the records";
    engine.purgeListFilterCache();
    auto read = engine.listFilters("kinds", false);
    ASSERT_TRUE(read);
    EXPECT_TRUE(*read == rules);
}

// A rule file is read record by record: one in XML reads as well, and one that holds anything
// but records, even one element of them, reads as missing.
TEST_F(FilterStore, ReadsARuleFileRecordByRecordInEitherFormat)
{
    auto& engine = filters();
    settle();
    auto file = userFolder() / ListRuleCache::fileName("l");
    ASSERT_TRUE(platform::writePropertyListFile(file, storedRules({ "x", "y" }), platform::PropertyListFormat::XML));
    auto read = engine.listFilters("l", false);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), 2u);
    EXPECT_EQ(read->at(1).filter, "y");

    auto withText = storedRules({ "x", "y" });
    withText.emplace_back("z");
    for (auto& broken : { platform::Value(withText), platform::Value(platform::Dictionary { { "filter", "x" } }) }) {
        writePropertyList(ListRuleCache::fileName("l"), broken);
        EXPECT_FALSE(engine.listFilters("l", false));
    }
}

} // namespace vu::test
