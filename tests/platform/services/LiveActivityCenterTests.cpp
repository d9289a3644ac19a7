/*
 * Exercises the live activity center with three backends: the headless one that shared() gives by
 * default, a recorder that replaces it while in scope, and the desktop one. The desktop backend
 * turns an activity's byte counts into launcher progress, sent through the current notification
 * center, and can publish the content to an app group's defaults. The tests put a notification
 * recorder in that place and take it out again before it is destroyed, since what is set is a
 * pointer to a local.
 */
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/LiveActivityCenter.h"
#include "platform/services/LiveActivityRecorder.h"
#include "platform/services/UserNotificationCenter.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace platform {

namespace {

TEST(LiveActivityCenter, HeadlessBackendShowsNothingAndGrantsNothing)
{
    auto& center = LiveActivityCenter::shared();
    EXPECT_FALSE(center.areActivitiesEnabled());
    EXPECT_FALSE(center.requestActivity("Downloads", { .name = "a.zip", .count = 1 }).has_value());
    // Ending an unknown activity must be harmless.
    center.endActivity("none");
    EXPECT_TRUE(center.activityIdentifiers().empty());

    // Empty until the callback runs, so the check tells a refusal from no answer at all. Nothing
    // waits here: the answer has to come before the request returns.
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
        // Makes the next request fail. The recorder still notes the refused request, which is why
        // two requests are counted below although one activity was started.
        recorder.setRequestError(makeError("LiveActivity", 2, "refused"));
        EXPECT_FALSE(center.requestActivity("Downloads", {}));
        center.endActivity(*first);

        EXPECT_EQ(recorder.requestedActivities().size(), 2u);
        EXPECT_EQ(recorder.updates().at(0).second.count, 2);
        EXPECT_EQ(recorder.endedActivities(), std::vector<std::string> { *first });
        EXPECT_TRUE(center.activityIdentifiers().empty());
    }
    // With the recorder gone, shared() is the headless backend again.
    EXPECT_FALSE(LiveActivityCenter::shared().areActivitiesEnabled());
}

// The downloads' activity on the desktop: the progress on the app's icon, from the received bytes
// over the expected ones, gone when the activity ends.
TEST(LiveActivityCenter, DesktopBackendShowsTheProgressOnTheLauncherEntry)
{
    UserNotificationRecorder launcher;
    // Set before any activity is requested, so that the launcher sees each progress value from the
    // first on.
    UserNotificationCenter::setCurrent(&launcher);
    DesktopLiveActivityCenter center;
    EXPECT_TRUE(center.areActivitiesEnabled());

    // 100 of 400 bytes gives the first recorded value, 0.25.
    auto activity = center.requestActivity("Downloads", { .name = "a.zip", .count = 1, .totalSize = 400, .currentSize = 100 });
    ASSERT_TRUE(activity);
    EXPECT_EQ(center.activityIdentifiers(), std::vector<std::string> { *activity });
    // An unknown identifier is ignored; had it counted, 10 of 10 would have put a 1.0 into the
    // list.
    center.updateActivity("another", { .totalSize = 10, .currentSize = 10 });
    // 300 of 400 bytes gives 0.75.
    center.updateActivity(*activity, { .count = 2, .totalSize = 400, .currentSize = 300 });
    // Nothing known yet reads as none; more than announced reads as done.
    center.updateActivity(*activity, { .count = 1, .totalSize = 0, .currentSize = 0 });
    // 15 of 10 bytes would be 1.5 and is capped at 1.0.
    center.updateActivity(*activity, { .count = 1, .totalSize = 10, .currentSize = 15 });
    center.endActivity("another");
    center.endActivity(*activity);
    // The second end changes nothing: the expected list has a single empty value, the one that
    // removes the progress.
    center.endActivity(*activity);

    EXPECT_EQ(launcher.launcherProgress,
        (std::vector<std::optional<double>> { 0.25, 0.75, 0.0, 1.0, std::nullopt }));
    EXPECT_TRUE(center.activityIdentifiers().empty());
    UserNotificationCenter::setCurrent(nullptr);
}

// The widget host's banner reads the running activity's content from the app group's defaults.
TEST(LiveActivityCenter, DesktopBackendPublishesTheContentToTheAppGroup)
{
    vu::test::TemporaryFolder root { "vu-live-activity" };
    // The root is redirected before the suite is opened and put back at the end, so that later
    // tests do not inherit the temporary folder.
    AppContainer::setRoot(root.path());
    auto* appGroup = UserDefaults::suite("group.test.liveactivity");
    ASSERT_TRUE(appGroup);
    auto key = DesktopLiveActivityCenter::kContentStateKey;
    // What a killed run left behind goes as the app starts.
    appGroup->setObject(key, Dictionary { { "name", "stale.zip" } });
    UserNotificationRecorder launcher;
    UserNotificationCenter::setCurrent(&launcher);
    {
        // The inner scope destroys the center while the launcher it reports to is still set.
        DesktopLiveActivityCenter center(appGroup);
        // Constructing the center is enough to clear the stale content; no activity has been
        // requested yet.
        EXPECT_TRUE(appGroup->objectForKey(key).isNull());

        auto activity = center.requestActivity("Downloads", { .name = "a.zip", .count = 1, .totalSize = 40, .currentSize = 4 });
        ASSERT_TRUE(activity);
        center.updateActivity(*activity, { .name = "2 Downloads", .count = 2, .totalSize = 90, .currentSize = 30 });
        // The update replaces the content as a whole, and the sizes are published as raw byte
        // counts, not as the fraction the launcher gets.
        EXPECT_EQ(appGroup->objectForKey(key),
            Value(Dictionary { { "name", "2 Downloads" }, { "count", 2 }, { "totalSize", 90 }, { "currentSize", 30 } }));
        center.endActivity(*activity);
        // Ending the activity removes the key, so a reader finds null rather than the last
        // content.
        EXPECT_TRUE(appGroup->objectForKey(key).isNull());
    }
    UserNotificationCenter::setCurrent(nullptr);
    AppContainer::setRoot({});
}

} // namespace

} // namespace platform
