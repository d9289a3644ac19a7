#include "foundation/storage/LiveActivityManager.h"
#include "platform/services/LiveActivityRecorder.h"

#include <gtest/gtest.h>

namespace vu::test {

namespace {

// The instance is made once per process, so one test sees its whole life.
TEST(LiveActivityManager, IsMadeOnceAndAsksForBadgeAndAlertOnceWhateverTheAnswer)
{
    platform::LiveActivityRecorder recorder;

    auto& manager = LiveActivityManager::shared();
    EXPECT_EQ(&LiveActivityManager::shared(), &manager);
    EXPECT_EQ(manager.activityId(), std::nullopt);
    EXPECT_EQ(manager.activityTimestamp(), 0);
    EXPECT_EQ(manager.activityCheckTimestamp(), 0);

    auto& requests = recorder.authorizationRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].options, 5u);
    // A refusal with an error leaves the instance as it was.
    requests[0].completion(false, platform::makeError("Notifications", 1, "denied"));
    EXPECT_EQ(&LiveActivityManager::shared(), &manager);
    EXPECT_EQ(manager.activityId(), std::nullopt);
    EXPECT_EQ(recorder.authorizationRequests().size(), 1u);
}

} // namespace

} // namespace vu::test
