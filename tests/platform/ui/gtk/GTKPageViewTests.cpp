// A page view controller on GTK: the shown page above a row of page dots, which a click turns.

#include "GTKPresenterTest.h"

#include "platform/ui/PageControl.h"
#include "platform/ui/PageViewController.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;

// Walks a three-page controller through its pages by a click on a dot and by emitted swipes, and
// checks both the shown page and the painted dots. The controller is its own data source and makes
// each neighbour afresh from a page's number, so that number is the state that tells which page is
// shown. The steps of the test depend on their order, as each starts from the page the last one
// left: 0, then 2 by the click, 1 by a swipe and 2 again.
class NumberedPage : public ViewController {
public:
    explicit NumberedPage(int number)
        : number(number)
    {
    }
    int number;
};

class ThreePages : public PageViewController, public PageViewControllerDataSource {
public:
    ThreePages()
        : PageViewController(TransitionStyle::Scroll, NavigationOrientation::Horizontal)
    {
        setDataSource(this);
    }
    void viewDidLoad() override
    {
        pageControl().setPageIndicatorTintColor(Color(0, 0, 1));
        pageControl().setCurrentPageIndicatorTintColor(Color(1, 0, 0));
        // shown() reads the front of viewControllers(), so a first page has to be set before
        // anything asks for the presentation index.
        setViewControllers(std::make_shared<NumberedPage>(0), NavigationDirection::Forward, false);
    }
    std::shared_ptr<ViewController> pageViewControllerBefore(PageViewController&, ViewController& page) override
    {
        int number = static_cast<NumberedPage&>(page).number;
        // Null marks the end: page 0 has nothing before it and page 2 nothing after it, which
        // keeps the numbers within the 3 that presentationCount() gives.
        return number > 0 ? std::make_shared<NumberedPage>(number - 1) : nullptr;
    }
    std::shared_ptr<ViewController> pageViewControllerAfter(PageViewController&, ViewController& page) override
    {
        int number = static_cast<NumberedPage&>(page).number;
        return number < 2 ? std::make_shared<NumberedPage>(number + 1) : nullptr;
    }
    std::optional<int> presentationCount(PageViewController&) override { return 3; }
    int presentationIndex(PageViewController&) override { return shown(); }
    int shown() const { return static_cast<NumberedPage&>(*viewControllers().front()).number; }
};

using PageViewOnGTK = vu::test::GTKPresenterTest;

TEST_F(PageViewOnGTK, DrawsADotPerPageTheCurrentInItsColourAndAClickTurns)
{
    auto screen = std::make_shared<ThreePages>();
    if (!show(screen, { 400, 300 }))
        GTEST_SKIP() << "no display";
    auto* dots = widgetFor(screen->pageControl());
    // Walks the siblings anew at each call, so no dot pointer is kept across a page turn; an index
    // past the last dot gives null.
    auto dotAt = [&](int index) {
        auto* dot = dots ? gtk_widget_get_first_child(dots) : nullptr;
        for (int step = 0; dot && step < index; ++step)
            dot = gtk_widget_get_next_sibling(dot);
        return dot;
    };
    // A third dot and no fourth means exactly three, one for each page.
    ASSERT_TRUE(settle([&] { return dotAt(2) && !dotAt(3); }));
    ASSERT_TRUE(settleFrame());

    // What the person sees: a red dot, then blue ones, at the middle of each dot.
    auto colourOfDot = [&](int index) {
        graphene_rect_t bounds;
        EXPECT_TRUE(gtk_widget_compute_bounds(dotAt(index), dots, &bounds));
        auto shown = picture(dots);
        return shown.at(static_cast<int>(bounds.origin.x + bounds.size.width / 2),
            static_cast<int>(bounds.origin.y + bounds.size.height / 2));
    };
    using Colour = vu::test::Picture::Colour;
    EXPECT_EQ(colourOfDot(0), (Colour { 255, 0, 0, 255 }));
    EXPECT_EQ(colourOfDot(2), (Colour { 0, 0, 255, 255 }));

    click(dotAt(2));
    // A button that GTK activates answers at the end of its flash.
    ASSERT_TRUE(settle([&] { return screen->shown() == 2; }));
    ASSERT_TRUE(settle([&] { return dotAt(2) && screen->pageControl().currentPage() == 2; }));
    ASSERT_TRUE(settleFrame());
    EXPECT_EQ(colourOfDot(2), (Colour { 255, 0, 0, 255 })) << "the clicked dot is the current one";
    EXPECT_EQ(colourOfDot(0), (Colour { 0, 0, 255, 255 }));

    // A swipe to the right brings the page before; a mostly upright one turns nothing.
    GtkEventController* swipe = nullptr;
    auto* controllers = gtk_widget_observe_controllers(widgetFor(screen->view()));
    for (guint index = 0; index < g_list_model_get_n_items(controllers); ++index) {
        auto* controller = GTK_EVENT_CONTROLLER(g_list_model_get_item(controllers, index));
        if (GTK_IS_GESTURE_SWIPE(controller))
            swipe = controller;
        // The list hands out a reference with each item, given back here; the widget's own
        // reference keeps the swipe gesture alive for the emits below.
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    ASSERT_TRUE(swipe);
    g_signal_emit_by_name(swipe, "swipe", 900.0, 100.0);
    EXPECT_EQ(screen->shown(), 1);
    // The upright speed of 900 outweighs the 400 sideways, so page 1 stays although -400 by itself
    // points to the next page.
    g_signal_emit_by_name(swipe, "swipe", -400.0, 900.0);
    EXPECT_EQ(screen->shown(), 1);
    g_signal_emit_by_name(swipe, "swipe", -900.0, 0.0);
    EXPECT_EQ(screen->shown(), 2);
}

} // namespace
