// A large list taken in leaves the work that grows with it to workers, and its rule file is
// written and deleted in the order asked for.

#include "FilterTestSupport.h"
#include "models/filters/LargeLists.h"

#include "platform/web/ContentRuleListStore.h"
#include "support/RunUntil.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vu::test {

namespace {

    // Fewer records than any pass of the main loop may go through while a list of 200,000 is
    // taken in: work that grows with the list belongs to workers.
    constexpr std::size_t kFewRecords = 1000;

    // How long taking in 200,000 rules may take: about 6 s alone on a quiet machine (17 s with
    // its save and the next start's read), ten times as long on two cores shared with other work.
    // The run's time scale stretches it further (the sanitized builds).
    constexpr double kSecondsToTakeInALargeList = 180;

    // The real clock: the list is read and compiled on workers that the test waits for.
    class LargeListImport : public ::testing::Test, public FilterDataRoot {
    protected:
        LargeListImport()
            : FilterDataRoot(false)
        {
        }
    };

} // namespace

TEST_F(LargeListImport, TakingInALargeListLeavesTheWorkThatGrowsWithItToWorkers)
{
    auto& engine = filters();
    settle();
    auto text = generatedRuleList(200'000);
    platform::Data data(text.begin(), text.end());
    text = {};
    std::optional<bool> imported;
    std::size_t listsAtCompletion = 0;
    // Asked for in a pass of the loop, as a tab or a download asks for it.
    platform::RunLoop::main().post([&] {
        engine.importFilters(data, "generated.txt", platform::URL::create("https://lists.example/generated.txt"),
            std::nullopt, true, std::nullopt, FilterManager::kReadExpiryFlag | FilterManager::kEnabledFlag,
            [&](bool result) {
                imported = result;
                listsAtCompletion = engine.listCollections().size();
            });
    });
    ASSERT_TRUE(runUntil([&] { return imported.has_value(); }, kSecondsToTakeInALargeList));
    settle();
    ASSERT_TRUE(*imported);
    EXPECT_LT(engine.mostRecordsInOneMainLoopPass(), kFewRecords) << "the main loop only takes in what workers made";
    // Cut into the engine's parts; the import's completion comes once they are in.
    EXPECT_GE(engine.listCollections().size(), 2u);
    EXPECT_EQ(listsAtCompletion, engine.listCollections().size());
    for (auto& list : engine.listCollections()) {
        auto identifier = platform::find(*list.dictionary(), "id")->stringValue();
        auto count = platform::find(*list.dictionary(), "filtersCount")->integerValue();
        EXPECT_EQ(readPropertyList(ListRuleCache::fileName(identifier))->array()->size(), static_cast<std::size_t>(count));
        std::optional<bool> compiled;
        engine.ruleListStore()->lookUpContentRuleList(std::string(identifier), [&](auto found) { compiled = found.has_value(); });
        settle();
        EXPECT_EQ(compiled, true) << identifier;
    }
}

// A list read from a file (no address) becomes groups whose rules "filters.plist" holds inline:
// the import, its save 2 s later and the next start, which reads that file and gives a page its
// rule lists, leave what grows with the list to workers too.
TEST_F(LargeListImport, AFileImportItsSaveAndTheNextStartLeaveTheWorkThatGrowsWithItToWorkers)
{
    auto& engine = filters();
    settle();
    auto groupsBefore = engine.customCollections().size();
    auto text = generatedRuleList(200'000);
    platform::Data data(text.begin(), text.end());
    text = {};
    std::optional<bool> imported;
    platform::RunLoop::main().post([&] {
        engine.importFilters(data, "generated.txt", std::nullopt, std::nullopt, true, std::nullopt,
            FilterManager::kEnabledFlag, [&](bool result) { imported = result; });
    });
    ASSERT_TRUE(runUntil([&] { return imported.has_value(); }, kSecondsToTakeInALargeList));
    ASSERT_TRUE(*imported);
    ASSERT_TRUE(runUntil([&] { return !engine.hasPendingSave(); }, kSecondsToTakeInALargeList)) << "saved 2 s after the import";
    settle();
    EXPECT_LT(engine.mostRecordsInOneMainLoopPass(), kFewRecords) << "the save writes the groups from their rules";
    // The file holds every group with every rule.
    auto file = readPropertyList(std::string(FilterManager::kFiltersFileName));
    ASSERT_TRUE(file && file->array());
    ASSERT_GE(engine.customCollections().size(), groupsBefore + 2);
    std::size_t savedRules = 0;
    for (int index = 0; index < static_cast<int>(engine.customCollections().size()); ++index) {
        auto group = engine.customCollection(index);
        ASSERT_TRUE(group);
        auto identifier = platform::find(*group, "id")->stringValue();
        auto found = std::ranges::find_if(*file->array(),
            [&](auto& record) { return platform::find(*record.dictionary(), "id")->stringValue() == identifier; });
        ASSERT_NE(found, file->array()->end()) << identifier;
        EXPECT_TRUE(*found == platform::Value(*group)) << identifier;
        savedRules += platform::find(*found->dictionary(), "filters")->array()->size();
    }
    EXPECT_EQ(savedRules, 200'000u);
    auto groups = engine.customCollections().size();

    m_user->releaseStores({});
    settle();
    auto& restarted = filters();
    std::optional<std::string> key;
    platform::RunLoop::main().post([&] {
        restarted.ruleListsForPage(true, true, "", {}, [&](std::string received) { key = std::move(received); });
    });
    ASSERT_TRUE(runUntil([&] { return key.has_value(); }, kSecondsToTakeInALargeList));
    settle();
    EXPECT_LT(restarted.mostRecordsInOneMainLoopPass(), kFewRecords) << "the file is read on a worker";
    EXPECT_EQ(restarted.customCollections().size(), groups);
    EXPECT_EQ(*key, restarted.pageRuleListKey(true, true));
}

// The rules of a large list take a while to write: a deletion asked for after the write comes
// after it, so the file is gone, and a read meanwhile finds the rules being written.
TEST_F(LargeListImport, ARuleFileIsWrittenAndDeletedInTheOrderAskedFor)
{
    auto& engine = filters();
    settle();
    FilterRules rules(100'000, FilterRule::fromRecord({ { "enabled", true }, { "filter", "ads" } }));
    engine.setListFilters("big", rules);
    engine.purgeListFilterCache();
    auto reading = engine.listFilters("big", false);
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->size(), rules.size()) << "the rules being written";
    engine.setListFilters("big", std::nullopt);
    settle();
    EXPECT_FALSE(hasFile(ListRuleCache::fileName("big")));
    EXPECT_FALSE(engine.listFilters("big", false));

    engine.setListFilters("big", FilterRules(rules.begin(), rules.begin() + 2));
    engine.purgeListFilterCache();
    std::optional<std::size_t> read;
    engine.loadListFilters("big", false, [&](FilterManager::Rules found) { read = found ? found->size() : 0; });
    settle();
    EXPECT_EQ(read, 2u) << "a read on the worker comes after the write asked before it";
}

} // namespace vu::test
