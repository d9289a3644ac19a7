// A large list taken in holds the main loop only in short passes, and its rule file is written
// and deleted in the order asked for.

#include "FilterTestSupport.h"
#include "models/filters/LargeLists.h"

#include "platform/web/ContentRuleListStore.h"
#include "support/RunUntil.h"
#include "support/TimeScale.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <pthread.h>
#include <time.h>

namespace vu::test {

namespace {

    // The main thread's processor time as the run loop's clock: what a pass costs the loop,
    // whatever else the machine runs meanwhile. Between passes a test may step it on to a timer.
    class MainThreadCPUClock final : public platform::Clock {
    public:
        MainThreadCPUClock() { pthread_getcpuclockid(pthread_self(), &m_clock); }
        platform::Date now() const override { return platform::SystemClock().now(); }
        std::chrono::nanoseconds uptime() const override
        {
            timespec time {};
            clock_gettime(m_clock, &time);
            return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec) + m_skipped;
        }
        void skip(std::chrono::nanoseconds duration) { m_skipped += duration; }

    private:
        clockid_t m_clock {};
        std::chrono::nanoseconds m_skipped { 0 };
    };

    // The real clock: the list is read and compiled on workers that the test waits for.
    class LargeListImport : public ::testing::Test, public FilterDataRoot {
    protected:
        LargeListImport()
            : FilterDataRoot(false)
        {
        }
    };

} // namespace

TEST_F(LargeListImport, TakingInALargeListHoldsTheMainLoopOnlyInShortPasses)
{
    auto& engine = filters();
    settle();
    auto text = generatedRuleList(200'000);
    platform::Data data(text.begin(), text.end());
    text = {};
    std::optional<bool> imported;
    std::size_t listsAtCompletion = 0;
    platform::RunLoop::Duration longest {};
    {
        MainThreadCPUClock clock;
        platform::setCurrentClock(&clock);
        LongestMainLoopPass passes;
        // Asked for in a pass of the loop, as a tab or a download asks for it.
        platform::RunLoop::main().post([&] {
            engine.importFilters(data, "generated.txt", platform::URL::create("https://lists.example/generated.txt"),
                std::nullopt, true, std::nullopt, FilterManager::kReadExpiryFlag | FilterManager::kEnabledFlag,
                [&](bool result) {
                    imported = result;
                    listsAtCompletion = engine.listCollections().size();
                });
        });
        bool finished = runUntil([&] { return imported.has_value(); });
        settle();
        longest = passes.longest();
        platform::setCurrentClock(nullptr);
        ASSERT_TRUE(finished);
    }
    ASSERT_TRUE(*imported);
    EXPECT_LT(longest, std::chrono::milliseconds(50) * timeScale()) << "the main loop only takes in what workers made";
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

// A list read from a file (no address) becomes groups whose rules are stored inline in
// "filters.plist": the save 2 s later, copy included, keeps off the main loop too.
TEST_F(LargeListImport, AFileImportAndItsSaveHoldTheMainLoopOnlyInShortPasses)
{
    auto& engine = filters();
    settle();
    auto groupsBefore = engine.customCollections().size();
    auto text = generatedRuleList(200'000);
    platform::Data data(text.begin(), text.end());
    text = {};
    std::optional<bool> imported;
    platform::RunLoop::Duration longest {};
    {
        MainThreadCPUClock clock;
        platform::setCurrentClock(&clock);
        LongestMainLoopPass passes;
        platform::RunLoop::main().post([&] {
            engine.importFilters(data, "generated.txt", std::nullopt, std::nullopt, true, std::nullopt,
                FilterManager::kEnabledFlag, [&](bool result) { imported = result; });
        });
        bool finished = runUntil([&] { return imported.has_value(); });
        settle();
        clock.skip(std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double>(FilterManager::kSaveDelay)));
        settle();
        longest = passes.longest();
        platform::setCurrentClock(nullptr);
        ASSERT_TRUE(finished);
    }
    ASSERT_TRUE(*imported);
    EXPECT_LT(longest, std::chrono::milliseconds(50) * timeScale()) << "the save copies the groups off the main loop";
    // The file holds every group with every rule, as the engine keeps them.
    auto saved = readPropertyList(std::string(FilterManager::kFiltersFileName));
    ASSERT_TRUE(saved && saved->array());
    ASSERT_GE(engine.customCollections().size(), groupsBefore + 2);
    std::size_t savedRules = 0;
    for (auto& group : engine.customCollections()) {
        auto identifier = platform::find(*group.dictionary(), "id")->stringValue();
        auto found = std::ranges::find_if(*saved->array(),
            [&](auto& record) { return platform::find(*record.dictionary(), "id")->stringValue() == identifier; });
        ASSERT_NE(found, saved->array()->end()) << identifier;
        EXPECT_TRUE(*found == group) << identifier;
        savedRules += platform::find(*found->dictionary(), "filters")->array()->size();
    }
    EXPECT_EQ(savedRules, 200'000u);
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
