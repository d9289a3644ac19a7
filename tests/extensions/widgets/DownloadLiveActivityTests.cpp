// What the downloads' live activity shows of the app's content state.

#include "extensions/widgets/DownloadLiveActivity.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/LiveActivityCenter.h"
#include "platform/services/UserNotificationCenter.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "support/TemporaryFolder.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace vu::test {

namespace activity = widgets::DownloadLiveActivity;

namespace {

    // Takes the current size first, while the content state stores the total before it; the swap
    // happens here.
    activity::ContentState state(std::int64_t current, std::int64_t total)
    {
        return { "report.pdf", 1, total, current };
    }

} // namespace

TEST(DownloadLiveActivity, FiguresOfTheContentState)
{
    // Units step by 1024, so 1023 is still "1023B" and 1024 becomes "1.0KB".
    constexpr std::int64_t kKiB = 1024;
    constexpr std::int64_t kPiB = kKiB * kKiB * kKiB * kKiB * kKiB;
    struct Case {
        std::int64_t current;
        std::int64_t total;
        std::string_view percentage;
        std::string_view compactCurrent;
        std::string_view compactTotal;
    };
    // The total picks both the unit and the decimals for the pair: below 100 one decimal is shown,
    // from 100 on none. So 524288 of 2097152 reads "0.5/" and "2.0MB", and 50 KB of 100 KB reads
    // "50/". Percentages are cut, not rounded: 999 of 1000 is 99.9 and shows "99%". An unknown
    // total of 0 gives "0%", and a current size above the total is not capped.
    for (auto test : {
             Case { 0, 0, "0%", "0.0/", "0.0B" },
             Case { 524288, 2097152, "25%", "0.5/", "2.0MB" },
             Case { 0, 99, "0%", "0.0/", "99.0B" },
             Case { 0, 100, "0%", "0/", "100B" },
             Case { 0, 1023, "0%", "0/", "1023B" },
             Case { 0, 1024, "0%", "0.0/", "1.0KB" },
             Case { 50 * kKiB, 100 * kKiB, "50%", "50/", "100KB" },
             Case { 999, 1000, "99%", "999/", "1000B" },
             Case { 3 * kKiB * kKiB * kKiB * kKiB, 4 * kKiB * kKiB * kKiB * kKiB, "75%", "3.0/", "4.0TB" },
             Case { 0, kPiB, "0%", "0.0/", "1.0PB" },
             Case { kPiB / 2, 2 * kPiB * kKiB, "0%", "0.0/", "2.0EB" },
             Case { 0, std::numeric_limits<std::int64_t>::max(), "0%", "0.0/", "8.0EB" },
             Case { 2048, 1024, "200%", "2.0/", "1.0KB" },
         }) {
        SCOPED_TRACE(fmt::format("{} of {}", test.current, test.total));
        auto content = state(test.current, test.total);
        EXPECT_EQ(activity::percentageText(activity::percentage(content)), test.percentage);
        auto [current, total] = activity::compactSizeTexts(content);
        EXPECT_EQ(current, test.compactCurrent);
        EXPECT_EQ(total, test.compactTotal);
    }
}

TEST(DownloadLiveActivity, TheSizeLineIsInKilobytesWithTwoDecimals)
{
    EXPECT_EQ(activity::sizeLine(state(0, 0)), "0.00 KB / 0.00 KB");
    // 1536 / 1024 is 1.5. The megabyte stays "1024.00 KB", because this line does not change its
    // unit as the compact texts do.
    EXPECT_EQ(activity::sizeLine(state(1536, 1048576)), "1.50 KB / 1024.00 KB");
}

TEST(DownloadLiveActivity, RingsStartAtTwelveAndTurnClockwiseWithTheUnroundedPercentage)
{
    // The radius of the arc is listed apart from that of the track: it is one larger on the lock
    // screen and in the expanded view, and equal in the compact one.
    struct Case {
        std::string_view where;
        activity::RingStyle style;
        double side;
        double trackRadius;
        double arcRadius;
        double textSize;
    };
    for (auto test : { Case { "lock screen", activity::lockScreenRing(), 48, 20, 21, 12 },
             Case { "expanded", activity::expandedRing(), 56, 24, 25, 13 },
             Case { "compact", activity::compactRing(), 30, 12, 12, 8 } }) {
        SCOPED_TRACE(test.where);
        EXPECT_EQ(test.style.side, test.side);
        EXPECT_EQ(test.style.textSize, test.textSize);
        auto track = activity::trackArc(test.style);
        EXPECT_EQ(track.center, (platform::Point { test.side / 2, test.side / 2 }));
        EXPECT_EQ(track.radius, test.trackRadius);
        // Angles are in degrees with -90 at twelve; a full turn from there ends at -90 + 360 =
        // 270.
        EXPECT_EQ(track.startAngle, -90);
        EXPECT_EQ(track.endAngle, 270) << "a full circle";
        // One percent is 3.6 degrees, so 99.9 ends at 359.64 - 90 = 269.64. Using the cut 99 of
        // the text would end at 266.4 and leave a wider gap.
        auto arc = activity::progressArc(test.style, 99.9);
        EXPECT_EQ(arc.radius, test.arcRadius);
        EXPECT_DOUBLE_EQ(arc.endAngle, 3.6 * 99.9 - 90);
    }
    // With a total of 0 the percentage is 0, so the arc ends where it starts.
    EXPECT_EQ(activity::progressArc(activity::compactRing(), activity::percentage(state(0, 0))).endAngle, -90)
        << "nothing known yet: an empty arc";
    EXPECT_EQ(activity::lockScreenRing().textColor, platform::Color::whiteColor());
    EXPECT_FALSE(activity::compactRing().textColor) << "the island's own colour";
}

TEST(DownloadLiveActivity, ATapOpensTheDownloadsScreen)
{
    EXPECT_EQ(activity::kTapURL, "x-vureduvaraz://x-callback-url/openDownloads");
}

TEST(DownloadLiveActivity, TheAppsContentStateDecodesAsTheActivityShowsIt)
{
    // Sends the state through the JSON form, so a key that encoder and decoder disagree on would
    // fail here.
    auto json = VuredUvaraz_WidgetAttributes::encode(state(524288, 2097152));
    auto decoded = VuredUvaraz_WidgetAttributes::decodeContentState(json);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->name, "report.pdf");
    EXPECT_EQ(activity::percentageText(activity::percentage(*decoded)), "25%");
    EXPECT_FALSE(VuredUvaraz_WidgetAttributes::decodeContentState(R"({"name":"a","count":"1"})"));
}

// The banner reads what the app's desktop backend writes while the activity runs, and nothing
// once it ended.
TEST(DownloadLiveActivity, TheBannerShowsTheContentTheAppSends)
{
    // The container root and the current notification center are process-wide, so both are set
    // here and put back at the end.
    TemporaryFolder root { "vu-activity-banner" };
    platform::AppContainer::setRoot(root.path());
    platform::UserNotificationRecorder launcher;
    platform::UserNotificationCenter::setCurrent(&launcher);
    auto* appGroup = platform::UserDefaults::suite("group.test.banner");
    {
        // This scope ends the activity center before the notification recorder is withdrawn, so
        // the center never outlives the object that notifications go to.
        platform::DesktopLiveActivityCenter center(appGroup);
        EXPECT_FALSE(activity::runningContent(appGroup));
        auto running = center.requestActivity("Downloads", state(524288, 2097152));
        ASSERT_TRUE(running);
        // The banner's side is given the suite alone and no reference to the center, so the
        // defaults are all that connects the two.
        auto content = activity::runningContent(appGroup);
        ASSERT_TRUE(content);

        int taps = 0;
        activity::BannerView banner(*content, [&] { ++taps; });
        // Frames are checked below, so the layout has to have run.
        banner.layoutIfNeeded();
        EXPECT_EQ(banner.frame().size, activity::kBannerSize);
        EXPECT_EQ(banner.nameLabel().text(), "report.pdf");
        // Sizes in kilobytes: 524288 / 1024 = 512 and 2097152 / 1024 = 2048.
        EXPECT_EQ(banner.sizeLabel().text(), "512.00 KB / 2048.00 KB");
        EXPECT_EQ(banner.sizeLabel().textColor(), activity::progressColor());
        EXPECT_EQ(banner.ring().percentageLabel().text(), "25%");
        ASSERT_TRUE(banner.ring().rings().image());
        // The two lines sit between the icon and the ring.
        EXPECT_LT(banner.nameLabel().frame().maxX(), banner.ring().frame().origin.x);
        // The ring keeps 12 points to the right edge; the small tolerance allows for rounding in
        // the layout.
        EXPECT_NEAR(banner.ring().frame().maxX(), activity::kBannerSize.width - 12, 0.01);
        ASSERT_FALSE(banner.gestureRecognizers().empty());
        // The recognizer is fired directly at a point inside the banner, which tests the callback
        // without sending pointer events.
        banner.gestureRecognizers().front()->recognize({ 10, 10 });
        EXPECT_EQ(taps, 1);

        center.endActivity(*running);
        EXPECT_FALSE(activity::runningContent(appGroup));
        // The count is text and both sizes are absent, so this dictionary must read as no content
        // and not as one with zeros filled in.
        appGroup->setObject("liveActivityContentState", platform::Dictionary { { "name", "a" }, { "count", "1" } });
        EXPECT_FALSE(activity::runningContent(appGroup)) << "not a content state";
    }
    platform::UserNotificationCenter::setCurrent(nullptr);
    platform::AppContainer::setRoot({});
}

} // namespace vu::test
