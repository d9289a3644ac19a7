/*
 * Presents popovers from a plain presenter and reads back what was really presented: the content
 * itself or a navigation controller around it, its size, its anchor and its place in the
 * presentation chain. The fixture hands the presenter to a ScreenDriver, whose window runs the
 * layout passes that the list test depends on. Tests that present several times from one presenter
 * dismiss in between when each popover should stand alone. The last two tests call the helper
 * functions without the fixture.
 */
#include "ui/tables/ViewControllerPresentation.h"

#include "SampleListScreen.h"
#include "support/ui/ScreenDriver.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/TableViewCell.h"

#include <gtest/gtest.h>

namespace vu {
namespace {

using platform::NavigationController;
using platform::ViewController;
using test::ScreenDriver;

// Content that answers both questions a popover may ask: which controllers to stack and how large
// to be. Answering neither is covered by the plain controllers in the other tests.
class StackedContent final : public ViewController, public PopoverContent {
public:
    std::optional<std::vector<std::shared_ptr<ViewController>>> defaultViewControllers() override
    {
        // The order is the stack's order: root lies at the bottom and this controller goes on top
        // of it.
        return std::vector { root, sharedController() };
    }
    std::optional<platform::Size> defaultPreferredContentSize() const override { return platform::Size { 320, 200 }; }
    std::shared_ptr<ViewController> root = std::make_shared<ViewController>();
};

class Presentation : public ::testing::Test {
protected:
    std::shared_ptr<ViewController> m_presenter = std::make_shared<ViewController>();
    // Must stay below m_presenter: members are initialised in the order of their declaration, and
    // the driver is built from the presenter.
    ScreenDriver m_driver { m_presenter };
};

TEST_F(Presentation, AnUntitledControllerIsPresentedDirectlyAtTheStandardSize)
{
    auto content = std::make_shared<ViewController>();
    presentAsPopover(*content, std::monostate {}, *m_presenter);
    // Comparing the pointers shows that nothing was wrapped around the content; with a navigation
    // controller in between they would differ.
    EXPECT_EQ(m_presenter->presentedViewController(), content.get());
    EXPECT_EQ(content->preferredContentSize(), kDefaultPopoverSize);
    EXPECT_EQ(content->modalPresentationStyle(), platform::ModalPresentationStyle::Popover);
}

TEST_F(Presentation, ATitleOrBarButtonsWrapTheControllerInANavigationController)
{
    auto titled = std::make_shared<ViewController>();
    titled->setTitle("Menu");
    presentAsPopover(*titled, std::monostate {}, *m_presenter);
    // The cast tells the two outcomes apart: it gives null if the content was presented without a
    // navigation controller around it.
    auto* navigation = dynamic_cast<NavigationController*>(m_presenter->presentedViewController());
    ASSERT_TRUE(navigation);
    EXPECT_EQ(navigation->topViewController(), titled.get());
    // With a title that has text, the compact and scroll-edge appearances both equal the standard
    // one, so the bar looks the same in each of these states.
    EXPECT_EQ(navigation->compactAppearance(), navigation->standardAppearance());
    EXPECT_EQ(navigation->scrollEdgeAppearance(), navigation->standardAppearance());
    // Without this the next popover would stack on the one still shown, and the presenter would go
    // on returning the old navigation controller.
    m_presenter->dismiss(false);

    auto emptyTitle = std::make_shared<ViewController>();
    // An empty title still counts as a title for the wrapping, but not for the appearances: the
    // first asks whether there is a title, the second whether it has text.
    emptyTitle->setTitle("");
    presentAsPopover(*emptyTitle, std::monostate {}, *m_presenter);
    navigation = dynamic_cast<NavigationController*>(m_presenter->presentedViewController());
    ASSERT_TRUE(navigation);
    EXPECT_FALSE(navigation->compactAppearance()) << "an empty title keeps the bar's own appearances";
    m_presenter->dismiss(false);

    // Read under valgrind, the missing title was an uninitialised string before.
    auto buttonsOnly = std::make_shared<ViewController>();
    // No title is set here, so the button alone has to bring about the wrapping.
    buttonsOnly->navigationItem().setRightBarButtonItem(platform::BarButtonItem::make("Done", nullptr, platform::BarButtonItem::Style::Done, "done:", {}));
    presentAsPopover(*buttonsOnly, std::monostate {}, *m_presenter);
    navigation = dynamic_cast<NavigationController*>(m_presenter->presentedViewController());
    ASSERT_TRUE(navigation);
    EXPECT_FALSE(navigation->compactAppearance()) << "no title keeps the bar's own appearances";
    EXPECT_FALSE(navigation->scrollEdgeAppearance());
}

TEST_F(Presentation, ContentMayAnswerItsStackAndSize)
{
    auto content = std::make_shared<StackedContent>();
    content->setTitle("Folder");
    presentAsPopover(*content, std::monostate {}, *m_presenter);
    auto* navigation = dynamic_cast<NavigationController*>(m_presenter->presentedViewController());
    ASSERT_TRUE(navigation);
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_EQ(navigation->viewControllers()[0], content->root);
    // The size is read from the navigation controller because that is what the popover shows; the
    // content's 320 by 200 has to reach it in place of the standard size.
    EXPECT_EQ(navigation->preferredContentSize(), (platform::Size { 320, 200 }));
}

// The popover of a list is as high as its rows, under its bar: rows that arrive while it is
// shown make it grow within one layout pass, up to the room the window has below it.
TEST_F(Presentation, AListPopoverFollowsItsRowsUpToTheWindowsHeight)
{
    auto list = std::make_shared<test::SampleListScreen>();
    list->setTitle("Groups");
    // Fixes the width, so that only the height changes in the steps below.
    list->setOptimalPreferredWidth(300);
    list->content = { { std::nullopt, { "Standard" } } };
    presentAsPopover(*list, std::monostate {}, *m_presenter);
    m_driver.settle();
    auto* navigation = m_presenter->presentedViewController();
    ASSERT_TRUE(dynamic_cast<NavigationController*>(navigation));
    auto& shown = navigation->view();
    auto& table = list->tableView();
    // Computed afresh at each call from the table's current content size, so call it after the
    // layout pass whose result is being checked.
    auto rowsHigh = [&] { return table.contentSize().height + NavigationController::kBarHeight; };
    EXPECT_EQ(shown.frame().size, (platform::Size { 300, rowsHigh() }));

    std::vector<std::string> groups { "Standard", "Work", "Home", "Travel" };
    list->content[0].rows = groups;
    list->reloadSections();
    // A single pass and no settle(): a popover that needed a second pass to reach its new height
    // would fail here.
    m_driver.window().layoutIfNeeded();
    EXPECT_EQ(shown.frame().size, (platform::Size { 300, rowsHigh() }));
    EXPECT_EQ(table.frame().height(), shown.frame().height() - NavigationController::kBarHeight)
        << "the list is laid out at the popover's new height, under its bar";
    EXPECT_EQ(m_driver.visibleRowTexts(), groups);

    // Far more rows than the window has room for, so the height now comes from the window and no
    // longer from the rows. A window 600 high would leave 600 - 13 - 24 = 563.
    list->content[0].rows.assign(100, "Tab");
    list->reloadSections();
    m_driver.window().layoutIfNeeded();
    // The window's height below the popover's arrow (13), less the margin it keeps from the
    // window's edge (24).
    EXPECT_EQ(shown.frame().height(), m_driver.window().bounds().height() - 13 - 24);

    // Starts from the capped height, which shows that the cap does not stick once the rows fit
    // again.
    list->content[0].rows = { "Standard" };
    list->reloadSections();
    m_driver.window().layoutIfNeeded();
    EXPECT_EQ(shown.frame().height(), rowsHigh()) << "it shrinks again";

    // Rows wait at their estimated height until they come near the visible part: growing to
    // the rows measures them all, so the popover ends as high as they really are.
    list->content[0].rows.assign(12, "Tab");
    list->reloadSections();
    m_driver.window().layoutIfNeeded();
    EXPECT_EQ(shown.frame().height(), rowsHigh());
    // The height check compares the popover with the table's own content size, which could agree
    // even if both still held estimates; reading each row's rectangle rules that out.
    for (int row = 0; row < 12; ++row)
        EXPECT_EQ(table.rectForRow({ 0, row }).height(), platform::TableView::kDefaultRowHeight) << row;
}

TEST_F(Presentation, AnchorsAtAViewAtThePointOrFromTheSource)
{
    auto cell = std::make_shared<platform::TableViewCell>();
    cell->setFrame({ { 0, 0 }, { 300, 44 } });
    m_presenter->view().addSubview(cell);
    auto content = std::make_shared<ViewController>();
    presentAsPopover(*content, cell, *m_presenter, { 5, 6 }, true);
    auto* popover = content->popoverPresentationController();
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->sourceView(), cell.get());
    // The point { 5, 6 } has no part in this result. The cell is 300 by 44: x lies 35 in from its
    // right edge, 300 - 35 = 265, and y lies one above its middle, 44 / 2 - 1 = 21.
    EXPECT_EQ(popover->sourceRect(), (platform::Rect { { 265, 21 }, { 2, 22 } }));
    EXPECT_EQ(popover->permittedArrowDirections(), platform::kPopoverArrowUp | platform::kPopoverArrowDown);
    platform::TraitCollection compact;
    compact.horizontalSizeClass = platform::UserInterfaceSizeClass::Compact;
    // Even at a compact width the content must stay a popover and not adapt to another style.
    EXPECT_EQ(popover->adaptedStyle(compact), platform::ModalPresentationStyle::Popover);
    m_presenter->dismiss(false);

    auto plainView = std::make_shared<platform::View>(platform::Rect { {}, { 100, 40 } });
    m_presenter->view().addSubview(plainView);
    auto second = std::make_shared<ViewController>();
    presentAsPopover(*second, plainView, *m_presenter, { 5, 6 }, false);
    // With the last argument false, the given point is kept as the origin of the 2 by 22
    // rectangle.
    EXPECT_EQ(second->popoverPresentationController()->sourceRect(), (platform::Rect { { 5, 6 }, { 2, 22 } }));
    m_presenter->dismiss(false);
    auto third = std::make_shared<ViewController>();
    presentAsPopover(*third, plainView, *m_presenter, { 5, 6 }, true);
    // With the last argument true, the same view ignores the point and anchors at its middle, less
    // one each way: 100 / 2 - 1 = 49 and 40 / 2 - 1 = 19.
    EXPECT_EQ(third->popoverPresentationController()->sourceRect(), (platform::Rect { { 49, 19 }, { 2, 22 } }));
}

TEST_F(Presentation, APopoverStacksOnWhatThePresenterAlreadyPresents)
{
    auto first = std::make_shared<ViewController>();
    presentAsPopover(*first, std::monostate {}, *m_presenter);
    auto second = std::make_shared<ViewController>();
    presentAsPopover(*second, std::monostate {}, *m_presenter);
    // Both calls named the same presenter, yet the second popover hangs on the first, which was
    // already at the top of the chain.
    EXPECT_EQ(first->presentedViewController(), second.get());
    EXPECT_EQ(&topmostViewController(*m_presenter), second.get());
}

TEST_F(Presentation, TheCloseButtonDismissesThePresentedScreen)
{
    auto content = std::make_shared<ViewController>();
    content->setTitle("Info");
    addCloseButton(*content);
    auto& left = content->navigationItem().leftBarButtonItems();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]->actionName(), "doneAction:");
    // The close button stands beside a back button and does not replace it.
    EXPECT_TRUE(content->navigationItem().leftItemsSupplementBackButton());
    presentAsPopover(*content, std::monostate {}, *m_presenter);
    // The title has put the content inside a navigation controller, so the button's action must
    // dismiss that whole presentation, not just the content.
    left[0]->tap();
    EXPECT_EQ(m_presenter->presentedViewController(), nullptr);
}

TEST(PresentationHelpers, WantsCloseButtonForTitlesThatDoNotBeginWithABlank)
{
    struct Case {
        std::optional<std::string> title;
        bool wants;
    };
    // Only the first character matters. No title gives false and a leading blank gives false,
    // while an empty title has no leading blank and so gives true.
    for (auto& [title, wants] : { Case { std::nullopt, false }, Case { " Hidden", false }, Case { "Shown", true }, Case { "", true } }) {
        ViewController controller;
        controller.setTitle(title);
        EXPECT_EQ(wantsCloseButton(controller), wants) << title.value_or("(none)");
    }
}

TEST(PresentationHelpers, TopmostFollowsNavigationStacksAndVisibleChildren)
{
    auto emptyStack = std::make_shared<NavigationController>();
    // A stack without controllers has no top to follow, so the search ends at the navigation
    // controller itself.
    EXPECT_EQ(&topmostViewController(*emptyStack), emptyStack.get());

    auto container = std::make_shared<ViewController>();
    auto hidden = std::make_shared<ViewController>();
    auto shown = std::make_shared<ViewController>();
    container->addChild(hidden);
    container->addChild(shown);
    ScreenDriver driver(container);
    // Both children belong to the container, but only this one has its view in the hierarchy. The
    // hidden child was added first, so a search that simply took the first child would return the
    // wrong one.
    container->view().addSubview(shown->view().sharedView());
    EXPECT_EQ(&topmostViewController(*container), shown.get());
}

} // namespace
} // namespace vu
