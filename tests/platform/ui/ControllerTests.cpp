/*
 * Shows view controllers in a window through a ScreenDriver and checks what comes of it: the order
 * of appearance callbacks, which screen is presented, the frames of stacks, popovers and split
 * panes, and who holds the keyboard. Logging screens append to one log owned by the test, so the
 * order of calls between several screens can be compared as a single list, and clearing that log
 * marks where the step under test begins. The presentation cases share a fixture whose root is
 * already in a window; other cases build their own driver or need none. Many expectations follow
 * an action with no settling in between, which makes them a check that the effect is there when
 * the call returns.
 */
#include "support/ui/ScreenDriver.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SearchController.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewChangeObserver.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>
#include <algorithm>

namespace {

using namespace platform;
using vu::test::ScreenDriver;

// Records its lifecycle calls into a shared log, as "name:call".
class LoggingScreen : public ViewController {
public:
    // The log is held by reference, so it has to be created before the screens that write to it
    // and outlive them.
    LoggingScreen(std::string name, std::vector<std::string>& log)
        : m_name(std::move(name))
        , m_log(log)
    {
        // Reads the member, because the parameter has been moved from by now. Using the name as
        // title lets a test tell from driver.title() which screen is on top.
        setTitle(m_name);
    }
    // None of these overrides calls the base class; the log entry is their whole effect.
    // Subclasses that add behaviour call them explicitly to keep the entry.
    void viewDidLoad() override { m_log.push_back(m_name + ":load"); }
    void viewWillAppear(bool) override { m_log.push_back(m_name + ":willAppear"); }
    void viewDidAppear(bool) override { m_log.push_back(m_name + ":didAppear"); }
    void viewWillDisappear(bool) override { m_log.push_back(m_name + ":willDisappear"); }
    void viewDidDisappear(bool) override { m_log.push_back(m_name + ":didDisappear"); }

private:
    std::string m_name;
    std::vector<std::string>& m_log;
};

using Log = std::vector<std::string>;

TEST(Navigation, PushAndPopRunTheAppearanceCallbacksOfBothScreens)
{
    Log log;
    auto root = std::make_shared<LoggingScreen>("root", log);
    auto navigation = std::make_shared<NavigationController>(root);
    ScreenDriver driver(navigation);
    // Building the driver is enough to bring the root on screen: its view is loaded and both
    // appearance calls have run before the constructor returns.
    EXPECT_EQ(log, (Log { "root:load", "root:willAppear", "root:didAppear" }));

    log.clear();
    navigation->pushViewController(std::make_shared<LoggingScreen>("detail", log));
    driver.settle();
    // The new screen's view is loaded before the old one hears anything, and the old one is
    // completely gone before the new one starts to appear. A full-screen presentation interleaves
    // these calls differently.
    EXPECT_EQ(log, (Log { "detail:load", "root:willDisappear", "root:didDisappear", "detail:willAppear", "detail:didAppear" }));
    EXPECT_EQ(driver.title(), "detail");

    log.clear();
    EXPECT_TRUE(navigation->popViewController());
    // There is no load entry: the root's view was loaded once and coming back only runs the
    // appearance calls. Nothing settles the driver here, so the callbacks must have run by the
    // time the pop returns.
    EXPECT_EQ(log, (Log { "detail:willDisappear", "detail:didDisappear", "root:willAppear", "root:didAppear" }));
    // The root is never popped.
    EXPECT_FALSE(navigation->popViewController());
    // The refused pop must also leave the stack as it was, with the root still in it.
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST(Navigation, PopToRootReturnsThePoppedScreensInStackOrder)
{
    Log log;
    auto navigation = std::make_shared<NavigationController>(std::make_shared<LoggingScreen>("a", log));
    ScreenDriver driver(navigation);
    auto b = std::make_shared<LoggingScreen>("b", log);
    auto c = std::make_shared<LoggingScreen>("c", log);
    navigation->pushViewController(b);
    navigation->pushViewController(c);
    // From the stack a, b, c the result is b, then c: bottom to top, not the order in which a user
    // would leave them.
    auto popped = navigation->popToRootViewController();
    ASSERT_EQ(popped.size(), 2u);
    EXPECT_EQ(popped[0], b);
    EXPECT_EQ(popped[1], c);
    EXPECT_EQ(c->appearanceState(), ViewController::AppearanceState::Disappeared);
    // b was already covered by c when the stack was cut back, so it must simply stay disappeared
    // and not come up for a moment on the way to a.
    EXPECT_EQ(b->appearanceState(), ViewController::AppearanceState::Disappeared);
    EXPECT_EQ(driver.title(), "a");
}

// The order of the members matters: log comes first because root keeps a reference to it, and
// driver last because it is built from root. Destruction runs the other way round, so the log
// outlives whatever still writes to it while the screens go away.
struct ScreenPresentation : ::testing::Test {
    Log log;
    std::shared_ptr<LoggingScreen> root = std::make_shared<LoggingScreen>("root", log);
    ScreenDriver driver { root };
};

TEST_F(ScreenPresentation, FullScreenHidesThePresenterAndASheetDoesNot)
{
    struct Case {
        ModalPresentationStyle style;
        Log expected;
    };
    // For full screen, the presenter starts to leave before the modal appears but is told it has
    // gone only after the modal is fully there, since it stays visible underneath until then. A
    // page sheet leaves the presenter in sight, so root has no entry at all.
    for (auto& [style, expected] : { Case { ModalPresentationStyle::FullScreen, { "modal:load", "root:willDisappear", "modal:willAppear", "modal:didAppear", "root:didDisappear" } },
             Case { ModalPresentationStyle::PageSheet, { "modal:load", "modal:willAppear", "modal:didAppear" } } }) {
        // Drops what showing the root, or dismissing the previous case's modal, has written; both
        // cases share root and log.
        log.clear();
        auto modal = std::make_shared<LoggingScreen>("modal", log);
        modal->setModalPresentationStyle(style);
        bool completed = false;
        EXPECT_TRUE(root->present(modal, true, [&] { completed = true; }));
        // The presentation is asked for with animation, yet nothing settles the driver before this
        // line: the completion must have run when present returns.
        EXPECT_TRUE(completed);
        EXPECT_EQ(log, expected);
        EXPECT_EQ(modal->presentingViewController(), root.get());
        // The modal presents nothing itself, so dismissing it closes the modal and not something
        // above it.
        modal->dismiss();
        EXPECT_EQ(driver.presented(), nullptr);
        // Holds for both styles, whether root went away and came back or never left.
        EXPECT_EQ(root->appearanceState(), ViewController::AppearanceState::Appeared);
    }
}

TEST_F(ScreenPresentation, ASecondPresentationFromTheSameScreenFailsAndTheChainGoesOnTop)
{
    auto first = std::make_shared<LoggingScreen>("first", log);
    auto second = std::make_shared<LoggingScreen>("second", log);
    ASSERT_TRUE(root->present(first));
    bool ran = false;
    // A screen has room for one presented screen. The second request is refused by the return
    // value alone, and its completion is dropped, not kept for later, so a caller has to look at
    // the result.
    EXPECT_FALSE(root->present(second, true, [&] { ran = true; }));
    EXPECT_FALSE(ran);
    // Presenting from the end of the chain works, and dismissing from the root closes both.
    EXPECT_TRUE(first->present(second));
    EXPECT_EQ(driver.presented(), second.get());
    log.clear();
    root->dismiss();
    // The chain is taken down from its top: second has gone completely before first hears that it
    // is leaving. Root has no entry, as it stayed in sight under both.
    EXPECT_EQ(log, (Log { "second:willDisappear", "second:didDisappear", "first:willDisappear", "first:didDisappear" }));
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(ScreenPresentation, AChildPresentsThroughItsOutermostContainerAndCanDismissItself)
{
    auto navigation = std::make_shared<NavigationController>(std::make_shared<LoggingScreen>("list", log));
    ASSERT_TRUE(root->present(navigation));
    // A plain reference is enough here, because the navigation controller owns the list and is
    // itself kept by the local shared pointer.
    auto& list = *navigation->topViewController();
    auto sheet = std::make_shared<LoggingScreen>("sheet", log);
    ASSERT_TRUE(list.present(sheet));
    // The list asked, but its container is what presents. Seen from the list the sheet still
    // counts as its presented screen, so both questions have to give an answer that fits the
    // other.
    EXPECT_EQ(sheet->presentingViewController(), navigation.get());
    EXPECT_EQ(list.presentedViewController(), sheet.get());
    // A screen inside a presented container dismisses the container.
    list.dismiss();
    EXPECT_EQ(driver.presented(), navigation.get());
    // The same call now reaches one level further. With the sheet gone, nothing is presented over
    // the list, so the presented container around it leaves instead.
    list.dismiss();
    EXPECT_EQ(driver.presented(), nullptr);
}

TEST_F(ScreenPresentation, AScreenToldItDisappearedFindsItsPresenterFreeToPresentTheNext)
{
    // A screen inside a presented container, and the container itself: each, told it went away,
    // presents the next screen from the presenter it left.
    for (bool inside : { true, false }) {
        SCOPED_TRACE(inside);
        struct NextOnLeaving : LoggingScreen {
            using LoggingScreen::LoggingScreen;
            std::function<void()> next;
            void viewDidDisappear(bool animated) override
            {
                LoggingScreen::viewDidDisappear(animated);
                // The callback is taken out of the member before it runs, so a disappearance
                // caused by the callback itself, or a later one, finds nothing left to run.
                if (auto run = std::exchange(next, nullptr))
                    run();
            }
        };
        auto leaving = std::make_shared<NextOnLeaving>("leaving", log);
        auto following = std::make_shared<LoggingScreen>("following", log);
        bool presented = false;
        // The answer of present is recorded from inside the disappearance callback. It is true
        // only if root has already let go of the leaving screen at that moment; if the presenter
        // were freed after the callbacks, this request would be refused as a second presentation.
        leaving->next = [&] { presented = root->present(following); };
        std::shared_ptr<ViewController> shown = leaving;
        if (inside)
            shown = std::make_shared<NavigationController>(leaving);
        ASSERT_TRUE(root->present(shown));
        shown->dismiss();
        EXPECT_TRUE(presented);
        EXPECT_EQ(driver.presented(), following.get());
        // Closes the following screen, so that root is free again for the second pass.
        root->dismiss();
    }
}

// A question that keeps in front (the password of a locked window): what is asked for over it
// waits, and comes once its answer was handled. A waiting screen taken back never shows, and a
// lock-out drops what waits; a question asked again keeps it waiting.
TEST_F(ScreenPresentation, ScreensAskedForOverAQuestionThatKeepsInFrontWaitUntilItsAnswerWasHandled)
{
    auto ask = [&](std::string name) {
        auto question = std::make_shared<LoggingScreen>(name, log);
        question->setKeepsInFront(true);
        // EXPECT and not ASSERT, because the lambda returns a value and a fatal GoogleTest
        // assertion can only stand in a function returning void.
        EXPECT_TRUE(root->present(question));
        return question;
    };
    auto question = ask("question");
    auto taken = std::make_shared<LoggingScreen>("taken", log);
    auto sheet = std::make_shared<LoggingScreen>("sheet", log);
    bool sheetPresented = false;
    // True means accepted here, not shown: the question is still on top a few lines down, and the
    // sheet's completion stays unrun until the sheet really comes up.
    EXPECT_TRUE(question->present(taken));
    EXPECT_TRUE(question->present(sheet, true, [&] { sheetPresented = true; }));
    EXPECT_TRUE(taken->isWaitingToBePresented());
    EXPECT_FALSE(question->present(taken)) << "waiting already";
    EXPECT_EQ(driver.presented(), question.get());

    bool takenBack = false;
    // Dismissing a screen that only waits withdraws the request. Its completion runs all the same,
    // so a caller need not know whether the screen had come up.
    taken->dismiss(true, [&] { takenBack = true; });
    EXPECT_TRUE(takenBack);
    EXPECT_FALSE(taken->isWaitingToBePresented());

    // Answered, the question asks again before anything comes: the sheet waits on.
    std::shared_ptr<LoggingScreen> again;
    // The order pinned here is: root lets go of the question, the completion runs, and only then
    // do waiting screens get their turn. Asking again inside the completion therefore puts the new
    // question in front before the sheet can come.
    question->dismiss(true, [&] {
        EXPECT_EQ(root->presentedViewController(), nullptr);
        again = ask("again");
    });
    EXPECT_EQ(driver.presented(), again.get());
    EXPECT_FALSE(sheetPresented);
    // The sheet was asked for over the first question, yet it comes after the second one is
    // answered: waiting is not tied to the particular question that caused it.
    again->dismiss();
    EXPECT_EQ(driver.presented(), sheet.get());
    EXPECT_TRUE(sheetPresented);
    // The log is not cleared in this test, so a count of zero covers the whole run. Not even the
    // view of the withdrawn screen was loaded.
    EXPECT_EQ(std::ranges::count_if(log, [](auto& line) { return line.starts_with("taken:"); }), 0) << "never shown";
    root->dismiss();

    // A lock-out in the answer drops what waits.
    question = ask("locked");
    auto dropped = std::make_shared<LoggingScreen>("dropped", log);
    EXPECT_TRUE(question->present(dropped));
    // The completion is the last chance to drop what waits, since the waiting screens would be
    // presented right after it returns.
    question->dismiss(true, [&] { root->dropWaitingPresentations(); });
    EXPECT_EQ(driver.presented(), nullptr);
    EXPECT_FALSE(dropped->isWaitingToBePresented());
    // Dropping has to clear the waiting mark too. Left set, it would make this request fail as one
    // that waits already.
    EXPECT_TRUE(root->present(dropped)) << "free to be presented again";
}

TEST_F(ScreenPresentation, AScreenOutsideAWindowCannotPresent)
{
    auto loose = std::make_shared<LoggingScreen>("loose", log);
    // The loose screen was never handed to a driver or presented, so its view is in no window and
    // there is nowhere to show the modal.
    EXPECT_FALSE(loose->present(std::make_shared<LoggingScreen>("modal", log)));
}

TEST_F(ScreenPresentation, APresentedStackTakesTheSizeItsTopScreenAsksForWithinTheWindow)
{
    auto first = std::make_shared<LoggingScreen>("first", log);
    auto navigation = std::make_shared<NavigationController>(first);
    navigation->setModalPresentationStyle(ModalPresentationStyle::Popover);
    navigation->setPreferredContentSize({ 380, 44 });
    ASSERT_TRUE(root->present(navigation));
    // Reads the frame anew at each step. Nothing settles or lays out the window in between, so the
    // size must be right as soon as the setter, push or pop returns.
    auto shown = [&] { return navigation->view().frame().size; };
    EXPECT_EQ(shown(), (Size { 380, 44 })) << "a top screen that asks for nothing leaves the stack's own size";

    // Asked while shown, the presentation is placed again at once, bar included.
    first->setPreferredContentSize({ 300, 200 });
    // The screen's 200 plus 44 for the navigation bar gives 244. The width is taken over as it is.
    EXPECT_EQ(shown(), (Size { 300, 244 }));
    EXPECT_EQ(first->view().frame(), (Rect { { 0, 44 }, { 300, 200 } })) << "the screen has what it asked for, under the bar";

    auto second = std::make_shared<LoggingScreen>("second", log);
    second->setPreferredContentSize({ 400, 100 });
    navigation->pushViewController(second);
    EXPECT_EQ(shown(), (Size { 400, 144 }));
    // Asked for while covered: nothing may move now, but the request has to be remembered, since
    // it decides the size after the pop.
    first->setPreferredContentSize({ 300, 300 });
    EXPECT_EQ(shown(), (Size { 400, 144 })) << "only the top screen sizes the stack";
    navigation->popViewController();
    // The height of 300 that was set under the second screen takes effect now: 300 plus the bar's
    // 44 is 344.
    EXPECT_EQ(shown(), (Size { 300, 344 }));

    navigation->setNavigationBarHidden(true);
    // A hidden bar takes no room, so the screen's own 300 is the whole height.
    EXPECT_EQ(shown(), (Size { 300, 300 }));
    first->setPreferredContentSize({ 300, 5000 });
    // The bar is still hidden, so no 44 is added. In a window 768 high the limit is 768 - 13 - 24
    // = 731, far below the 5000 asked for.
    EXPECT_EQ(shown(), (Size { 300, driver.window().bounds().height() - 13 - 24 })) << "the window below the arrow, less a margin";
}

// A list pushed in a shown popover asks for its height first and installs its search field
// after (the history opened from the bookmarks' top list): the stack makes room for the field's
// row as well, or the list's rows stand under it, out of sight.
TEST_F(ScreenPresentation, AStackMakesRoomForASearchFieldItsTopScreenInstallsAfterAskingForItsSize)
{
    struct SearchingList : ViewController {
        void viewDidLoad() override
        {
            // At this point the item has no search controller, so the stack cannot have counted
            // the field's row. Setting the size last would no longer test that the stack grows
            // when the field arrives afterwards.
            setPreferredContentSize({ 300, 88 });
            navigationItem().setSearchController(std::make_shared<SearchController>());
            navigationItem().setPreferredSearchBarPlacement(NavigationItem::SearchBarPlacement::Stacked);
        }
    };
    auto first = std::make_shared<LoggingScreen>("first", log);
    // Differs from the pushed list's 88, so a stack left at the first screen's height cannot pass
    // for the expected sum.
    first->setPreferredContentSize({ 300, 176 });
    auto navigation = std::make_shared<NavigationController>(first);
    navigation->setModalPresentationStyle(ModalPresentationStyle::Popover);
    ASSERT_TRUE(root->present(navigation));
    navigation->pushViewController(std::make_shared<SearchingList>());
    driver.window().layoutIfNeeded();
    // Three parts add up: the list's own 88, the navigation bar, and the row of the stacked search
    // field.
    EXPECT_EQ(navigation->view().frame().height(), 88 + NavigationController::kBarHeight + NavigationController::kStackedSearchBarHeight);
}

// A menu from a link in the middle of a page can be taller than the room on either side of it:
// it stands on the side with more room, cut to that room, its rows scrolling, instead of running
// past the window's edge or covering the link.
TEST_F(ScreenPresentation, APopoverTallerThanTheRoomBesideItsSourceIsCutToTheLargerSide)
{
    auto source = std::make_shared<View>();
    root->view().addSubview(source);
    struct Case {
        double sourceY;
        double wantedHeight;
        // Up means the menu stands below its source with the arrow pointing up at it; down means
        // it stands above.
        PopoverArrowDirections arrow;
        double top;
        double height;
    };
    // The window is 768 high; the arrow is 13, the margin kept from the window's edges 24; the
    // source is 20 high.
    for (auto [sourceY, wantedHeight, arrow, top, height] : {
             // Room below is 768 - 24 - (sourceY + 20 + 13), room above is sourceY - 13 - 24. At
             // 330 that is 381 against 293, so the wanted 700 is cut to 381, starting at 330 + 33
             // = 363. At 420 it is 291 against 383, so the menu goes above and reaches from 24 to
             // 407, where the arrow begins. At 600 the full 500 fits above, from 600 - 13 - 500 =
             // 87.
             Case { 100, 500, kPopoverArrowUp, 133, 500 }, // fits below
             Case { 600, 500, kPopoverArrowDown, 87, 500 }, // fits above only
             Case { 330, 700, kPopoverArrowUp, 363, 381 }, // fits nowhere, more room below
             Case { 420, 700, kPopoverArrowDown, 24, 383 }, // fits nowhere, more room above
             Case { 700, 2000, kPopoverArrowDown, 24, 663 },
         }) {
        SCOPED_TRACE(sourceY);
        source->setFrame({ { 400, sourceY }, { 40, 20 } });
        auto menu = std::make_shared<ViewController>();
        menu->setModalPresentationStyle(ModalPresentationStyle::Popover);
        menu->setPreferredContentSize({ 380, wantedHeight });
        menu->popoverPresentationController()->setSourceView(source.get());
        // The rect is given in the source view's own coordinates, hence its bounds; its frame
        // would count the offset within the root view twice.
        menu->popoverPresentationController()->setSourceRect(source->bounds());
        ASSERT_TRUE(root->present(menu));
        auto frame = menu->view().frame();
        EXPECT_EQ(menu->popoverPresentationController()->arrowDirection(), arrow);
        EXPECT_EQ(frame.minY(), top);
        EXPECT_EQ(frame.height(), height);
        EXPECT_TRUE(frame.maxY() <= sourceY || frame.minY() >= sourceY + 20) << "the source stays in sight";
        // Frees root for the next case, whose present would otherwise be refused.
        root->dismiss();
    }
}

TEST(PresentationAdaptation, SheetsAndPopoversBecomeFullScreenInCompactWidthUnlessTheDelegateRefuses)
{
    struct KeepStyle : AdaptivePresentationControllerDelegate {
        ModalPresentationStyle adaptivePresentationStyle(PresentationController&, const TraitCollection&) override
        {
            // None stands for leaving the style alone, not for showing nothing: with this delegate
            // a popover in compact width stays a popover.
            return ModalPresentationStyle::None;
        }
    } keep;
    TraitCollection compact { UserInterfaceSizeClass::Compact };
    TraitCollection regular { UserInterfaceSizeClass::Regular };
    auto screen = std::make_shared<ViewController>();
    screen->setModalPresentationStyle(ModalPresentationStyle::Popover);
    // The adapted style is worked out from the traits passed in, so this test needs neither a
    // window nor an actual presentation.
    auto& presentation = screen->presentationController();
    EXPECT_EQ(presentation.adaptedStyle(regular), ModalPresentationStyle::Popover);
    EXPECT_EQ(presentation.adaptedStyle(compact), ModalPresentationStyle::FullScreen);
    presentation.setDelegate(&keep);
    EXPECT_EQ(presentation.adaptedStyle(compact), ModalPresentationStyle::Popover);
}

TEST(Responders, FirstResponderLeavesWithItsViewAndKeysFollowTheChain)
{
    auto root = std::make_shared<ViewController>();
    ScreenDriver driver(root);
    auto field = std::make_shared<TextField>();
    root->view().addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(field->isEditing());
    EXPECT_EQ(Application::shared().firstResponder(), field.get());

    // A command of an ancestor in the chain is found from the field.
    struct Host : View {
        int presses = 0;
        std::vector<std::shared_ptr<KeyCommand>> keyCommands() override
        {
            return { KeyCommand::make(kKeyInputEscape, 0, "Close", "escAction:", [this](Command&) { ++presses; }) };
        }
    };
    auto host = std::make_shared<Host>();
    root->view().addSubview(host);
    // Takes the field out of the root's view and puts it under host, in the same window. The move
    // must not cost the field the keyboard, or the search for a command would not start below host
    // and Escape would miss it.
    host->addSubview(field);
    EXPECT_TRUE(driver.pressKey(kKeyInputEscape));
    EXPECT_EQ(host->presses, 1);
    // The command was made with no modifiers, and a press with Shift does not match it.
    EXPECT_FALSE(driver.pressKey(kKeyInputEscape, kKeyModifierShift));

    // The field goes along as a descendant of host, so the window must drop it as first responder.
    // Outside a window it cannot take the keyboard back either.
    host->removeFromSuperview();
    EXPECT_EQ(driver.window().firstResponder(), nullptr);
    EXPECT_FALSE(field->becomeFirstResponder());
}

// A field or text view being edited when its screen leaves the window (Back in an editor)
// ends its editing as it goes, so its delegate stores what was typed.
TEST(Responders, ATextInputBeingEditedEndsItsEditingWhenItsScreenIsPopped)
{
    // One recorder serves both kinds of input. It notes the text found at the moment of the
    // callback, which shows that the content is still there when editing ends.
    struct Recorder : TextFieldDelegate, TextViewDelegate {
        std::vector<std::string> ended;
        void textFieldDidEndEditing(TextField& field) override { ended.push_back("field " + field.text()); }
        void textViewDidEndEditing(TextView& view) override { ended.push_back("view " + view.text()); }
    };
    struct Case {
        const char* name;
        // A plain function pointer will do, since the lambdas below capture nothing and get the
        // recorder as an argument.
        std::shared_ptr<View> (*make)(const std::shared_ptr<Recorder>&);
        const char* ended;
    };
    const Case cases[] = {
        { "text view",
            [](const std::shared_ptr<Recorder>& recorder) -> std::shared_ptr<View> {
                auto view = std::make_shared<TextView>();
                view->setDelegate(recorder.get());
                view->setText("alert(1)");
                return view;
            },
            "view alert(1)" },
        { "text field",
            [](const std::shared_ptr<Recorder>& recorder) -> std::shared_ptr<View> {
                auto field = std::make_shared<TextField>();
                field->setDelegate(recorder);
                field->setText("Title");
                return field;
            },
            "field Title" },
    };
    for (const auto& step : cases) {
        SCOPED_TRACE(step.name);
        // Declared before the screens, so it is destroyed after them; the text view is given only
        // its bare address.
        auto recorder = std::make_shared<Recorder>();
        auto navigation = std::make_shared<NavigationController>(std::make_shared<ViewController>());
        ScreenDriver driver(navigation);
        auto editor = std::make_shared<ViewController>();
        navigation->pushViewController(editor);
        auto input = step.make(recorder);
        // The editor is already on the stack of a shown controller, so adding the input puts it
        // into the window, which it needs to become first responder.
        editor->view().addSubview(input);
        ASSERT_TRUE(input->becomeFirstResponder());

        navigation->popViewController();

        // Compares the whole list, so an end of editing reported twice fails as well as a missing
        // one.
        EXPECT_EQ(recorder->ended, std::vector<std::string> { step.ended });
        EXPECT_EQ(driver.window().firstResponder(), nullptr);
    }
}

// A screen that answers its own shortcut and takes the keyboard to do so, as the browser
// window and its lists do.
class ShortcutScreen : public ViewController {
public:
    int presses = 0;
    bool canBecomeFirstResponder() const override { return true; }
    std::vector<std::shared_ptr<KeyCommand>> keyCommands() override
    {
        // The counter belongs to the instance, so when several of these screens answer the same
        // shortcut, a test can tell which one did.
        return { KeyCommand::make("b", kKeyModifierCommand, "Bookmarks", "keyAction:", [this](Command&) { ++presses; }) };
    }
};

// When a presented screen that took the keyboard leaves, the keyboard goes back to whoever had
// it before, so the window's shortcuts answer again; what took it meanwhile outside keeps it.
TEST(Responders, TheKeyboardGoesBackToItsHolderWhenAPresentedScreenThatTookItLeaves)
{
    enum class Close { ByGesture, ByDismiss, FromTheRootWithTwoShown, AfterAFieldBelowTookIt };
    for (auto close : { Close::ByGesture, Close::ByDismiss, Close::FromTheRootWithTwoShown, Close::AfterAFieldBelowTookIt }) {
        SCOPED_TRACE(static_cast<int>(close));
        auto root = std::make_shared<ShortcutScreen>();
        ScreenDriver driver(root);
        auto field = std::make_shared<TextField>();
        root->view().addSubview(field);
        ASSERT_TRUE(root->becomeFirstResponder());

        // A list pushed inside the popover takes the keyboard for its own shortcuts.
        auto navigation = std::make_shared<NavigationController>(std::make_shared<ViewController>());
        navigation->setModalPresentationStyle(ModalPresentationStyle::Popover);
        ASSERT_TRUE(root->present(navigation));
        auto list = std::make_shared<ShortcutScreen>();
        navigation->pushViewController(list);
        driver.settle();
        ASSERT_TRUE(list->becomeFirstResponder());

        switch (close) {
        case Close::ByGesture:
            driver.dismissByGesture();
            break;
        case Close::ByDismiss:
            list->dismiss();
            break;
        // The keyboard went from root to the list and on to the sheet. One dismissal closes both
        // screens, and the keyboard must get back to root instead of stopping at the list, which
        // leaves as well.
        case Close::FromTheRootWithTwoShown: {
            auto sheet = std::make_shared<ShortcutScreen>();
            ASSERT_TRUE(list->present(sheet));
            ASSERT_TRUE(sheet->becomeFirstResponder());
            root->dismiss();
            break;
        }
        // The field lies in the root's view, below the popover, and took the keyboard last. The
        // popover no longer holds it when it goes, so nothing may be given back to root.
        case Close::AfterAFieldBelowTookIt:
            ASSERT_TRUE(field->becomeFirstResponder());
            list->dismiss();
            EXPECT_EQ(driver.window().firstResponder(), field.get());
            // Inside the switch this continues the loop over the cases, skipping the checks below,
            // which expect root to hold the keyboard.
            continue;
        }
        driver.settle();
        EXPECT_EQ(driver.presented(), nullptr);
        EXPECT_EQ(driver.window().firstResponder(), root.get());
        // The list answers the same Command-B, so root's counter, and not merely a handled key,
        // proves that the press reached root.
        EXPECT_TRUE(driver.pressKey("b", kKeyModifierCommand));
        EXPECT_EQ(root->presses, 1);
    }
}

TEST(SplitView, ShowsBothPanesWhenWideAndOnlyThePrimaryWhenCompact)
{
    auto primary = std::make_shared<ViewController>();
    auto secondary = std::make_shared<ViewController>();
    auto split = std::make_shared<SplitViewController>();
    split->setViewControllers({ primary, secondary });
    {
        // The inner block ends this driver before the next one shows the same split controller in
        // a narrower window.
        ScreenDriver driver(split);
        EXPECT_FALSE(split->isCollapsed());
        EXPECT_EQ(primary->view().frame(), (Rect { {}, { 320, 768 } }));
        // The window is 1024 wide, and the secondary pane gets what the primary's 320 leaves: 704.
        EXPECT_EQ(secondary->view().frame(), (Rect { { 320, 0 }, { 704, 768 } }));
        EXPECT_EQ(secondary->appearanceState(), ViewController::AppearanceState::Appeared);
    }
    ScreenDriver phone(split, { 390, 844 });
    EXPECT_TRUE(split->isCollapsed());
    EXPECT_EQ(primary->view().frame().width(), 390);
    // In the collapsed form the secondary view is taken out of the window, not just covered or
    // shrunk.
    EXPECT_EQ(secondary->view().window(), nullptr);
}

TEST(SplitView, ACompactColumnTakesThePlaceOfBothPanesAndTheDelegateHearsEachChange)
{
    struct Listener : SplitViewControllerDelegate {
        std::vector<std::string> heard;
        void splitViewControllerDidCollapse(SplitViewController&) override { heard.push_back("collapse"); }
        void splitViewControllerDidExpand(SplitViewController&) override { heard.push_back("expand"); }
    } listener;
    auto primary = std::make_shared<ViewController>();
    auto secondary = std::make_shared<ViewController>();
    auto compact = std::make_shared<ViewController>();
    auto split = std::make_shared<SplitViewController>();
    split->setViewController(primary, SplitViewController::Column::Primary);
    split->setViewController(secondary, SplitViewController::Column::Secondary);
    split->setViewController(compact, SplitViewController::Column::Compact);
    split->setMinimumPrimaryColumnWidth(300);
    split->setMaximumPrimaryColumnWidth(330);
    // More than the maximum allows: 400 is held within 300 to 330, so the column becomes 330 wide.
    split->setPreferredPrimaryColumnWidth(400);
    split->setDelegate(&listener);
    EXPECT_EQ(split->viewControllers().size(), 2u) << "the compact column is no pane";

    ScreenDriver driver(split);
    EXPECT_EQ(primary->view().frame().width(), 330) << "the preferred width stays within its bounds";
    EXPECT_EQ(compact->view().window(), nullptr);
    EXPECT_TRUE(listener.heard.empty()) << "the first layout changes nothing";

    driver.window().setFrame({ {}, { 390, 844 } });
    driver.settle();
    EXPECT_EQ(compact->view().frame().width(), 390);
    EXPECT_EQ(primary->view().window(), nullptr);
    EXPECT_EQ(secondary->view().window(), nullptr);
    EXPECT_EQ(compact->appearanceState(), ViewController::AppearanceState::Appeared);

    driver.window().setFrame({ {}, { 1024, 768 } });
    driver.settle();
    EXPECT_EQ(compact->view().window(), nullptr);
    // The limited width of 330 survives the round trip through the compact form, and 1024 - 330
    // leaves 694.
    EXPECT_EQ(secondary->view().frame(), (Rect { { 330, 0 }, { 694, 768 } }));
    // One entry for each direction: neither the first layout nor repeated layouts during a resize
    // may report a change.
    EXPECT_EQ(listener.heard, (std::vector<std::string> { "collapse", "expand" }));

    // Without a compact column the collapsed form shows the primary pane.
    split->setViewController(nullptr, SplitViewController::Column::Compact);
    // Clearing the column must also release the controller from its parent, or it would stay a
    // child of a split that no longer shows it.
    EXPECT_EQ(compact->parent(), nullptr);
    driver.window().setFrame({ {}, { 390, 844 } });
    driver.settle();
    EXPECT_EQ(primary->view().frame().width(), 390);
}

TEST(TableView, AFooterViewFollowsTheLastSection)
{
    auto screen = std::make_shared<ViewController>();
    auto table = std::make_shared<TableView>(TableViewStyle::Plain);
    // The footer's width of 10 is replaced by the table's 320, while its height of 70 is kept. The
    // table has no data source, so the footer stands at the top and makes up the whole content
    // height.
    auto footer = std::make_shared<View>(Rect { {}, { 10, 70 } });
    table->setFrame({ {}, { 320, 400 } });
    table->setTableFooterView(footer);
    EXPECT_EQ(footer->superview(), table.get());
    EXPECT_EQ(footer->frame(), (Rect { {}, { 320, 70 } }));
    EXPECT_EQ(table->contentSize().height, 70);
    table->setTableFooterView(nullptr);
    EXPECT_EQ(footer->superview(), nullptr);
}

TEST(Color, ADynamicColourResolvesByTheStyleAndARestyledWindowRedrawsItsViews)
{
    // The light colour comes first and the dark one second; resolved takes true for dark.
    auto color = Color::dynamic(Color(0.8, 0.8, 0.8), Color::white(0.14));
    EXPECT_EQ(color.resolved(false), Color(0.8, 0.8, 0.8));
    EXPECT_EQ(color.resolved(true), Color::white(0.14));
    // Changing the alpha must keep the colour dynamic: the dark half is still found afterwards,
    // now with the new alpha.
    EXPECT_EQ(color.withAlphaComponent(0.5).resolved(true), Color::white(0.14, 0.5));
    EXPECT_EQ(Color(1, 0, 0).resolved(true), Color(1, 0, 0)) << "a plain colour is the same in both styles";
    // The system's colours have a dark value each: the background turns black, the text white.
    EXPECT_EQ(Color::systemBackground().resolved(true), Color(0, 0, 0));
    EXPECT_EQ(Color::label().resolved(true), Color(1, 1, 1));
    EXPECT_EQ(Color::systemBackground().resolved(false), Color(1, 1, 1));

    struct Observer : ViewChangeObserver {
        int colourChanges { 0 };
        // A change can carry several flags at once, so the colour flag is masked out and other
        // kinds of change are not counted.
        void viewDidChange(View&, ViewChanges what) override { colourChanges += (what & kViewChangeColors) ? 1 : 0; }
    } observer;
    auto window = std::make_shared<Window>(Rect { {}, { 400, 300 } });
    auto view = std::make_shared<View>();
    window->addSubview(view);
    window->setChangeObserver(&observer);
    window->setUserInterfaceStyle(UserInterfaceStyle::Dark);
    EXPECT_EQ(observer.colourChanges, 2) << "the window and its view";
    window->setUserInterfaceStyle(UserInterfaceStyle::Dark);
    EXPECT_EQ(observer.colourChanges, 2) << "the same style redraws nothing";
    // The window holds the address of a local object; detaching it keeps the window's teardown
    // from calling the observer.
    window->setChangeObserver(nullptr);
}

} // namespace
