// What a window tells its change observer, and the raw event entry that delivers touches.

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewChangeObserver.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace platform;

// Keeps the reports in the order they came. The view pointer serves for comparing addresses and is
// not followed.
struct RecordingObserver : ViewChangeObserver {
    struct Change {
        View* view;
        ViewChanges changes;
    };
    std::vector<Change> changes;
    void viewDidChange(View& view, ViewChanges what) override { changes.push_back({ &view, what }); }

    // Merges the bits of all reports about one view, and 0 means there were none. Two equal
    // reports look like one here, so a test that cares about their number checks changes.size().
    ViewChanges of(const View& view) const
    {
        ViewChanges all = 0;
        for (auto& change : changes) {
            if (change.view == &view)
                all |= change.changes;
        }
        return all;
    }
};

struct ViewChangeObserving : ::testing::Test {
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect { {}, { 400, 300 } });
    RecordingObserver observer;

    void SetUp() override { window->setChangeObserver(&observer); }
    // Members are destroyed in reverse order, so the observer goes before the window. Unhooking it
    // here keeps the window from holding a dead pointer in between.
    void TearDown() override { window->setChangeObserver(nullptr); }
};

TEST_F(ViewChangeObserving, EachSetterOfWhatAViewShowsTellsTheObserverWhatChanged)
{
    auto label = std::make_shared<Label>();
    auto button = std::make_shared<Button>();
    auto toggle = std::make_shared<Switch>();
    auto field = std::make_shared<TextField>();
    auto scroll = std::make_shared<ScrollView>();
    for (auto view : std::vector<std::shared_ptr<View>> { label, button, toggle, field, scroll })
        window->addSubview(view);
    // Compared as a whole and not by mask: five additions, merged, must leave this single bit on
    // the window and nothing else.
    EXPECT_EQ(observer.of(*window), kViewChangeSubviews);
    EXPECT_EQ(observer.of(*label), kViewChangeWindow);
    observer.changes.clear();

    struct Case {
        const char* name;
        std::function<void()> change;
        View* view;
        ViewChanges expected;
    };
    // The cases run in order on the same five views, so each has to set a value that differs from
    // what the earlier ones left. The switch is turned on by code before the tap, and the field
    // holds "a" before it is given "b".
    std::vector<Case> cases {
        { "label text", [&] { label->setText("Hello"); }, label.get(), kViewChangeText },
        { "label colour", [&] { label->setTextColor(Color::systemRed()); }, label.get(), kViewChangeColors },
        { "label font", [&] { label->setFont(Font::boldSystemFont(12)); }, label.get(), kViewChangeFont },
        { "frame", [&] { label->setFrame({ { 1, 2 }, { 30, 40 } }); }, label.get(), kViewChangeFrame },
        { "hidden", [&] { label->setHidden(true); }, label.get(), kViewChangeHidden },
        { "alpha", [&] { label->setAlpha(0.5); }, label.get(), kViewChangeAlpha },
        { "background", [&] { label->setBackgroundColor(Color::black()); }, label.get(), kViewChangeColors },
        { "button title", [&] { button->setTitle("Go"); }, button.get(), kViewChangeText },
        { "enabled", [&] { button->setEnabled(false); }, button.get(), kViewChangeEnabled },
        { "selected", [&] { button->setSelected(true); }, button.get(), kViewChangeSelected },
        { "switch by code", [&] { toggle->setOn(true); }, toggle.get(), kViewChangeValue },
        { "switch by tap", [&] { toggle->tap(); }, toggle.get(), kViewChangeValue },
        { "typed text", [&] { field->insertText("a"); }, field.get(), kViewChangeText },
        { "text by code", [&] { field->setText("b"); }, field.get(), kViewChangeText },
        { "content size", [&] { scroll->setContentSize({ 10, 900 }); }, scroll.get(), kViewChangeContentOffset },
        { "content offset", [&] { scroll->setContentOffset({ 0, 20 }); }, scroll.get(), kViewChangeContentOffset },
    };
    for (auto& [name, change, view, expected] : cases) {
        SCOPED_TRACE(name);
        // Without this, a bit from an earlier case on the same view could satisfy the next one, as
        // with the two colour cases of the label.
        observer.changes.clear();
        change();
        // The mask lets a setter report further bits as well. What is required is that the
        // expected one is among them.
        EXPECT_EQ(observer.of(*view) & expected, expected);
    }
}

TEST_F(ViewChangeObserving, UnchangedValuesAndViewsOutsideTheWindowTellNothing)
{
    auto label = std::make_shared<Label>();
    window->addSubview(label);
    label->setFrame({ { 0, 0 }, { 10, 10 } });
    observer.changes.clear();
    // Repeats the frame set before the list was cleared. The two calls after it repeat the values
    // a new view starts with: visible, and alpha 1.
    label->setFrame({ { 0, 0 }, { 10, 10 } });
    label->setHidden(false);
    label->setAlpha(1);
    EXPECT_TRUE(observer.changes.empty());

    auto outside = std::make_shared<Label>();
    auto child = std::make_shared<Label>();
    outside->addSubview(child);
    child->setText("not shown");
    EXPECT_TRUE(observer.changes.empty());

    // A subtree joining the window changes its new superview's subviews and is new itself;
    // leaving changes the superview again.
    window->addSubview(outside);
    // One report for the window and one for the root of the subtree. The child joins the window
    // too, but is not reported on its own.
    ASSERT_EQ(observer.changes.size(), 2u);
    EXPECT_EQ(observer.of(*window), kViewChangeSubviews);
    EXPECT_EQ(observer.of(*outside), kViewChangeWindow);
    outside->removeFromSuperview();
    // Leaving adds a single report, so the removed view itself is not mentioned. The child's text
    // change after it adds none.
    EXPECT_EQ(observer.changes.size(), 3u);
    child->setText("gone");
    EXPECT_EQ(observer.changes.size(), 3u);
}

// Logs the touches it is handed as "phase x,y". A plain View in the same place logs nothing, which
// lets a test see who took a touch.
class TouchRecordingView : public View {
public:
    using View::View;
    std::vector<std::string> log;
    void touchesBegan(const std::vector<Touch>& touches, const Event&) override { record("began", touches); }
    void touchesMoved(const std::vector<Touch>& touches, const Event&) override { record("moved", touches); }
    void touchesEnded(const std::vector<Touch>& touches, const Event&) override { record("ended", touches); }

private:
    void record(const char* phase, const std::vector<Touch>& touches)
    {
        for (auto& touch : touches) {
            // The point is in this view's own coordinates, so the same touch would read
            // differently in a view whose origin lies elsewhere.
            auto point = touch.locationInView(*this);
            log.push_back(std::string(phase) + " " + std::to_string(static_cast<int>(point.x)) + "," + std::to_string(static_cast<int>(point.y)));
        }
    }
};

Event touchEvent(std::vector<Touch> touches)
{
    return Event { Event::Type::Touches, 0, std::move(touches) };
}

TEST(WindowEvents, TheHookSeesEveryEventFirstAndTouchesStayWithTheViewTheyBeganOn)
{
    auto window = std::make_shared<Window>(Rect { {}, { 400, 300 } });
    auto left = std::make_shared<TouchRecordingView>(Rect { { 0, 0 }, { 200, 300 } });
    auto right = std::make_shared<TouchRecordingView>(Rect { { 200, 0 }, { 200, 300 } });
    window->addSubview(left);
    window->addSubview(right);

    std::vector<std::string> seen;
    // The hook is set on the class and not on one window, and it captures locals by reference. It
    // therefore has to be removed before the test ends. Counting the log entries inside it shows
    // whether it runs before the views get the event.
    Window::setEventHook([&](Window&, const Event& event) {
        seen.push_back(std::to_string(event.touchCount()) + " down, views saw " + std::to_string(left->log.size() + right->log.size()));
    });
    using Phase = Touch::Phase;
    constexpr auto pointer = Touch::Type::IndirectPointer;
    // A pointer that moves without being pressed counts as 0 touches down and leaves no entry in
    // either log.
    window->sendEvent(touchEvent({ { 1, Phase::RegionMoved, pointer, { 50, 50 } } }));
    window->sendEvent(touchEvent({ { 1, Phase::Began, pointer, { 50, 50 } } }));
    // Dragged across into the right view: the touch still belongs to the left one.
    window->sendEvent(touchEvent({ { 1, Phase::Moved, pointer, { 250, 60 } } }));
    window->sendEvent(touchEvent({ { 1, Phase::Ended, pointer, { 250, 60 } } }));
    Window::setEventHook(nullptr);

    // Each line shows the state before delivery. At the move the views have logged just the
    // beginning, hence 1, and at the end two entries. The ended touch no longer counts as down, so
    // the last line starts with 0.
    EXPECT_EQ(seen, (std::vector<std::string> { "0 down, views saw 0", "1 down, views saw 0", "1 down, views saw 1", "0 down, views saw 2" }));
    // The left view is 200 wide, yet it gets the move at x 250, in its own coordinates. Had the
    // right view taken it, its log would read 50,60.
    EXPECT_EQ(left->log, (std::vector<std::string> { "began 50,50", "moved 250,60", "ended 250,60" }));
    EXPECT_TRUE(right->log.empty());
}

TEST(WindowEvents, TouchesNoViewTakesGoUpTheResponderChain)
{
    auto window = std::make_shared<Window>(Rect { {}, { 400, 300 } });
    auto parent = std::make_shared<TouchRecordingView>(Rect { { 0, 0 }, { 400, 300 } });
    // Covers 10 to 110 both ways, so the touch at 20,30 lands on it. It does not handle touches
    // itself, and its superview gets them.
    auto child = std::make_shared<View>(Rect { { 10, 10 }, { 100, 100 } });
    window->addSubview(parent);
    parent->addSubview(child);
    window->sendEvent(touchEvent({ { 7, Touch::Phase::Began, Touch::Type::Direct, { 20, 30 } } }));
    // 20,30 is the place in the parent. Measured in the child, whose origin is 10,10, it would be
    // 10,20.
    EXPECT_EQ(parent->log, (std::vector<std::string> { "began 20,30" }));
}

} // namespace
