/*
 * Drives a PageViewController through the caller's own turns, swipes and dots, and checks the page
 * shown, the dots and what the delegate hears. Pages plays both data source and delegate: the
 * controller asks it for neighbours and counts, and it writes each finished turn as a short string
 * such as "0>1". The Paging fixture builds a controller around a Pages object that the test owns,
 * so that object has to outlive the controller's use of it. A last test checks where the dots take
 * their colours from.
 */
#include "platform/ui/PageControl.h"
#include "platform/ui/PageViewController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace platform;
using Direction = PageViewController::NavigationDirection;

// The source makes a new page for each request, so pages are told apart by their number and not by
// their address.
class NumberedPage : public ViewController {
public:
    explicit NumberedPage(int number)
        : number(number)
    {
    }
    int number;
};

// Pages 0 to count - 1, with or without a count for the dots; it records the delegate's calls.
class Pages : public PageViewControllerDataSource, public PageViewControllerDelegate {
public:
    explicit Pages(int count, bool givesCount = true)
        : count(count)
        , givesCount(givesCount)
    {
    }

    // The cast is unchecked, so each page given to the controller must be a NumberedPage. Null
    // marks the end: page 0 has nothing before it.
    std::shared_ptr<ViewController> pageViewControllerBefore(PageViewController&, ViewController& page) override
    {
        int number = static_cast<NumberedPage&>(page).number;
        return number > 0 ? std::make_shared<NumberedPage>(number - 1) : nullptr;
    }
    // Reads count at the time of the call, so a test can shorten the source while a controller is
    // using it. With a count of 3, page 2 gets null because 2 + 1 is not below 3.
    std::shared_ptr<ViewController> pageViewControllerAfter(PageViewController&, ViewController& page) override
    {
        int number = static_cast<NumberedPage&>(page).number;
        return number + 1 < count ? std::make_shared<NumberedPage>(number + 1) : nullptr;
    }
    std::optional<int> presentationCount(PageViewController&) override
    {
        return givesCount ? std::optional(count) : std::nullopt;
    }
    // Answers from the controller itself, so the new page must be in place before the controller
    // asks for the index.
    int presentationIndex(PageViewController& controller) override { return shown(controller); }
    void pageViewControllerDidFinishAnimating(PageViewController& controller, bool finished,
        const std::vector<std::shared_ptr<ViewController>>& previous, bool completed) override
    {
        // A failed ASSERT returns from this function, so front() below is not reached on an empty
        // list.
        ASSERT_EQ(previous.size(), 1U);
        // The left number comes from the page that went, the right one from the controller as it
        // stands now. A turn that was not finished and completed gets a suffix, which makes the
        // exact comparisons in the tests fail.
        finishes.push_back(std::to_string(static_cast<NumberedPage&>(*previous.front()).number) + ">"
            + std::to_string(shown(controller)) + (finished && completed ? "" : " incomplete"));
    }

    // Needs a controller that already shows a page, since front() on an empty list is undefined.
    static int shown(PageViewController& controller)
    {
        return static_cast<NumberedPage&>(*controller.viewControllers().front()).number;
    }

    int count;
    bool givesCount;
    std::vector<std::string> finishes;
};

struct Paging : ::testing::Test {
    std::shared_ptr<PageViewController> start(Pages& pages, int first = 0)
    {
        auto controller = std::make_shared<PageViewController>(PageViewController::TransitionStyle::Scroll,
            PageViewController::NavigationOrientation::Horizontal);
        // The source, the delegate and the 400 by 300 frame are set before the first page goes in.
        // The test of the dots' place counts on that height of 300.
        controller->setDataSource(&pages);
        controller->setDelegate(&pages);
        controller->view().setFrame({ {}, { 400, 300 } });
        controller->setViewControllers(std::make_shared<NumberedPage>(first), Direction::Forward, false);
        return controller;
    }
};

TEST_F(Paging, ShowsOnePageAndLetsTheOneBeforeGo)
{
    Pages pages(3);
    auto controller = start(pages);
    bool completed = false;
    auto second = std::make_shared<NumberedPage>(1);
    // Page 1 follows page 0, yet Reverse is passed: lastDirection reports what the caller said and
    // is not worked out from the pages. The completion has run by the time the call returns, even
    // for an animated turn.
    controller->setViewControllers(second, Direction::Reverse, true, [&] { completed = true; });
    EXPECT_TRUE(completed);
    EXPECT_EQ(controller->lastDirection(), Direction::Reverse);
    ASSERT_EQ(controller->children().size(), 1U) << "the page shown before leaves";
    EXPECT_EQ(controller->children().front(), second);
    EXPECT_EQ(second->view().superview(), &controller->view());
    EXPECT_TRUE(pages.finishes.empty()) << "a turn the caller made is not the delegate's news";

    auto& dots = controller->pageControl();
    EXPECT_EQ(std::pair(dots.numberOfPages(), dots.currentPage()), std::pair(3, 1));
    EXPECT_EQ(second->view().frame().size.height + dots.frame().size.height, 300) << "the dots lie below the page";
    EXPECT_EQ(dots.frame().origin.y, second->view().frame().size.height);
}

TEST_F(Paging, SwipesAskTheSourceAndTellTheDelegate)
{
    Pages pages(3);
    auto controller = start(pages);
    EXPECT_FALSE(controller->userSwipe(Direction::Reverse)) << "nothing before the first page";
    EXPECT_TRUE(controller->userSwipe(Direction::Forward));
    EXPECT_TRUE(controller->userSwipe(Direction::Forward));
    EXPECT_FALSE(controller->userSwipe(Direction::Forward)) << "nothing after the last page";
    EXPECT_TRUE(controller->userSwipe(Direction::Reverse));
    // Three turns for five swipes: the two refused at the ends leave no entry.
    EXPECT_EQ(pages.finishes, (std::vector<std::string> { "0>1", "1>2", "2>1" }));
    EXPECT_EQ(controller->lastDirection(), Direction::Reverse);
    EXPECT_EQ(controller->pageControl().currentPage(), 1);

    controller->setDataSource(nullptr);
    EXPECT_FALSE(controller->userSwipe(Direction::Forward)) << "no source, no page to turn to";
    EXPECT_EQ(Pages::shown(*controller), 1);
}

TEST_F(Paging, ADotTurnsPageByPageToItsPage)
{
    Pages pages(4);
    auto controller = start(pages);
    auto& dots = controller->pageControl();
    int changes = 0;
    dots.addAction(kControlEventValueChanged, [&](Control&) { ++changes; });
    // From page 0 to page 3 the controller makes three turns, each told to the delegate, but the
    // control reports a single change of value.
    dots.userSelectPage(3);
    EXPECT_EQ(Pages::shown(*controller), 3);
    EXPECT_EQ(pages.finishes, (std::vector<std::string> { "0>1", "1>2", "2>3" }));
    EXPECT_EQ(dots.currentPage(), 3);
    EXPECT_EQ(changes, 1);
    dots.userSelectPage(3);
    EXPECT_EQ(changes, 1) << "the current dot changes nothing";
    dots.userSelectPage(1);
    EXPECT_EQ(Pages::shown(*controller), 1);
    EXPECT_EQ(controller->lastDirection(), Direction::Reverse);

    // A source that has fewer pages than it counts: the dots fall back to the page shown.
    pages.count = 2;
    // With the count now 2, page 1 has no page after it, so the selection fails and the page
    // stays. The dots also take up the new count, falling from 4 to 2.
    EXPECT_FALSE(controller->userSelectPage(3));
    EXPECT_EQ(Pages::shown(*controller), 1);
    EXPECT_EQ(dots.currentPage(), 1);
    EXPECT_EQ(dots.numberOfPages(), 2);
}

TEST_F(Paging, DotsOnlyForASourceThatCountsMoreThanOnePage)
{
    struct Case {
        int count;
        bool givesCount;
        bool hidden;
    };
    // A single page hides the dots although it is counted, and three pages without a count hide
    // them too.
    for (auto test : { Case { 3, true, false }, Case { 1, true, true }, Case { 3, false, true } }) {
        Pages pages(test.count, test.givesCount);
        auto controller = start(pages);
        EXPECT_EQ(controller->pageControl().isHidden(), test.hidden) << test.count << " " << test.givesCount;
        // Selecting page 1 works in just the case where the dots are visible.
        EXPECT_EQ(controller->userSelectPage(1), test.givesCount && test.count > 1);
    }
}

TEST(PageControlColours, OwnColourThenTheAppearanceThenTheSystemOnes)
{
    PageControl dots;
    EXPECT_EQ(dots.currentPageIndicatorTintColor(), Color::label());
    // The control was made before this line and still shows the new colour, so the appearance is
    // looked up on reading and not copied at construction.
    PageControl::appearance().currentPageIndicatorTintColor = Color(1, 0, 0);
    EXPECT_EQ(dots.currentPageIndicatorTintColor(), Color(1, 0, 0));
    dots.setCurrentPageIndicatorTintColor(Color(0, 0, 1));
    EXPECT_EQ(dots.currentPageIndicatorTintColor(), Color(0, 0, 1));
    EXPECT_EQ(dots.pageIndicatorTintColor(), Color::tertiaryLabel());
    // The appearance is shared, so it is reset to keep the red from reaching other tests.
    PageControl::appearance() = {};
}

} // namespace
