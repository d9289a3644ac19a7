#include "platform/services/LiveActivityCenter.h"
#include "platform/services/LiveActivityRecorder.h"

#include <gtest/gtest.h>

namespace platform {

namespace {

TEST(LiveActivityCenter, HeadlessBackendShowsNothingAndGrantsNothing)
{
    auto& center = LiveActivityCenter::shared();
    EXPECT_FALSE(center.areActivitiesEnabled());
    EXPECT_FALSE(center.requestActivity("Downloads", { .name = "a.zip", .count = 1 }).has_value());
    center.endActivity("none");
    EXPECT_TRUE(center.activityIdentifiers().empty());

    std::optional<bool> granted;
    center.requestNotificationAuthorization(
        LiveActivityCenter::options({ LiveActivityCenter::AuthorizationOption::alert }),
        [&](bool answer, std::optional<Error>) { granted = answer; });
    EXPECT_EQ(granted, false);
}

TEST(LiveActivityCenter, RecorderStandsInWhileItLives)
{
    {
        LiveActivityRecorder recorder;
        auto& center = LiveActivityCenter::shared();
        EXPECT_EQ(&center, &recorder);

        auto first = center.requestActivity("Downloads", { .name = "a.zip", .count = 1 });
        ASSERT_TRUE(first);
        center.updateActivity(*first, { .name = "2 Downloads", .count = 2 });
        recorder.setRequestError(makeError("LiveActivity", 2, "refused"));
        EXPECT_FALSE(center.requestActivity("Downloads", {}));
        center.endActivity(*first);

        EXPECT_EQ(recorder.requestedActivities().size(), 2u);
        EXPECT_EQ(recorder.updates().at(0).second.count, 2);
        EXPECT_EQ(recorder.endedActivities(), std::vector<std::string> { *first });
        EXPECT_TRUE(center.activityIdentifiers().empty());
    }
    EXPECT_FALSE(LiveActivityCenter::shared().areActivitiesEnabled());
}

} // namespace

} // namespace platform
