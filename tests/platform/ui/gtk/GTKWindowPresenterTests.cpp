// The sample screen shown by the GTK presenter and used through GTK: model changes reach
// their widgets, and clicks, typed text, keys and menus reach the model.

#include "GTKPresenterTest.h"
#include "X11TestDisplay.h"

#include "platform/foundation/backend/GLibPointers.h"
#include "platform/ui/FilePickerViewController.h"
#include "platform/ui/Image.h"
#include "platform/ui/TypeIdentifier.h"
#include "platform/ui/Label.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/SearchController.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/gtk/GTKApplication.h"
#include "platform/ui/gtk/GTKKeyInput.h"
#include "platform/ui/gtk/GTKMenuPopover.h"
#include "platform/ui/gtk/GTKSignalConnections.h"
#include "support/RunUntil.h"
#include "support/ui/SampleScreen.h"

#include <algorithm>
#include <memory>
#include <string>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace platform;
using vu::test::sample::DetailScreen;
using vu::test::sample::ProduceScreen;

struct SampleScreenOnGTK : vu::test::GTKPresenterTest {
    std::shared_ptr<ProduceScreen> screen = std::make_shared<ProduceScreen>();
    std::shared_ptr<NavigationController> navigation = std::make_shared<NavigationController>(screen);

    void SetUp() override
    {
        GTKPresenterTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(show(navigation));
    }

    TableViewCell* row(std::string_view text)
    {
        for (auto* cell : screen->tableView().visibleCells()) {
            if (cell->textLabel().text() == text)
                return cell;
        }
        return nullptr;
    }
};

TEST_F(SampleScreenOnGTK, ModelChangesReachTheirWidgetsAndClicksReachTheModel)
{
    ASSERT_TRUE(settle([&] { return findLabel(rootWidget(), "Banana"); }));
    EXPECT_TRUE(findLabel(rootWidget(), "Produce"));
    // The row's label sits at the frame the headless layout gave it.
    auto* banana = row("Banana");
    ASSERT_TRUE(banana);
    auto* label = widgetFor(banana->textLabel());
    ASSERT_TRUE(label);
    EXPECT_EQ(gtk_widget_get_width(label), static_cast<int>(banana->textLabel().frame().width()));

    banana->textLabel().setText("Plantain");
    ASSERT_TRUE(settle([&] { return gtk_label_get_text(GTK_LABEL(label)) == std::string("Plantain"); }));

    // A click on a row opens its detail screen; the bar's back button returns.
    clickAt(*row("Cherry"));
    ASSERT_TRUE(settle([&] { return dynamic_cast<DetailScreen*>(navigation->topViewController()); }));
    ASSERT_TRUE(settle([&] { return findLabel(rootWidget(), "Cherry") && findButton(rootWidget(), "Back"); }));
    click(findButton(rootWidget(), "Back"));
    ASSERT_TRUE(settle([&] { return navigation->topViewController() == screen.get() && !findButton(rootWidget(), "Back"); }));
    EXPECT_EQ(screen->viewAppearances, 2);
}

// GTK may begin a frame before the presenter's idle turn (the window's first frame, as the loop
// starts): what changed is drawn in that frame, not only in one more after it.
TEST_F(SampleScreenOnGTK, ChangesWaitingForTheirTurnGoIntoTheFrameThatGTKBegins)
{
    ASSERT_TRUE(settle([&] { return findLabel(rootWidget(), "Banana"); }));
    auto& text = row("Banana")->textLabel();
    auto* label = widgetFor(text);
    ASSERT_TRUE(label);
    text.setText("Plantain");
    ASSERT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "Banana");

    g_signal_emit_by_name(gtk_widget_get_frame_clock(GTK_WIDGET(presenter().nativeWindow())), "before-paint");
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "Plantain");
    EXPECT_TRUE(settleFrame());
}

TEST_F(SampleScreenOnGTK, AnAlertAsksForANameThatIsTypedInGTK)
{
    ASSERT_TRUE(settle([&] { return findButton(rootWidget(), "Add"); }));
    click(findButton(rootWidget(), "Add"));
    GtkWidget* alert = nullptr;
    ASSERT_TRUE(settle([&] { return (alert = otherWindow()); }));
    EXPECT_TRUE(findLabel(alert, "Name the fruit"));
    auto* field = findOfType(alert, GTK_TYPE_TEXT);
    ASSERT_TRUE(field);
    // The field is drawn with its frame, so a person sees where to type.
    GtkBorder border {};
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_get_border(gtk_widget_get_style_context(field), &border);
    G_GNUC_END_IGNORE_DEPRECATIONS
    EXPECT_EQ(border.top, 1);
    EXPECT_EQ(border.left, 1);
    typeInto(field, "Fig");
    auto* model = dynamic_cast<AlertController*>(navigation->presentedViewController());
    ASSERT_TRUE(model);
    ASSERT_TRUE(settle([&] { return model->textFields().front()->text() == "Fig"; }));
    EXPECT_EQ(std::string(gtk_editable_get_text(GTK_EDITABLE(field))), "Fig");

    click(findButton(alert, "OK"));
    ASSERT_TRUE(settle([&] { return !otherWindow() && findLabel(rootWidget(), "Fig"); }));
    EXPECT_EQ(screen->sections[0].names.back(), "Fig");
}

// Runs GTK's and the run loop's work as the app's loop does, without the tests' own flush of the
// presenter: what a model change shows then, it asked for itself.
bool settleWithoutFlushing(const std::function<bool()>& condition)
{
    return vu::test::runUntil([&] {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        return condition();
    });
}

// A shown screen that changes its title (a document's, once its page has loaded) shows the new one
// in its bar at once.
TEST_F(SampleScreenOnGTK, AShownScreensNewTitleReachesItsBar)
{
    ASSERT_TRUE(settle([&] { return findLabel(rootWidget(), "Produce"); }));
    for (std::string title : { "Fruit", "Obst" }) {
        screen->setTitle(title);
        EXPECT_TRUE(settleWithoutFlushing([&] { return findLabel(rootWidget(), title); })) << title;
    }
}

// A progress alert changes its message while it is shown: the window shows each new share, and a
// message given to an alert that had none.
TEST_F(SampleScreenOnGTK, AnAlertShowsEachNewMessageWhileItIsShown)
{
    ASSERT_TRUE(settle([&] { return findLabel(rootWidget(), "Banana"); }));
    for (std::optional<std::string> first : { std::optional<std::string>("0 %"), std::optional<std::string>() }) {
        auto alert = AlertController::make("Loading language", first, AlertController::Style::Alert);
        alert->addAction(AlertAction::make("Abort", AlertAction::Style::Cancel));
        screen->present(alert);
        GtkWidget* shown = nullptr;
        ASSERT_TRUE(settle([&] { return (shown = otherWindow()) && gtk_widget_get_realized(shown); }));
        if (first)
            EXPECT_TRUE(findLabel(shown, "0 %"));
        for (std::string share : { "7.1%", "52.4%", "100.0%" }) {
            alert->setMessage(share);
            EXPECT_TRUE(settleWithoutFlushing([&] { return findLabel(shown, share); })) << share;
        }
        click(findButton(shown, "Abort"));
        ASSERT_TRUE(settle([&] { return !otherWindow() && !navigation->presentedViewController(); }));
    }
}

// An alert holds its window: as a modal window, GTK keeps the pointer and keys from the window
// under it. A web page's question does not (the person's way out of a page that asks in a loop is
// typing another address): it is no modal window.
TEST_F(SampleScreenOnGTK, OnlyAnAlertThatHoldsItsWindowKeepsTheWindowFromThePerson)
{
    ASSERT_TRUE(settle([&] { return findLabel(rootWidget(), "Banana"); }));
    for (bool holds : { true, false }) {
        auto alert = AlertController::make("127.0.0.1", "Again", AlertController::Style::Alert);
        alert->addAction(AlertAction::make("OK", AlertAction::Style::Default));
        alert->setHoldsWindow(holds);
        screen->present(alert);
        GtkWidget* shown = nullptr;
        ASSERT_TRUE(settle([&] { return (shown = otherWindow()); })) << holds;
        EXPECT_EQ(static_cast<bool>(gtk_window_get_modal(GTK_WINDOW(shown))), holds);
        // Only a held window stops showing what is under the pointer (its tooltips, its hover).
        auto* content = gtk_window_get_child(presenter().nativeWindow());
        EXPECT_EQ(static_cast<bool>(gtk_widget_get_can_target(content)), !holds);
        click(findButton(shown, "OK"));
        ASSERT_TRUE(settle([&] { return !otherWindow() && !navigation->presentedViewController(); })) << holds;
        EXPECT_TRUE(gtk_widget_get_can_target(content));
    }
}

// An alert of a screen in a popover (history's "delete the day") shows whole: the popover, which
// an X11 window manager would keep over it, steps aside while it is asked. It is answered with the
// pointer: the click on OK, outside the popover, closes neither the screen nor the alert before the
// answer acts; the popover comes back and hides on a click outside again once the alert is gone.
TEST_F(SampleScreenOnGTK, AnAlertOverAPopoverAnsweredWithThePointerActsAndLeavesThePopoverOpen)
{
    ASSERT_TRUE(settle([&] { return findButton(rootWidget(), "Add"); }));
    auto inner = std::make_shared<ProduceScreen>();
    auto popoverScreen = std::make_shared<NavigationController>(inner);
    popoverScreen->setModalPresentationStyle(ModalPresentationStyle::Popover);
    popoverScreen->popoverPresentationController()->setBarButtonItem(screen->navigationItem().rightBarButtonItems().front());
    ASSERT_TRUE(navigation->present(popoverScreen));
    GtkWidget* popover = nullptr;
    GtkWidget* add = nullptr;
    ASSERT_TRUE(settle([&] {
        popover = findOfType(rootWidget(), GTK_TYPE_POPOVER);
        add = popover ? findButton(popover, "Add") : nullptr;
        return add && gtk_widget_get_mapped(add);
    }));
    ASSERT_TRUE(settleFrame());
    click(add);
    GtkWidget* alert = nullptr;
    ASSERT_TRUE(settle([&] { return (alert = otherWindow()) && gtk_widget_get_mapped(alert); }));
    ASSERT_TRUE(settleFrame());
    EXPECT_FALSE(gtk_widget_get_mapped(popover)) << "no popover stands over the question";
    typeInto(findOfType(alert, GTK_TYPE_TEXT), "Fig");
    ASSERT_TRUE(settleFrame());
    auto* ok = findButton(alert, "OK");
    ASSERT_TRUE(ok);
    mouseClick(ok, gtk_widget_get_width(ok) / 2.0, gtk_widget_get_height(ok) / 2.0);
    ASSERT_TRUE(settle([&] { return !otherWindow(); })) << "the alert is answered";
    EXPECT_EQ(inner->sections[0].names.back(), "Fig") << "OK acted";
    EXPECT_EQ(navigation->presentedViewController(), popoverScreen.get()) << "the popover's screen stays";
    popover = findOfType(rootWidget(), GTK_TYPE_POPOVER);
    ASSERT_TRUE(popover);
    EXPECT_TRUE(gtk_widget_get_mapped(popover));
    EXPECT_TRUE(gtk_popover_get_autohide(GTK_POPOVER(popover)));
    popoverScreen->dismiss(false);
    ASSERT_TRUE(settle([&] { return !findOfType(rootWidget(), GTK_TYPE_POPOVER); }));
}

// A view without room (laid out before its window has a size, or squeezed to nothing) shows
// nothing: GTK's own widgets cannot be given less room than they need between their parts (a row
// of page dots with its spacing; a critical, which fails the test). Given room, it shows again.
TEST_F(SampleScreenOnGTK, AViewWithoutRoomShowsNothingUntilItHasRoom)
{
    ASSERT_TRUE(settle([&] { return findLabel(rootWidget(), "Banana"); }));
    auto dots = std::make_shared<PageControl>();
    dots->setNumberOfPages(3);
    dots->setFrame({ { 20, 100 }, { 0, 0 } });
    window().addSubview(dots);
    GtkWidget* shown = nullptr;
    ASSERT_TRUE(settle([&] { return (shown = widgetFor(*dots)) != nullptr; }));
    ASSERT_TRUE(settleFrame());
    EXPECT_FALSE(gtk_widget_get_mapped(shown));
    dots->setFrame({ { 20, 100 }, { 120, 20 } });
    EXPECT_TRUE(settle([&] { return gtk_widget_get_mapped(shown) && gtk_widget_get_width(shown) > 0; })) << "its dots show";
    dots->removeFromSuperview();
}

// Once a question is answered, the window that asked has the keyboard again (a window manager,
// or none, may leave it with no window): the next key acts without a click first. Asked from the
// window or from a popover over it, answered with a click or with Return.
TEST_F(SampleScreenOnGTK, AfterAQuestionTheWindowThatAskedHasTheKeyboardAgain)
{
    ASSERT_TRUE(settle([&] { return findButton(rootWidget(), "Add"); }));
    auto* native = presenter().nativeWindow();
    ASSERT_TRUE(settle([&] { return gtk_window_is_active(native); }));
    struct Case {
        const char* name;
        bool fromPopover;
        bool answeredByReturn;
    };
    for (const auto& test : { Case { "asked by the window, answered with a click", false, false },
             Case { "asked by the window, answered with Return", false, true },
             Case { "asked from a popover, answered with a click", true, false } }) {
        SCOPED_TRACE(test.name);
        auto inner = std::make_shared<ProduceScreen>();
        auto popoverScreen = std::make_shared<NavigationController>(inner);
        ViewController* asking = screen.get();
        if (test.fromPopover) {
            popoverScreen->setModalPresentationStyle(ModalPresentationStyle::Popover);
            popoverScreen->popoverPresentationController()->setBarButtonItem(screen->navigationItem().rightBarButtonItems().front());
            ASSERT_TRUE(navigation->present(popoverScreen));
            ASSERT_TRUE(settle([&] { return inner->view().window() && findOfType(rootWidget(), GTK_TYPE_POPOVER); }));
            asking = inner.get();
        }
        bool answered = false;
        auto alert = AlertController::make("Delete", "Delete this day?", AlertController::Style::Alert);
        alert->addAction(AlertAction::make("Cancel", AlertAction::Style::Cancel));
        auto ok = AlertAction::make("OK", AlertAction::Style::Default, [&](AlertAction&) { answered = true; });
        alert->addAction(ok);
        alert->setPreferredAction(ok);
        asking->present(alert);
        GtkWidget* question = nullptr;
        ASSERT_TRUE(settle([&] { return (question = otherWindow()) && gtk_window_is_active(GTK_WINDOW(question)); }));
        if (test.answeredByReturn)
            ASSERT_TRUE(vu::test::x11TypeKey(GTK_WINDOW(question), GDK_KEY_Return));
        else {
            auto* button = findButton(question, "OK");
            ASSERT_TRUE(settleFrame());
            mouseClick(button, gtk_widget_get_width(button) / 2.0, gtk_widget_get_height(button) / 2.0);
        }
        ASSERT_TRUE(settle([&] { return answered && !otherWindow(); }));
        EXPECT_TRUE(settle([&] { return gtk_window_is_active(native); })) << "the window has the keyboard";
        // The next key reaches the screen that asked: Ctrl+F opens its search.
        auto search = asking->navigationItem().searchController();
        ASSERT_TRUE(search);
        ASSERT_TRUE(vu::test::x11TypeKey(native, GDK_KEY_f, GDK_KEY_Control_L));
        EXPECT_TRUE(settle([&] { return search->isActive(); })) << "Ctrl+F went to the screen";
        search->setActive(false);
        if (test.fromPopover) {
            popoverScreen->dismiss(false);
            ASSERT_TRUE(settle([&] { return !findOfType(rootWidget(), GTK_TYPE_POPOVER); }));
        }
    }
}

// The tooltip of the button that asked a question (the pointer rests on it) goes when the question
// comes, and none of the window shows while the question holds it: GTK would move a shown one onto
// the question's surface at the question's first key, at the place it had in the window (past the
// screen's edge at a window's first place, where GDK finds no monitor for it). Once the question
// is answered, the window's tooltips come again. A suite of its own, in a process of its own:
// GTK's one tooltip of the display, once earlier cases showed and moved it between windows and
// popovers, did not come again for this window.
struct TooltipUnderAQuestionOnGTK : SampleScreenOnGTK { };

TEST_F(TooltipUnderAQuestionOnGTK, AQuestionThatHoldsTheWindowTakesTheTooltipOfTheButtonThatAsked)
{
    ASSERT_TRUE(settle([&] { return findButton(rootWidget(), "Add"); }));
    auto* native = presenter().nativeWindow();
    auto asker = screen->navigationItem().rightBarButtonItems().front();
    asker->setTitle(std::nullopt);
    asker->setImage(Image::systemImage("person.2"));
    asker->setAccessibilityLabel("Log out");
    GtkWidget* button = nullptr;
    ASSERT_TRUE(settle([&] { return (button = findButton(rootWidget(), "Log out")) && gtk_widget_get_mapped(button); }));
    auto tooltipShown = [](GtkWidget* window) {
        for (auto* child = gtk_widget_get_first_child(window); child; child = gtk_widget_get_next_sibling(child)) {
            if (g_str_equal(gtk_widget_get_css_name(child), "tooltip") && gtk_widget_get_mapped(child))
                return true;
        }
        return false;
    };
    auto restOnButton = [&] {
        ASSERT_TRUE(settleFrame());
        auto place = screenRectOf(button);
        ASSERT_TRUE(place);
        ASSERT_TRUE(vu::test::x11MovePointer(native, place->midX() - 2, place->midY()));
        ASSERT_TRUE(vu::test::x11MovePointer(native, place->midX(), place->midY()));
        ASSERT_TRUE(settle([&] { return tooltipShown(GTK_WIDGET(native)); })) << "the button shows its tooltip";
    };
    restOnButton();

    auto alert = AlertController::make("Log out", "Do you want to log out?", AlertController::Style::Alert);
    alert->addAction(AlertAction::make("OK", AlertAction::Style::Default));
    alert->addAction(AlertAction::make("Cancel", AlertAction::Style::Cancel));
    screen->present(alert);
    GtkWidget* question = nullptr;
    ASSERT_TRUE(settle([&] { return (question = otherWindow()) && gtk_window_is_active(GTK_WINDOW(question)); }));
    EXPECT_TRUE(settle([&] { return !tooltipShown(GTK_WIDGET(native)); })) << "the tooltip went with the question";
    // Keys typed into the question, which GTK took as the cue to move the tooltip onto it.
    ASSERT_TRUE(vu::test::x11TypeKey(GTK_WINDOW(question), GDK_KEY_l, GDK_KEY_Control_L));
    ASSERT_TRUE(vu::test::x11TypeKey(GTK_WINDOW(question), GDK_KEY_e));
    ASSERT_TRUE(settleFrame());
    EXPECT_FALSE(tooltipShown(question));
    EXPECT_FALSE(tooltipShown(GTK_WIDGET(native)));

    click(findButton(question, "Cancel"));
    ASSERT_TRUE(settle([&] { return !otherWindow() && !navigation->presentedViewController(); }));
    restOnButton();
}

// The window manager's close button (or Alt+F4) of a question is its Escape: its Cancel, or a
// message's only button; a question without one shows no close button and stays until it is
// answered. The file chooser's close cancels the choice.
TEST_F(SampleScreenOnGTK, AQuestionClosedByTheWindowManagerIsCancelledOrStaysWithoutACancel)
{
    ASSERT_TRUE(settle([&] { return findButton(rootWidget(), "Add"); }));
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, AlertAction::Style>> buttons;
        std::string answerOfTheClose;
    };
    for (const auto& test : { Case { "OK and Cancel", { { "OK", AlertAction::Style::Default }, { "Cancel", AlertAction::Style::Cancel } }, "Cancel" },
             Case { "a message with OK alone", { { "OK", AlertAction::Style::Default } }, "OK" },
             Case { "a choice among two", { { "One", AlertAction::Style::Default }, { "Two", AlertAction::Style::Default } }, "" } }) {
        SCOPED_TRACE(test.name);
        std::vector<std::string> answers;
        auto alert = AlertController::make("Question", "Which?", AlertController::Style::Alert);
        for (auto& [title, style] : test.buttons)
            alert->addAction(AlertAction::make(title, style, [&answers, title](AlertAction&) { answers.push_back(title); }));
        alert->setPreferredAction(alert->actions().front());
        screen->present(alert);
        GtkWidget* question = nullptr;
        ASSERT_TRUE(settle([&] { return (question = otherWindow()) && gtk_widget_get_realized(question); }));
        EXPECT_EQ(static_cast<bool>(gtk_window_get_deletable(GTK_WINDOW(question))), !test.answerOfTheClose.empty())
            << "a close button only where it answers";
        ASSERT_TRUE(vu::test::x11CloseAsAWindowManager(GTK_WINDOW(question)));
        if (!test.answerOfTheClose.empty()) {
            ASSERT_TRUE(settle([&] { return !otherWindow() && !navigation->presentedViewController(); }));
            EXPECT_EQ(answers, std::vector<std::string> { test.answerOfTheClose });
            continue;
        }
        // Return, typed after the close, finds the question still asking.
        ASSERT_TRUE(vu::test::x11TypeKey(GTK_WINDOW(question), GDK_KEY_Return));
        ASSERT_TRUE(settle([&] { return !otherWindow(); }));
        EXPECT_EQ(answers, std::vector<std::string> { "One" }) << "answered by Return, not by the close";
    }

    struct Picker : FilePickerViewController {
        Picker()
            : FilePickerViewController(Mode::Open, { std::string(kTypeHTML) })
        {
        }
        void didPick(const std::vector<std::filesystem::path>&) override { ++picks; }
        void didCancel() override
        {
            ++cancels;
            dismiss(false);
        }
        int picks { 0 };
        int cancels { 0 };
    };
    auto picker = std::make_shared<Picker>();
    ASSERT_TRUE(navigation->present(picker));
    GtkWidget* chooser = nullptr;
    ASSERT_TRUE(settle([&] { return presenter().fileChooser() && (chooser = otherWindow()) && gtk_widget_get_realized(chooser); }));
    ASSERT_TRUE(vu::test::x11CloseAsAWindowManager(GTK_WINDOW(chooser)));
    ASSERT_TRUE(settle([&] { return !presenter().fileChooser() && !navigation->presentedViewController(); }));
    EXPECT_EQ(picker->cancels, 1);
    EXPECT_EQ(picker->picks, 0);
}

// A window whose first screen asks a question as it opens (a protected user's password at start):
// the question's window stands over the browser's window, also when it was asked before the
// browser's window was shown.
TEST_F(SampleScreenOnGTK, AnAlertAskedBeforeTheWindowIsShownStandsOverIt)
{
    auto other = std::make_shared<Window>();
    other->setFrame({ {}, { 400, 300 } });
    auto root = std::make_shared<ViewController>();
    other->setRootViewController(root);
    other->makeKeyAndVisible();
    auto alert = AlertController::make("Password", std::nullopt, AlertController::Style::Alert);
    alert->addAction(AlertAction::make("OK", AlertAction::Style::Default));
    root->present(alert);
    auto shown = GTKWindowPresenter::create(other);
    ASSERT_TRUE(shown);
    auto* browser = (*shown)->nativeWindow();
    GtkWindow* question = nullptr;
    ASSERT_TRUE(settle([&] {
        auto* windows = gtk_window_get_toplevels();
        for (guint index = 0; index < g_list_model_get_n_items(windows) && !question; ++index) {
            auto* window = GTK_WINDOW(g_list_model_get_item(windows, index));
            if (gtk_window_get_transient_for(window) == browser && gtk_widget_get_mapped(GTK_WIDGET(window)))
                question = window;
            g_object_unref(window);
        }
        return question && gtk_widget_get_mapped(GTK_WIDGET(browser));
    }));
    ASSERT_TRUE(settle([&] { return vu::test::x11StandsOver(question, browser); })) << "the question stands over the window";
    shown->reset();
    other->close();
}

// The desktop ties a window to the browser's desktop entry (its icon, its group in the task bar)
// by the window's class, which is the program's name.
TEST_F(SampleScreenOnGTK, AWindowCarriesTheProgramsNameAsItsClass)
{
    GTKApplication::setProgramName("vureduvaraz");
    auto other = std::make_shared<Window>();
    other->setFrame({ {}, { 400, 300 } });
    other->setRootViewController(std::make_shared<ViewController>());
    other->makeKeyAndVisible();
    auto shown = GTKWindowPresenter::create(other);
    ASSERT_TRUE(shown);
    ASSERT_TRUE(settle([&] { return gtk_widget_get_realized(GTK_WIDGET((*shown)->nativeWindow())); }));
    EXPECT_EQ(vu::test::x11WindowClass((*shown)->nativeWindow()), "vureduvaraz Vureduvaraz");
    shown->reset();
    other->close();
}

// The file chooser names its filters as the desktop names the kinds of file, not by the types'
// identifiers.
TEST_F(SampleScreenOnGTK, AFileChoosersFiltersAreNamedAsThePersonKnowsTheKindsOfFile)
{
    struct Picker : FilePickerViewController {
        Picker()
            : FilePickerViewController(Mode::Open, { std::string(kTypeHTML), std::string(kTypeBookmark), std::string(kTypeModuleFile) })
        {
        }
        void didPick(const std::vector<std::filesystem::path>&) override { }
        void didCancel() override { }
    };
    auto picker = std::make_shared<Picker>();
    ASSERT_TRUE(navigation->present(picker));
    GtkFileChooser* chooser = nullptr;
    ASSERT_TRUE(settle([&] { return (chooser = presenter().fileChooser()) != nullptr; }));
    std::vector<std::string> names;
    auto* filters = gtk_file_chooser_get_filters(chooser);
    for (guint index = 0; index < g_list_model_get_n_items(filters); ++index) {
        auto* filter = GTK_FILE_FILTER(g_list_model_get_item(filters, index));
        names.emplace_back(gtk_file_filter_get_name(filter) ? gtk_file_filter_get_name(filter) : "");
        g_object_unref(filter);
    }
    g_object_unref(filters);
    ASSERT_FALSE(names.empty());
    EXPECT_NE(names.front().find("HTML"), std::string::npos) << names.front();
    for (auto& name : names) {
        EXPECT_FALSE(name.empty());
        EXPECT_EQ(name.find("public."), std::string::npos) << name;
        EXPECT_EQ(name.find("org.vureduvaraz"), std::string::npos) << name;
    }
    picker->dismiss(false);
    ASSERT_TRUE(settle([&] { return presenter().fileChooser() == nullptr; }));
}

TEST_F(SampleScreenOnGTK, KeyCommandsTakeCtrlAsCommandAndOnlyUntakenKeysGoOn)
{
    ASSERT_TRUE(settle());
    EXPECT_FALSE(pressKey(GDK_KEY_n, GdkModifierType(0)));
    EXPECT_TRUE(pressKey(GDK_KEY_f, GDK_CONTROL_MASK));
    EXPECT_TRUE(screen->navigationItem().searchController()->isActive());
    EXPECT_TRUE(pressKey(GDK_KEY_N, GdkModifierType(GDK_CONTROL_MASK)));
    ASSERT_TRUE(settle([&] { return otherWindow(); }));
    ASSERT_TRUE(dynamic_cast<AlertController*>(navigation->presentedViewController()));
    click(findButton(otherWindow(), "Cancel"));
    ASSERT_TRUE(settle([&] { return !otherWindow(); }));
}

TEST(GTKKeyInput, ShiftStaysWithLettersAndLeavesTheCharactersItMakes)
{
    struct Case {
        guint keyval;
        GdkModifierType state;
        std::string input;
        KeyModifierFlags modifiers;
    };
    auto both = GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
    for (auto& [keyval, state, input, modifiers] : std::vector<Case> {
             { GDK_KEY_T, both, "t", kKeyModifierCommand | kKeyModifierShift },
             { GDK_KEY_plus, both, "+", kKeyModifierCommand },
             { GDK_KEY_equal, GDK_CONTROL_MASK, "=", kKeyModifierCommand },
             { GDK_KEY_ISO_Left_Tab, both, "\t", kKeyModifierCommand | kKeyModifierShift },
             { GDK_KEY_Tab, GDK_SUPER_MASK, "\t", kKeyModifierControl },
             { GDK_KEY_F11, GdkModifierType(0), keyInputFunctionKey(11), 0 },
         }) {
        SCOPED_TRACE(input);
        auto key = keyInput(keyval, state);
        ASSERT_TRUE(key);
        EXPECT_EQ(key->input, input);
        EXPECT_EQ(key->modifierFlags, modifiers);
    }
}

TEST_F(SampleScreenOnGTK, ARowMenuEntryChosenInGTKRunsAndItsPopoverPointsAtTheRow)
{
    ASSERT_TRUE(settle([&] { return findLabel(rootWidget(), "Banana"); }));
    // The window's presses, as its views are told of them.
    std::vector<Touch::Phase> presses;
    Window::setEventHook([&](Window&, const Event& event) {
        for (auto& touch : event.allTouches) {
            if (touch.isContactPhase())
                presses.push_back(touch.phase);
        }
    });
    auto removeHook = std::unique_ptr<void, void (*)(void*)>(&presses, [](void*) { Window::setEventHook({}); });
    longPressAt(*row("Banana"));
    GtkWidget* menu = nullptr;
    ASSERT_TRUE(settle([&] { return (menu = openMenuPopover(rootWidget())); }));
    // The menu takes the rest of the press (GTK gives it the release): the window's press ends
    // as the menu opens, so later moves of the mouse are no drag.
    ASSERT_FALSE(presses.empty());
    EXPECT_EQ(presses.front(), Touch::Phase::Began);
    EXPECT_NE(std::ranges::find(presses, Touch::Phase::Cancelled), presses.end());
    EXPECT_TRUE(activateMenuEntry(menu, { "More", "Delete" }));
    ASSERT_TRUE(settle([&] { return !findLabel(rootWidget(), "Banana"); }));
    EXPECT_EQ(screen->sections[0].names, (std::vector<std::string> { "Apple", "Cherry" }));

    auto* carrot = row("Carrot");
    ASSERT_TRUE(carrot);
    longPressAt(*carrot);
    ASSERT_TRUE(settle([&] { return (menu = openMenuPopover(rootWidget())); }));
    EXPECT_TRUE(activateMenuEntry(menu, { "Info" }));
    GtkWidget* popover = nullptr;
    ASSERT_TRUE(settle([&] {
        popover = findOfType(rootWidget(), GTK_TYPE_POPOVER);
        return popover && !GTK_IS_POPOVER_MENU(popover);
    }));
    GdkRectangle pointing;
    ASSERT_TRUE(gtk_popover_get_pointing_to(GTK_POPOVER(popover), &pointing));
    auto inWindow = carrot->convertRect(carrot->bounds(), &window());
    EXPECT_EQ(pointing.x, static_cast<int>(inWindow.minX()));
    EXPECT_EQ(pointing.width, static_cast<int>(inWindow.width()));
    EXPECT_TRUE(settle([&] { return gtk_widget_get_width(widgetFor(screen->info->view())) == 300; }));

    // Closing the popover in GTK (a click outside) is the person closing it.
    gtk_popover_popdown(GTK_POPOVER(popover));
    ASSERT_TRUE(settle([&] { return !navigation->presentedViewController(); }));
    EXPECT_EQ(screen->info->closedByUser, 1);
}

// A menu closed while one of its entries had the focus hands the focus back to what it pointed
// from, as a click there would: nothing stays focused inside the closed menu, and no other field
// of the window takes the keys the person types next.
TEST_F(SampleScreenOnGTK, AClosedMenuHandsTheFocusBackToWhatItPointedFrom)
{
    ASSERT_TRUE(settle([&] { return findLabel(rootWidget(), "Banana"); }));
    longPressAt(*row("Banana"));
    GtkWidget* found = nullptr;
    ASSERT_TRUE(settle([&] { return (found = openMenuPopover(rootWidget())); }));
    auto menu = GObjectPtr<GtkWidget>::retain(found);
    auto* anchor = gtk_widget_get_parent(menu.get());
    auto* root = gtk_widget_get_root(menu.get());
    ASSERT_TRUE(anchor && root);
    auto focusWithinMenu = [&] {
        auto* focus = gtk_root_get_focus(root);
        return focus && (focus == menu.get() || gtk_widget_is_ancestor(focus, menu.get()));
    };
    ASSERT_TRUE(settle([&] { return gtk_widget_child_focus(menu.get(), GTK_DIR_TAB_FORWARD) && focusWithinMenu(); }));
    gtk_popover_popdown(GTK_POPOVER(menu.get()));
    ASSERT_TRUE(settle([&] { return !gtk_widget_get_parent(menu.get()); }));
    auto* focus = gtk_root_get_focus(root);
    EXPECT_FALSE(focusWithinMenu());
    EXPECT_TRUE(!focus || focus == anchor) << G_OBJECT_TYPE_NAME(focus);
}

// A list as high as its rows, as the app's popover lists size themselves.
class RowsScreen : public TableViewController {
public:
    std::vector<std::string> names;
    std::optional<std::string> header;
    double width { 300 };
    int numberOfRows(TableView&, int) override { return static_cast<int>(names.size()); }
    std::optional<std::string> titleForHeader(TableView&, int) override { return header; }
    std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath indexPath) override
    {
        auto cell = std::make_shared<TableViewCell>();
        cell->textLabel().setText(names.at(indexPath.row));
        return cell;
    }
    void viewDidLayoutSubviews() override { setPreferredContentSize({ width, tableView().contentSize().height }); }
};

TEST_F(SampleScreenOnGTK, AListsSectionHeaderShowsItsTitleAboveItsRows)
{
    ASSERT_TRUE(settle());
    auto list = std::make_shared<RowsScreen>();
    list->header = "Saved groups";
    list->names = { "Standard" };
    auto stack = std::make_shared<NavigationController>(list);
    stack->setModalPresentationStyle(ModalPresentationStyle::Popover);
    ASSERT_TRUE(navigation->present(stack));
    GtkWidget* popover = nullptr;
    ASSERT_TRUE(settle([&] { return (popover = findOfType(rootWidget(), GTK_TYPE_POPOVER)); }));
    GtkWidget *header = nullptr, *row = nullptr;
    ASSERT_TRUE(settle([&] { return (header = findLabel(popover, "Saved groups")) && (row = findLabel(popover, "Standard")); }));
    EXPECT_TRUE(gtk_widget_get_mapped(header));
    graphene_rect_t headerBounds, rowBounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(header, popover, &headerBounds));
    ASSERT_TRUE(gtk_widget_compute_bounds(row, popover, &rowBounds));
    EXPECT_LT(headerBounds.origin.y + headerBounds.size.height, rowBounds.origin.y + 1) << "the title stands above the row";
    stack->dismiss(false);
}

TEST_F(SampleScreenOnGTK, APopoverGrowsWithTheRowsItsListGainsAndShowsThemAll)
{
    ASSERT_TRUE(settle());
    auto list = std::make_shared<RowsScreen>();
    list->setTitle("Groups");
    list->names = { "Standard" };
    auto stack = std::make_shared<NavigationController>(list);
    stack->setModalPresentationStyle(ModalPresentationStyle::Popover);
    ASSERT_TRUE(navigation->present(stack));
    // One pass of the presenter shows the popover whole, its bar included: nothing may come
    // later to finish it.
    presenter().flush();
    auto* popover = findOfType(rootWidget(), GTK_TYPE_POPOVER);
    ASSERT_TRUE(popover);
    EXPECT_TRUE(findLabel(popover, "Groups")) << "the bar shows the screen's title";
    ASSERT_TRUE(settle([&] { return findLabel(popover, "Standard"); }));

    list->names = { "Standard", "Work", "Home", "Travel" };
    list->tableView().reloadData();
    auto* content = widgetFor(stack->view());
    ASSERT_TRUE(content);
    double expected = list->tableView().contentSize().height + NavigationController::kBarHeight;
    ASSERT_TRUE(settle([&] { return gtk_widget_get_height(content) == static_cast<int>(expected); }))
        << "the popover is " << gtk_widget_get_height(content) << " high, its rows and bar " << expected;
    EXPECT_EQ(stack->view().frame().height(), expected);
    for (auto* name : { "Standard", "Travel" }) {
        auto* label = findLabel(popover, name);
        ASSERT_TRUE(label) << name;
        graphene_rect_t bounds;
        ASSERT_TRUE(gtk_widget_compute_bounds(label, content, &bounds));
        EXPECT_GE(bounds.origin.y, NavigationController::kBarHeight) << name << " lies below the bar";
        EXPECT_LE(bounds.origin.y + bounds.size.height, gtk_widget_get_height(content)) << name << " lies inside the popover";
        EXPECT_TRUE(gtk_widget_get_mapped(label)) << name;
    }
    stack->dismiss(false);
}

// A menu taller than the room on either side of what it belongs to (a link's menu from the
// lower half of a page): it stands whole inside the window on the side with more room, here
// above its source, which it leaves in sight, and its rows scroll.
TEST_F(SampleScreenOnGTK, APopoverTallerThanTheRoomBesideItsSourceStandsWholeInsideTheWindow)
{
    ASSERT_TRUE(settle([&] { return findLabel(rootWidget(), "Carrot"); }));
    auto bounds = window().bounds();
    auto source = std::make_shared<View>();
    source->setFrame({ { 100, bounds.height() * 0.6 }, { 40, 20 } });
    navigation->view().addSubview(source);
    auto sourceInWindow = source->convertRect(source->bounds(), &window());
    auto list = std::make_shared<RowsScreen>();
    for (int entry = 0; entry < 60; ++entry)
        list->names.push_back("Entry " + std::to_string(entry));
    list->setModalPresentationStyle(ModalPresentationStyle::Popover);
    list->popoverPresentationController()->setSourceView(source.get());
    list->popoverPresentationController()->setSourceRect(source->bounds());
    ASSERT_TRUE(screen->present(list));
    GtkWidget* popover = nullptr;
    ASSERT_TRUE(settle([&] {
        popover = findOfType(rootWidget(), GTK_TYPE_POPOVER);
        return popover && gtk_widget_get_mapped(popover) && findLabel(popover, "Entry 0");
    }));
    ASSERT_TRUE(settleFrame());
    auto shown = screenRectOf(popover);
    auto box = screenRectOf(widgetFor(list->view()));
    ASSERT_TRUE(shown && box);
    EXPECT_GE(shown->minY(), 0) << "the popover, shadow and arrow included, stands inside the window";
    EXPECT_LE(shown->maxY(), bounds.height());
    // GTK points the arrow at the source's top edge; its box ends a few pixels from the tip.
    EXPECT_LE(box->maxY(), sourceInWindow.midY()) << "its box ends above its source";
    EXPECT_LT(list->view().frame().height(), list->tableView().contentSize().height) << "its rows scroll";
    EXPECT_EQ(gtk_popover_get_position(GTK_POPOVER(popover)), GTK_POS_TOP) << "GTK is asked for the side the layout chose";
    list->dismiss(false);

    // A short one from the same source fits below it, where GTK is asked to put it.
    auto shortList = std::make_shared<RowsScreen>();
    shortList->names = { "Short" };
    shortList->setModalPresentationStyle(ModalPresentationStyle::Popover);
    shortList->popoverPresentationController()->setSourceView(source.get());
    shortList->popoverPresentationController()->setSourceRect(source->bounds());
    ASSERT_TRUE(screen->present(shortList));
    GtkWidget* shortPopover = nullptr;
    ASSERT_TRUE(settle([&] {
        auto* content = widgetFor(shortList->view());
        shortPopover = content ? gtk_widget_get_ancestor(content, GTK_TYPE_POPOVER) : nullptr;
        return shortPopover && gtk_widget_get_mapped(shortPopover);
    }));
    EXPECT_EQ(shortList->popoverPresentationController()->arrowDirection(), kPopoverArrowUp);
    EXPECT_EQ(gtk_popover_get_position(GTK_POPOVER(shortPopover)), GTK_POS_BOTTOM);
    shortList->dismiss(false);
}

// The bar of a popover list with a search field (bookmarks, downloads): the field stands in a
// row of its own under the title and the bar buttons, so the title reads whole, and the rows
// start under the field.
TEST_F(SampleScreenOnGTK, APopoversSearchFieldStandsUnderItsTitleWhichReadsWhole)
{
    ASSERT_TRUE(settle());
    auto list = std::make_shared<RowsScreen>();
    list->setTitle("Bookmarks");
    list->names = { "Favorites", "Reference" };
    list->width = 400;
    auto stack = std::make_shared<NavigationController>(list);
    list->loadViewIfNeeded();
    auto& item = list->navigationItem();
    item.setSearchController(std::make_shared<SearchController>());
    item.setPreferredSearchBarPlacement(NavigationItem::SearchBarPlacement::Stacked);
    auto button = [](const char* title) { return BarButtonItem::make(title, nullptr, BarButtonItem::Style::Plain, "", {}); };
    item.setLeftBarButtonItems({ button("Close"), button("Sort") });
    item.setRightBarButtonItems({ button("Edit"), button("+") });
    stack->setModalPresentationStyle(ModalPresentationStyle::Popover);
    ASSERT_TRUE(navigation->present(stack));
    GtkWidget *popover = nullptr, *title = nullptr, *row = nullptr;
    ASSERT_TRUE(settle([&] { return (popover = findOfType(rootWidget(), GTK_TYPE_POPOVER)) && (title = findLabel(popover, "Bookmarks"))
                                 && (row = findLabel(popover, "Favorites")); }));
    ASSERT_TRUE(settleFrame());
    auto* field = findOfType(popover, GTK_TYPE_SEARCH_ENTRY);
    ASSERT_TRUE(field);
    auto* content = widgetFor(stack->view());
    graphene_rect_t titleBounds, fieldBounds, rowBounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(title, content, &titleBounds));
    ASSERT_TRUE(gtk_widget_compute_bounds(field, content, &fieldBounds));
    ASSERT_TRUE(gtk_widget_compute_bounds(row, content, &rowBounds));
    EXPECT_FALSE(pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(title)))) << "the title is " << titleBounds.size.width << " wide";
    EXPECT_GE(fieldBounds.origin.y, titleBounds.origin.y + titleBounds.size.height) << "the field stands under the title";
    EXPECT_GT(fieldBounds.size.width, gtk_widget_get_width(content) * 0.8) << "the field takes the width of the bar";
    EXPECT_GE(rowBounds.origin.y, fieldBounds.origin.y + fieldBounds.size.height) << "the rows start under the field";
    EXPECT_EQ(stack->preferredContentSize().height,
        list->tableView().contentSize().height + NavigationController::kBarHeight + NavigationController::kStackedSearchBarHeight);
    stack->dismiss(false);
}

// A menu's options in its bar (the sort order of a sort menu) show as segments there, and a
// click on one chooses it.
TEST_F(SampleScreenOnGTK, ASegmentedControlInABarShowsItsSegmentsThatAClickChooses)
{
    ASSERT_TRUE(settle());
    auto list = std::make_shared<RowsScreen>();
    list->names = { "By title", "By date" };
    auto order = std::make_shared<SegmentedControl>(std::vector<std::string> { "Ascending", "Descending" });
    order->setSelectedSegmentIndex(1);
    int changes = 0;
    order->addAction(kControlEventValueChanged, [&](Control&) { ++changes; });
    auto item = BarButtonItem::make(std::nullopt, nullptr, BarButtonItem::Style::Plain, "optionAction:", {});
    item->setCustomView(order);
    list->navigationItem().setRightBarButtonItem(item);
    auto stack = std::make_shared<NavigationController>(list);
    stack->setModalPresentationStyle(ModalPresentationStyle::Popover);
    ASSERT_TRUE(navigation->present(stack));
    GtkWidget *popover = nullptr, *ascending = nullptr, *descending = nullptr;
    ASSERT_TRUE(settle([&] { return (popover = findOfType(rootWidget(), GTK_TYPE_POPOVER)) && (ascending = findButton(popover, "Ascending"))
                                 && (descending = findButton(popover, "Descending")); }));
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(descending)));
    EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ascending)));
    click(ascending);
    ASSERT_TRUE(settle([&] { return order->selectedSegmentIndex() == 0; }));
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(settle([&] { return (ascending = findButton(popover, "Ascending")) && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ascending)); }));
    EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(findButton(popover, "Descending")))) << "one segment is chosen at a time";
    stack->dismiss(false);
}

// A popover of a bar button points at that button, not at the window's top middle.
// A bar button's symbol stands as GTK's own symbols do in a bar: at its size in points, not
// stretched to the button's height, and in the colour of the bar's text, not in black.
TEST_F(SampleScreenOnGTK, ABarButtonsSymbolIsDrawnAtItsSizeInTheColourOfTheBarsText)
{
    auto trash = BarButtonItem::make(std::nullopt, Image::systemImage("trash"), BarButtonItem::Style::Plain, "deleteAction:", {});
    trash->setAccessibilityLabel("Delete");
    screen->navigationItem().setLeftBarButtonItem(trash);
    screen->navigationItem().setRightBarButtonItem(BarButtonItem::make("Edit", nullptr, BarButtonItem::Style::Plain, "editAction:", {}));
    GtkWidget *symbolButton = nullptr, *textButton = nullptr;
    ASSERT_TRUE(settle([&] { return (symbolButton = findButton(rootWidget(), "Delete")) && (textButton = findButton(rootWidget(), "Edit")); }));
    ASSERT_TRUE(settleFrame());
    auto shown = picture(rootWidget());
    ASSERT_GT(shown.width, 0);
    struct Ink {
        int top { std::numeric_limits<int>::max() };
        int bottom { -1 };
        int darkest { 3 * 255 };
    };
    // The rows the button's content darkens, and the darkest of its pixels (as the sum of its
    // channels), on the bar's light background.
    auto inkOf = [&](GtkWidget* button) {
        Ink ink;
        graphene_rect_t bounds;
        EXPECT_TRUE(gtk_widget_compute_bounds(button, rootWidget(), &bounds));
        for (int y = std::max(0, static_cast<int>(bounds.origin.y)); y < std::min(shown.height, static_cast<int>(bounds.origin.y + bounds.size.height)); ++y) {
            for (int x = std::max(0, static_cast<int>(bounds.origin.x)); x < std::min(shown.width, static_cast<int>(bounds.origin.x + bounds.size.width)); ++x) {
                auto colour = shown.at(x, y);
                int sum = colour.red + colour.green + colour.blue;
                if (sum < 450) {
                    ink.top = std::min(ink.top, y);
                    ink.bottom = std::max(ink.bottom, y);
                }
                ink.darkest = std::min(ink.darkest, sum);
            }
        }
        return ink;
    };
    auto symbol = inkOf(symbolButton);
    auto text = inkOf(textButton);
    ASSERT_GE(symbol.bottom, symbol.top) << "the symbol is drawn";
    EXPECT_LE(symbol.bottom - symbol.top + 1, 20) << "no taller than its 20 points";
    EXPECT_GE(symbol.bottom - symbol.top + 1, 14);
    EXPECT_NEAR(symbol.darkest, text.darkest, 24) << "in the colour of the bar's text";
}

// A popover of a bar button points at its button, also when it opens while nothing in the
// window has the focus (the field that had it went with its screen): GTK asks, as a popover
// opens, whether the focus lies within it, which it cannot ask of no focus (a critical, which
// fails the test).
TEST_F(SampleScreenOnGTK, APopoverOfABarButtonPointsAtItsButtonAlsoWhenNothingHasTheFocus)
{
    ASSERT_TRUE(settle([&] { return findButton(rootWidget(), "Add"); }));
    for (bool focusGone : { false, true }) {
        SCOPED_TRACE(focusGone ? "nothing has the focus" : "as it is");
        if (focusGone)
            gtk_root_set_focus(GTK_ROOT(presenter().nativeWindow()), nullptr);
        auto list = std::make_shared<RowsScreen>();
        list->names = { "Standard" };
        list->setModalPresentationStyle(ModalPresentationStyle::Popover);
        list->popoverPresentationController()->setBarButtonItem(screen->navigationItem().rightBarButtonItems().front());
        ASSERT_TRUE(navigation->present(list));
        GtkWidget* popover = nullptr;
        ASSERT_TRUE(settle([&] { return (popover = findOfType(rootWidget(), GTK_TYPE_POPOVER)) && gtk_widget_get_mapped(popover); }));
        EXPECT_TRUE(findLabel(popover, "Standard"));
        GdkRectangle pointing;
        ASSERT_TRUE(gtk_popover_get_pointing_to(GTK_POPOVER(popover), &pointing));
        graphene_rect_t button;
        ASSERT_TRUE(gtk_widget_compute_bounds(findButton(rootWidget(), "Add"), rootWidget(), &button));
        EXPECT_EQ(pointing.x, static_cast<int>(button.origin.x));
        EXPECT_EQ(pointing.y, static_cast<int>(button.origin.y));
        EXPECT_EQ(pointing.width, static_cast<int>(button.size.width));
        list->dismiss(false);
        ASSERT_TRUE(settle([&] { return !findOfType(rootWidget(), GTK_TYPE_POPOVER); }));
    }
}

// A popover opened from a button of another popover points at that button where the first
// popover shows it, not at the same place in the window.
TEST_F(SampleScreenOnGTK, APopoverOfAButtonInAPopoverPointsAtThatButton)
{
    ASSERT_TRUE(settle([&] { return findButton(rootWidget(), "Add"); }));
    auto inner = std::make_shared<ProduceScreen>();
    auto first = std::make_shared<NavigationController>(inner);
    first->setModalPresentationStyle(ModalPresentationStyle::Popover);
    first->popoverPresentationController()->setBarButtonItem(screen->navigationItem().rightBarButtonItems().front());
    ASSERT_TRUE(navigation->present(first));
    GtkWidget* outer = nullptr;
    GtkWidget* button = nullptr;
    ASSERT_TRUE(settle([&] {
        outer = findOfType(rootWidget(), GTK_TYPE_POPOVER);
        button = outer ? findButton(outer, "Add") : nullptr;
        return button && gtk_widget_get_mapped(button);
    }));
    ASSERT_TRUE(settleFrame());
    auto list = std::make_shared<RowsScreen>();
    list->names = { "Standard" };
    list->setModalPresentationStyle(ModalPresentationStyle::Popover);
    list->popoverPresentationController()->setBarButtonItem(inner->navigationItem().rightBarButtonItems().front());
    ASSERT_TRUE(first->present(list));
    GtkWidget* nested = nullptr;
    ASSERT_TRUE(settle([&] {
        for (auto* child = gtk_widget_get_first_child(rootWidget()); child; child = gtk_widget_get_next_sibling(child)) {
            if (GTK_IS_POPOVER(child) && child != outer)
                nested = child;
        }
        return nested != nullptr;
    }));
    GdkRectangle pointing;
    ASSERT_TRUE(gtk_popover_get_pointing_to(GTK_POPOVER(nested), &pointing));
    auto shown = screenRectOf(button);
    ASSERT_TRUE(shown);
    EXPECT_NEAR(pointing.x, shown->minX(), 1);
    EXPECT_NEAR(pointing.y, shown->minY(), 1);
    EXPECT_NEAR(pointing.width, shown->width(), 1);
    list->dismiss(false);
    first->dismiss(false);
}

// A popover opened by a click on a button of another popover (as a list's sort button opens its
// menu), then both closed in each order a person can: Escape, which GTK's popover takes itself
// before the screen is dismissed, the screen dismissed with the pointer still over the outer
// popover, a click on the inner popover's button again, or a click outside the outer popover
// (once the inner one, which held the pointer, has gone). Every order leaves the window running,
// drawing and without either popover.
TEST_F(SampleScreenOnGTK, NestedPopoversClosedInAnyOrderLeaveTheWindowRunning)
{
    enum class Close { Escape, Dismissal, ButtonClickedAgain, ClickOutside };
    struct Case {
        const char* name;
        Close inner;
        Close outer;
    };
    const Case cases[] = {
        { "Escape on the inner popover, then on the outer one", Close::Escape, Close::Escape },
        { "Escape on the inner popover, then the outer screen dismissed", Close::Escape, Close::Dismissal },
        { "the outer screen dismissed while the inner one shows", Close::Dismissal, Close::Dismissal },
        { "Escape on the inner popover, then a click outside the outer one", Close::Escape, Close::ClickOutside },
        { "a click on the inner popover's button again, then a click outside the outer one", Close::ButtonClickedAgain,
            Close::ClickOutside },
    };
    ASSERT_TRUE(settle([&] { return findButton(rootWidget(), "Add"); }));
    auto* native = presenter().nativeWindow();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto inner = std::make_shared<ProduceScreen>();
        auto first = std::make_shared<NavigationController>(inner);
        first->setModalPresentationStyle(ModalPresentationStyle::Popover);
        first->popoverPresentationController()->setBarButtonItem(screen->navigationItem().rightBarButtonItems().front());
        // The inner screen's bar button becomes a sort button: a symbol with a tooltip, opening
        // the inner popover.
        inner->view();
        auto list = std::make_shared<RowsScreen>();
        list->names = { "Standard" };
        list->setModalPresentationStyle(ModalPresentationStyle::Popover);
        auto opener = inner->navigationItem().rightBarButtonItems().front();
        opener->setTitle(std::nullopt);
        opener->setImage(Image::systemImage("gear"));
        opener->setAccessibilityLabel("Sort");
        list->popoverPresentationController()->setBarButtonItem(opener);
        std::weak_ptr<NavigationController> weakFirst = first;
        opener->setAction("sortAction:", [weakFirst, list](BarButtonItem&) {
            if (auto presenting = weakFirst.lock())
                presenting->present(list);
        });
        ASSERT_TRUE(navigation->present(first));
        GtkWidget* outer = nullptr;
        GtkWidget* button = nullptr;
        ASSERT_TRUE(settle([&] {
            outer = findOfType(rootWidget(), GTK_TYPE_POPOVER);
            button = outer ? findButton(outer, "Sort") : nullptr;
            return button && gtk_widget_get_mapped(button);
        }));
        ASSERT_TRUE(settleFrame());
        auto place = screenRectOf(button);
        ASSERT_TRUE(place);
        ASSERT_TRUE(vu::test::x11MovePointer(native, place->midX(), place->midY())) << "the window is shown on an X server";
        settle();
        vu::test::x11PressButton(native, GDK_BUTTON_PRIMARY);
        vu::test::x11ReleaseButton(native, GDK_BUTTON_PRIMARY);
        ASSERT_TRUE(settle([&] { return first->presentedViewController() == list.get(); })) << "the click opened the inner popover";
        ASSERT_TRUE(settleFrame());
        if (test.inner == Close::Escape) {
            ASSERT_TRUE(vu::test::x11TypeKey(native, GDK_KEY_Escape));
            ASSERT_TRUE(settle([&] { return !first->presentedViewController(); })) << "the inner screen went with its popover";
            ASSERT_TRUE(settleFrame());
            auto tooltipShown = [&] {
                for (auto* child = gtk_widget_get_first_child(outer); child; child = gtk_widget_get_next_sibling(child)) {
                    if (g_str_equal(gtk_widget_get_css_name(child), "tooltip") && gtk_widget_get_mapped(child))
                        return true;
                }
                return false;
            };
            // The pointer rests on the sort button, which shows its tooltip over the outer
            // popover (with it, the closing outer popover took the window down). GTK shows a
            // tooltip from the surface that last had the pointer's motion, and in a slow run
            // that can be the inner popover, gone by the time GTK looks: the look ends without
            // one, and GTK looks again only when the pointer moves (asked to look, it looks only
            // where the pointer is over a widget's window's own surface, never a popover's). So,
            // as a person would, the pointer leaves the button for a blank place of the outer
            // popover below it and comes back once the inner popover has gone: the button
            // showing the pointer over it again is GTK's motion in the outer popover, from
            // which its next look starts.
            // A look that asks the button (its query) and still shows nothing, as after the
            // tooltip shown in an earlier case went with its popover, starts another round.
            auto pointerOver = [&] { return (gtk_widget_get_state_flags(button) & GTK_STATE_FLAG_PRELIGHT) != 0; };
            int looks = 0;
            platform::SignalConnections looking;
            gboolean (*countLook)(GtkWidget*, int, int, gboolean, GtkTooltip*, int*)
                = [](GtkWidget*, int, int, gboolean, GtkTooltip*, int* count) -> gboolean {
                ++*count;
                return FALSE;
            };
            looking.connect(button, "query-tooltip", G_CALLBACK(countLook), &looks);
            auto outerPlace = screenRectOf(outer);
            ASSERT_TRUE(outerPlace);
            Point below { place->midX(), place->maxY() + 6 };
            ASSERT_TRUE(outerPlace->contains(below));
            bool shown = false;
            for (int round = 0; round < 3 && !shown; ++round) {
                ASSERT_TRUE(vu::test::x11MovePointer(native, below.x, below.y));
                ASSERT_TRUE(settle([&] { return !pointerOver(); })) << "the pointer left the sort button";
                ASSERT_TRUE(vu::test::x11MovePointer(native, place->midX(), place->midY()));
                ASSERT_TRUE(settle(pointerOver)) << "the pointer is over the sort button";
                // The crossing's own look is over; the next one is GTK's look after its delay.
                int crossed = looks;
                ASSERT_TRUE(settle([&] { return tooltipShown() || looks > crossed; })) << "GTK looked at the sort button";
                ASSERT_TRUE(settleFrame());
                shown = tooltipShown();
            }
            ASSERT_TRUE(shown) << "the sort button shows its tooltip";
        } else if (test.inner == Close::ButtonClickedAgain) {
            mouseClick(button, gtk_widget_get_width(button) / 2.0, gtk_widget_get_height(button) / 2.0);
            ASSERT_TRUE(settle([&] { return !first->presentedViewController(); }))
                << "the click closed the inner popover";
            ASSERT_TRUE(settleFrame());
        }
        if (test.outer == Close::Escape)
            ASSERT_TRUE(vu::test::x11TypeKey(native, GDK_KEY_Escape));
        else if (test.outer == Close::ClickOutside) {
            // A blank corner of the window's screen, away from the popover and from any button.
            auto outerPlace = screenRectOf(outer);
            ASSERT_TRUE(outerPlace);
            Point corner { 12, gtk_widget_get_height(rootWidget()) - 12.0 };
            ASSERT_FALSE(outerPlace->contains(corner));
            mouseClick(rootWidget(), corner.x, corner.y);
        } else
            navigation->dismiss(false);
        ASSERT_TRUE(settle([&] { return !navigation->presentedViewController(); })) << "the outer screen went with its popover";
        // The window lays itself out again, as any later change makes it do.
        gtk_widget_queue_allocate(rootWidget());
        ASSERT_TRUE(settleFrame());
        ASSERT_TRUE(settle([&] { return !findOfType(rootWidget(), GTK_TYPE_POPOVER); })) << "no popover is left in the window";
        ASSERT_TRUE(settleFrame()) << "the window still draws";
    }
}

// A popover screen is let go once it has left the window, also with the window's focus in it (a
// person tabbed to its button): when its screen is dismissed, and when the window ends while the
// pointer rests on it. One kept alive without its surface is met by GTK's look for a tooltip under
// the pointer, which holds the popover weakly and asks a popover it finds alive for its surface
// (a critical, after the window went).
TEST_F(SampleScreenOnGTK, APopoverScreenIsLetGoOnceItLeavesItsWindow)
{
    ASSERT_TRUE(settle([&] { return findButton(rootWidget(), "Add"); }));
    auto* native = presenter().nativeWindow();
    for (bool windowEnds : { false, true }) {
        SCOPED_TRACE(windowEnds ? "the window ends" : "the screen is dismissed");
        auto inner = std::make_shared<ProduceScreen>();
        auto popoverScreen = std::make_shared<NavigationController>(inner);
        popoverScreen->setModalPresentationStyle(ModalPresentationStyle::Popover);
        popoverScreen->popoverPresentationController()->setBarButtonItem(screen->navigationItem().rightBarButtonItems().front());
        ASSERT_TRUE(navigation->present(popoverScreen));
        GtkWidget* popover = nullptr;
        GtkWidget* button = nullptr;
        ASSERT_TRUE(settle([&] {
            popover = findOfType(rootWidget(), GTK_TYPE_POPOVER);
            button = popover ? findButton(popover, "Add") : nullptr;
            return button && gtk_widget_get_mapped(button) && gtk_widget_get_width(popover) > 0;
        }));
        ASSERT_TRUE(gtk_widget_grab_focus(button));
        if (windowEnds) {
            ASSERT_TRUE(vu::test::x11MovePointerIn(GTK_NATIVE(popover), gtk_widget_get_width(popover) / 2.0, gtk_widget_get_height(popover) / 2.0))
                << "the window is shown on an X server";
            ASSERT_TRUE(settle([&] { return gtk_widget_get_state_flags(popover) & GTK_STATE_FLAG_PRELIGHT; }))
                << "the pointer is over the popover";
        } else {
            // Away from the popover: a closed popover waits in the window while the pointer is
            // counted over it.
            ASSERT_TRUE(vu::test::x11MovePointer(native, 12, gtk_widget_get_height(rootWidget()) - 12.0));
            ASSERT_TRUE(settle([&] { return !(gtk_widget_get_state_flags(popover) & GTK_STATE_FLAG_PRELIGHT); }));
        }
        g_object_add_weak_pointer(G_OBJECT(popover), reinterpret_cast<gpointer*>(&popover));

        if (windowEnds) {
            endPresenter();
            EXPECT_FALSE(popover) << "the popover outlived its window";
        } else {
            navigation->dismiss(false);
            EXPECT_TRUE(settle([&] { return !popover; })) << "the popover was never let go";
        }
        if (popover)
            g_object_remove_weak_pointer(G_OBJECT(popover), reinterpret_cast<gpointer*>(&popover));
    }
}

TEST_F(SampleScreenOnGTK, AResizeOfTheGTKWindowLaysTheScreenOutAgain)
{
    ASSERT_TRUE(settle());
    gtk_window_set_default_size(presenter().nativeWindow(), 700, 500);
    ASSERT_TRUE(settle([&] { return window().bounds().size == Size { 700, 500 }; }));
    EXPECT_EQ(screen->view().frame().size, (Size { 700, 500 - navigation->navigationBarHeight() })) << "the screen under its bar";
    auto* table = widgetFor(screen->tableView());
    ASSERT_TRUE(settle([&] { return gtk_widget_get_width(table) == 700; }));
}

TEST_F(SampleScreenOnGTK, TheRenderedWindowShowsALabelWhereItStands)
{
    ASSERT_TRUE(settle([&] { return findLabel(rootWidget(), "Apple"); }));
    auto* native = rootWidget();
    auto shown = picture(native);
    ASSERT_GT(shown.width, 0);

    // Where the label "Apple" stands, some pixels are dark (text); the table's edge is blank.
    auto& label = row("Apple")->textLabel();
    auto frame = label.convertRect(label.bounds(), &window());
    // The label's widget is where the model says, so its pixels are found there.
    auto place = rectIn(label, native);
    ASSERT_TRUE(place);
    EXPECT_GT(shown.darkPixels({ place->origin, { std::min(frame.width(), 60.0), frame.height() } }), 10);
}

// A sheet whose screen leaves its background to the system stands on the window's background,
// not on the dimmed screen under it; a screen shown over the whole window keeps it visible.
TEST_F(SampleScreenOnGTK, ASheetWithoutABackgroundHidesTheScreenUnderIt)
{
    screen->tableView().setBackgroundColor(Color(1, 0, 0));
    auto sheet = std::make_shared<ViewController>();
    sheet->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    sheet->setPreferredContentSize({ 400, 300 });
    navigation->present(sheet, false);
    ASSERT_TRUE(settle([&] { return widgetFor(sheet->view()) && sheet->view().frame().width() == 400; }));
    ASSERT_TRUE(settleFrame());
    auto middle = sheet->view().frame();
    auto shown = GTKPresenterTest::screen();
    EXPECT_EQ(shown.at(int(middle.midX()), int(middle.midY())), (vu::test::Picture::Colour { 255, 255, 255, 255 }));
    auto beside = shown.at(int(middle.minX()) - 20, int(middle.midY()));
    EXPECT_GT(beside.red, beside.green + 50) << "the dimmed screen still shows around the sheet";

    sheet->dismiss(false);
    auto overlay = std::make_shared<ViewController>();
    overlay->setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
    navigation->present(overlay, false);
    ASSERT_TRUE(settle([&] { return widgetFor(overlay->view()) && !sheet->presentingViewController(); }));
    ASSERT_TRUE(settleFrame());
    auto through = GTKPresenterTest::screen().at(int(middle.midX()), int(middle.midY()));
    EXPECT_GT(through.red, through.green + 50) << "an overlay shows what it is shown over";
}

} // namespace
