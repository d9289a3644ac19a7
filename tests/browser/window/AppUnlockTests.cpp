/*
 * Drives the unlock's retry logic with a fake prompt that stores each answer callback and calls it
 * later. Two failures are forgiven; a third failure or a cancel ends in a single lock-out, and the
 * finished unlock must then be released.
 */
#include "browser/window/AppUnlock.h"

#include <gtest/gtest.h>

#include <deque>

using vu::AppUnlock;

namespace {

// Answers each authentication with the next planned result, as the prompt would later.
struct PlannedPrompts {
    std::deque<int> results;
    std::vector<std::function<void(int)>> pending;
    int prompts { 0 };

    AppUnlock::Authenticate authenticate()
    {
        // Captures this, so the struct must stay in place while an unlock can still prompt.
        return [this](std::function<void(int)> answer) {
            ++prompts;
            pending.push_back(std::move(answer));
        };
    }
    void answerAll()
    {
        while (!pending.empty()) {
            auto answer = std::move(pending.front());
            // Removed before the call, because an answer may prompt again and push into pending.
            pending.erase(pending.begin());
            // Needs one planned result per prompt: front on an empty deque is undefined.
            answer(results.front());
            results.pop_front();
        }
    }
};

} // namespace

TEST(AppUnlock, RetriesTwoFailuresAndUnlocksOnTheThirdTry)
{
    PlannedPrompts prompts { { AppUnlock::failed, AppUnlock::failed, AppUnlock::authenticated } };
    int unlocked = 0;
    int lockedOut = 0;
    auto unlock = AppUnlock::start(prompts.authenticate(), [&] { ++unlocked; }, [&] { ++lockedOut; });
    prompts.answerAll();
    EXPECT_EQ(prompts.prompts, 3);
    EXPECT_EQ(unlocked, 1);
    EXPECT_EQ(lockedOut, 0);
}

TEST(AppUnlock, AThirdFailureOrACancelLocksOut)
{
    for (auto results : { std::deque<int> { AppUnlock::failed, AppUnlock::failed, AppUnlock::failed },
             std::deque<int> { AppUnlock::cancelled }, std::deque<int> { AppUnlock::failed, AppUnlock::cancelled } }) {
        PlannedPrompts prompts { results };
        int unlocked = 0;
        int lockedOut = 0;
        std::weak_ptr<AppUnlock> weak;
        {
            // The test's own pointer dies with this block, so the pending answers must keep the
            // unlock alive until it ends.
            auto unlock = AppUnlock::start(prompts.authenticate(), [&] { ++unlocked; }, [&] { ++lockedOut; });
            weak = unlock;
        }
        prompts.answerAll();
        EXPECT_EQ(prompts.prompts, static_cast<int>(results.size()));
        EXPECT_EQ(unlocked, 0);
        EXPECT_EQ(lockedOut, 1);
        // Nothing keeps a finished unlock alive.
        EXPECT_TRUE(weak.expired());
    }
}
