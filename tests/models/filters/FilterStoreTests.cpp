// The filter engine's store: start-up, the collections' files, saving, the ".defaults" copies,
// earlier layouts, and the lists' rule files with their cache.

#include "FilterTestSupport.h"

#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/services/MemoryMonitor.h"
#include "platform/web/ContentRuleListStore.h"

#include <gtest/gtest.h>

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

// The records of a group read from a file are made again from its rules on a worker for the
// save: the file is, byte for byte, the one the records themselves make.
TEST_F(FilterStore, SavesAGroupReadFromAFileAsItsRecordsStand)
{
    auto& engine = filters();
    settle();
    HeldWork work(engine);
    importFileList(engine, work);
    advance(FilterManager::kSaveDelay);
    ASSERT_EQ(work.size(), 1u) << "the group's records are made on a worker";
    EXPECT_FALSE(hasFile("filters.plist"));
    work.runAll();
    auto remade = platform::readFile(userFolder() / "filters.plist");
    ASSERT_TRUE(remade);
    auto saved = readPropertyList("filters.plist");
    EXPECT_TRUE(saved && *saved == platform::Value(engine.customCollections()));
    auto group = groupIndex(engine, "Mine");
    ASSERT_TRUE(group);
    EXPECT_EQ(FilterManager::filterCountOfCollection(*group, *saved->array()), 4);

    engine.markFiltersChanged();
    engine.flushStore();
    EXPECT_EQ(platform::readFile(userFolder() / "filters.plist"), remade);
}

// A save whose group records a worker still makes is older than a change or a flush made
// meanwhile: the change is what the file keeps, and a store let go still writes.
TEST_F(FilterStore, AChangeMadeWhileAWorkerMakesTheSavedRecordsIsKept)
{
    auto& engine = filters();
    settle();
    HeldWork work(engine);
    importFileList(engine, work);
    auto group = groupIndex(engine, "Mine");
    ASSERT_TRUE(group);
    advance(FilterManager::kSaveDelay);
    ASSERT_EQ(work.size(), 1u);
    engine.setCustomFilterEnabled(*group, 0, false, false);
    engine.flushStore();
    auto saved = readPropertyList("filters.plist");
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, platform::Value(engine.customCollections()));
    work.runAll();
    advance(5);
    EXPECT_EQ(readPropertyList("filters.plist"), saved) << "the older save coming back is dropped";
    EXPECT_FALSE(engine.customFilter(0, *group)->at("enabled").boolValue());

    std::filesystem::remove(userFolder() / "filters.plist");
    importFileList(engine, work);
    advance(FilterManager::kSaveDelay);
    ASSERT_EQ(work.size(), 1u);
    auto collections = engine.customCollections();
    m_user->releaseStores({});
    saved = readPropertyList("filters.plist");
    ASSERT_TRUE(saved) << "written as the store is let go";
    EXPECT_EQ(*saved, platform::Value(collections));
    work.runAll();
    EXPECT_EQ(readPropertyList("filters.plist"), saved);
}

// The iCloud copy of a group read from a file is made and encoded on a worker too; one that
// comes back after a newer was asked for is not sent.
TEST_F(FilterStore, ExportsAGroupReadFromAFileToICloudFromAWorker)
{
    auto cloud = std::make_unique<RecordingICloudWriter>();
    auto& writes = cloud->writes;
    auto& refuses = cloud->refuses;
    m_user->setICloudManager(std::move(cloud));
    settings().setValue(true, "userHasICloudOption");
    settings().setValue(true, "iCloudEnabled");
    auto& engine = filters();
    engine.setICloudSyncMode(iCloudSyncModeType::on);
    settle();
    HeldWork work(engine);
    importFileList(engine, work);
    advance(FilterManager::kICloudExportDelay);
    EXPECT_EQ(work.size(), 2u) << "the save and the export";
    EXPECT_TRUE(writes.empty());
    work.runAll();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].first, "_$_u1_WebFilters.plist");
    EXPECT_EQ(writes[0].second, *engine.exportData());

    engine.exportToICloud();
    auto group = groupIndex(engine, "Mine");
    ASSERT_TRUE(group);
    engine.setCustomFilterEnabled(*group, 1, false, false);
    engine.exportToICloud();
    ASSERT_EQ(work.size(), 2u);
    work.runAll();
    ASSERT_EQ(writes.size(), 2u) << "the stale copy is dropped";
    EXPECT_EQ(writes[1].second, *engine.exportData());

    // A copy iCloud refuses leaves the time of the last one it took.
    auto taken = engine.lastModification();
    refuses = true;
    engine.exportToICloud();
    work.runAll();
    EXPECT_EQ(writes.size(), 3u);
    EXPECT_EQ(engine.lastModification(), taken);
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
             "cssFilters2.data", "urlFiltersWK.json", "settings.plist.other" })
        ASSERT_TRUE(writeFile(userFolder() / name, "x"));
    filters();
    settle();
    for (auto [name, kept] : { std::pair { "list_filters-known.plist", true }, { "list_filters-gone.plist", false },
             { "list_filters-gone.txt", true }, { "ContentRuleList-x", false }, { "WKFilters.plist.old", false },
             { "cssFilters2.data", false }, { "urlFiltersWK.json", false }, { "settings.plist.other", true } })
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
