/*
 * Checks how scroll movement hides and shows the toolbars. Each update takes the drag's movement,
 * the scroll offset, the content height and a description of the pane, changes the borrowed state,
 * and tells a client to move the bars or to perform a command; the clients here only record those
 * calls. Movement is negative when scrolling down, and a drag is a run of updates closed by a call
 * with the end constants. Mode 1 slides the bars, mode 3 sends fullscreen commands, and mode 2
 * reacts to rotation.
 */
#include "browser/window/AutoFullscreen.h"

#include <gtest/gtest.h>

using namespace vu;

namespace {

struct Move {
    double fraction;
    bool immediate;
    bool animated;
};

// Keeps commands as raw values, so that they compare as plain numbers, and drops the two bar
// heights, which the layout test records with a client of its own.
class RecordingClient final : public AutoFullscreen::Client {
public:
    std::vector<int> commands;
    std::vector<Move> moves;
    int statusBarRefreshes { 0 };

    void performCommand(ToolbarItemType command) override { commands.push_back(command.rawValue()); }
    void setToolbarsOffset(double fraction, double, double, bool immediate, bool animated) override
    {
        moves.push_back({ fraction, immediate, animated });
    }
    void updateStatusBarView() override { ++statusBarRefreshes; }
};

// Top bar 44, bottom bar 44, no tab strip: H = 66; a page of 3000 points in a 700-point pane.
AutoFullscreen::Pane slidingPane()
{
    AutoFullscreen::Pane pane;
    pane.mode = 1;
    pane.browserLayout = 1;
    pane.hasToolbarViews = true;
    pane.topToolbarHeight = 44;
    pane.bottomToolbarHeight = 44;
    pane.viewHeight = 700;
    return pane;
}

// Far taller than the pane, so the rule for pages that barely scroll stays out of the way.
constexpr double kPage = 3000;

// The window's state that the machine borrows.
struct Slide {
    AutoFullscreenState state { AutoFullscreenState::off };
    AutoFullscreen::RecordedStep step;
    // Refers to the two fields above, so they must be declared first, and a Slide must not be
    // copied or moved.
    AutoFullscreen machine { state, step };
};

// Reports the end of a drag: no movement, and the two constants in place of a real offset and
// height. This makes the machine settle a halfway slide.
void end(AutoFullscreen& machine, const AutoFullscreen::Pane& pane, RecordingClient& client)
{
    machine.update(0, AutoFullscreen::kEndOffset, AutoFullscreen::kEndContentHeight, pane, client);
}

} // namespace

TEST(AutoFullscreen, AFullScrollDownHidesTheBarsAndAFullScrollUpBringsThemBack)
{
    Slide slide;
    auto& machine = slide.machine;
    RecordingClient client;
    auto pane = slidingPane();
    machine.update(-43, 500, kPage, pane, client); // (-10 - -43) / 66 = 0.5
    EXPECT_EQ(machine.state(), AutoFullscreenState::turningOn);
    ASSERT_EQ(client.moves.size(), 1u);
    EXPECT_DOUBLE_EQ(client.moves[0].fraction, 0.5);
    EXPECT_TRUE(client.moves[0].immediate);
    // (-10 - -80) / 66 is about 1.06, which is held at 1 and completes the change.
    machine.update(-80, 540, kPage, pane, client);
    EXPECT_EQ(machine.state(), AutoFullscreenState::on);
    EXPECT_DOUBLE_EQ(client.moves.back().fraction, 1);
    EXPECT_EQ(client.statusBarRefreshes, 1);

    // On the way up the fraction counts down from 1: 1 - (43 - 10) / 66 = 0.5.
    machine.update(43, 500, kPage, pane, client);
    EXPECT_EQ(machine.state(), AutoFullscreenState::turningOff);
    EXPECT_DOUBLE_EQ(client.moves.back().fraction, 0.5);
    // 1 - 70 / 66 would fall below 0 and is held there.
    machine.update(80, 400, kPage, pane, client);
    EXPECT_EQ(machine.state(), AutoFullscreenState::off);
    EXPECT_DOUBLE_EQ(client.moves.back().fraction, 0);
    EXPECT_EQ(client.statusBarRefreshes, 2);
}

TEST(AutoFullscreen, SettlesAHalfwayScrollByItsLastDirection)
{
    auto pane = slidingPane();
    {
        // Slowly down, then the drag ends: the bars go fully out, animated.
        Slide slide;
    auto& machine = slide.machine;
        RecordingClient client;
        machine.update(-20, 500, kPage, pane, client);
        machine.update(-30, 510, kPage, pane, client);
        machine.update(-40, 520, kPage, pane, client);
        // The bars are only 30 / 66, about 0.45, of the way out, so the direction decides and not
        // the nearer end.
        end(machine, pane, client);
        EXPECT_EQ(machine.state(), AutoFullscreenState::on);
        EXPECT_DOUBLE_EQ(client.moves.back().fraction, 1);
        EXPECT_TRUE(client.moves.back().animated);
        EXPECT_FALSE(client.moves.back().immediate);
    }
    {
        // Down, then back up before the drag ends: the bars come back.
        Slide slide;
    auto& machine = slide.machine;
        RecordingClient client;
        machine.update(-20, 500, kPage, pane, client);
        machine.update(-40, 520, kPage, pane, client);
        // Movement is counted from the start of the drag, so going from -40 to -30 is a step back
        // up although the number is still negative.
        machine.update(-30, 510, kPage, pane, client);
        end(machine, pane, client);
        EXPECT_EQ(machine.state(), AutoFullscreenState::off);
        EXPECT_DOUBLE_EQ(client.moves.back().fraction, 0);
    }
}

TEST(AutoFullscreen, APageThatBarelyScrollsNeverHidesTheBarsAndAShrinkingPageBringsThemBack)
{
    auto pane = slidingPane();
    Slide slide;
    auto& machine = slide.machine;
    RecordingClient client;
    // 700 >= 800 - 88 * 1.2: the page barely overflows.
    machine.update(-50, 50, 800, pane, client);
    // The limit works out at 694.4 points, just under the pane's 700.
    EXPECT_EQ(machine.state(), AutoFullscreenState::off);
    EXPECT_TRUE(client.moves.empty());

    // Written through the borrowed variable, so the machine starts this step with its bars hidden.
    slide.state = AutoFullscreenState::on;
    machine.update(-5, 600, 760, pane, client); // 700 >= 760 - 66: forced to turningOff, then settled off
    EXPECT_EQ(machine.state(), AutoFullscreenState::off);
    EXPECT_DOUBLE_EQ(client.moves.back().fraction, 0);
}

TEST(AutoFullscreen, DoesNothingInFullscreenModeOrWithoutBothBars)
{
    // The plus turns each lambda into a plain function pointer; as closures the three would have
    // different types and could not share a list.
    for (auto change : { +[](AutoFullscreen::Pane& pane) { pane.isFullscreenMode = true; },
             +[](AutoFullscreen::Pane& pane) { pane.hasToolbarViews = false; },
             +[](AutoFullscreen::Pane& pane) { pane.mode = 0; } }) {
        auto pane = slidingPane();
        change(pane);
        Slide slide;
    auto& machine = slide.machine;
        RecordingClient client;
        // Far more than the distance that hides the bars, so only the changed pane field can hold
        // them.
        machine.update(-200, 500, kPage, pane, client);
        EXPECT_EQ(machine.state(), AutoFullscreenState::off);
        EXPECT_TRUE(client.moves.empty());
        EXPECT_TRUE(client.commands.empty());
    }
}

TEST(AutoFullscreen, TheFlickModeNeedsMoreThanTwentyTwoPoints)
{
    auto pane = slidingPane();
    pane.mode = 3;
    struct Case {
        double delta;
        bool isFullscreenMode;
        // Empty where the limit is not passed, or where the pane already is in the mode that the
        // flick asks for.
        std::vector<int> expected;
    } cases[] = {
        { -22, false, {} },
        { -23, false, { ToolbarItemType(ToolbarItemType::fullscreen).rawValue() } },
        { -23, true, {} },
        { 22, true, {} },
        { 23, true, { ToolbarItemType(ToolbarItemType::normalMode).rawValue() } },
        { 23, false, {} },
    };
    for (auto& test : cases) {
        pane.isFullscreenMode = test.isFullscreenMode;
        Slide slide;
    auto& machine = slide.machine;
        RecordingClient client;
        machine.update(test.delta, 500, kPage, pane, client);
        EXPECT_EQ(client.commands, test.expected) << test.delta;
        EXPECT_TRUE(client.moves.empty());
    }
}

TEST(AutoFullscreen, TheTabStripCountsWithTheBarsByLayout)
{
    // Layout 2 (everything below the page): only the bottom moves, by all three heights.
    struct Heights {
        // If no call comes, -1 remains, which no case expects.
        double top = -1;
        double bottom = -1;
    };
    class HeightClient final : public AutoFullscreen::Client {
    public:
        Heights heights;
        void performCommand(ToolbarItemType) override { }
        void setToolbarsOffset(double, double top, double bottom, bool, bool) override { heights = { top, bottom }; }
        void updateStatusBarView() override { }
    };
    struct Case {
        int layout;
        double top;
        double bottomBar;
        double expectedTop;
        double expectedBottom;
    } cases[] = {
        { 0, 44, 44, 118, 0 },
        { 1, 44, 44, 74, 44 },
        { 1, 0, 44, 0, 74 },
        { 2, 44, 44, 0, 118 },
    };
    // With a strip of 30, layout 0 moves everything at the top, 44 + 44 + 30 = 118. Layout 1 adds
    // the strip to the top bar, 74, or to the bottom bar when the top one has no height.
    for (auto& test : cases) {
        auto pane = slidingPane();
        pane.browserLayout = test.layout;
        pane.topToolbarHeight = test.top;
        pane.bottomToolbarHeight = test.bottomBar;
        pane.tabStripHeight = 30;
        Slide slide;
    auto& machine = slide.machine;
        HeightClient client;
        machine.update(-50, 500, kPage, pane, client);
        EXPECT_EQ(client.heights.top, test.expectedTop) << test.layout;
        EXPECT_EQ(client.heights.bottom, test.expectedBottom) << test.layout;
    }
}

TEST(AutoFullscreen, RotationSwitchesFullscreenOnlyInTheOrientationMode)
{
    using Command = std::optional<ToolbarItemType>;
    // The second argument is what the rotation asks for, the third what is already so. A command
    // comes only when they differ, and only in mode 2.
    EXPECT_EQ(AutoFullscreen::orientationCommand(2, true, false), Command(ToolbarItemType::fullscreenMode));
    EXPECT_EQ(AutoFullscreen::orientationCommand(2, true, true), std::nullopt);
    EXPECT_EQ(AutoFullscreen::orientationCommand(2, false, true), Command(ToolbarItemType::normalMode));
    EXPECT_EQ(AutoFullscreen::orientationCommand(2, false, false), std::nullopt);
    EXPECT_EQ(AutoFullscreen::orientationCommand(1, true, false), std::nullopt);
}
