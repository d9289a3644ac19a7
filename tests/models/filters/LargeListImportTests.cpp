// A large list taken in holds the main loop only in short passes, and its rule file is written
// and deleted in the order asked for.

#include "FilterTestSupport.h"
#include "models/filters/LargeLists.h"

#include "platform/web/ContentRuleListStore.h"
#include "support/RunUntil.h"
#include "support/TimeScale.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <time.h>

namespace vu::test {

namespace {

    // The main thread's processor time as the run loop's clock: what a pass costs the loop,
    // whatever else the machine runs meanwhile.
    class MainThreadCPUClock final : public platform::Clock {
    public:
        MainThreadCPUClock() { pthread_getcpuclockid(pthread_self(), &m_clock); }
        platform::Date now() const override { return platform::SystemClock().now(); }
        std::chrono::nanoseconds uptime() const override
        {
            timespec time {};
            clock_gettime(m_clock, &time);
            return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
        }

    private:
        clockid_t m_clock {};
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
