// The bookmarks list as a person uses it in GTK: edit mode entered and left with the bar
// button, rows selected one by one, a row's menu on a secondary click.
#if VU_HAS_GTK_PRESENTER

#include "models/bookmarks/BookmarksTestSupport.h"

#include "foundation/locale/LocaleManager.h"
#include "foundation/url/WebURL.h"
#include "models/bookmarks/Bookmarks.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/gtk/GTKPresenterTest.h"
#include "support/ui/CutTexts.h"
#include "screens/bookmarks/BookmarksEditViewController.h"
#include "screens/bookmarks/BookmarksViewController.h"
#include "screens/settings/HistoryViewController.h"
#include "screens/settings/SettingsScreens.h"
#include "models/bookmarks/History.h"
#include "ui/controls/LabelTextFieldCell.h"
#include "platform/ui/TextField.h"
#include "ui/tables/ViewControllerPresentation.h"

namespace vu::test {
namespace {

// Starts each test with a three-row list already mapped in a popover and a frame settled, so a
// test can look widgets up straight away. Tests that show another screen first dismiss this
// popover and wait until no GtkPopover is found.
class BookmarksOnGTK : public GTKPresenterTest {
protected:
    void SetUp() override
    {
        GTKPresenterTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so this one has to stop by
        // itself before it touches shared state or presents anything.
        if (IsSkipped())
            return;
        // Storage, keychain folder and locale are replaced before the User and the screen are
        // built, so what those read or write while being built belongs to this test and its
        // temporary folder.
        platform::AppContainer::setRoot(m_root.path());
        StorageManager::resetShared({ .documents = m_root / "Documents", .caches = m_root / "Caches" });
        platform::Keychain::setStandardFolder(m_root / "Keychain");
        // English is the sole language given because the tests find buttons by literal titles such
        // as "Edit", "Done" and "Delete".
        LocaleManager::resetShared(
            std::make_unique<LocaleManager>(platform::Bundle::main(), std::vector<std::string> { "en" }));
        UserManager::resetShared();
        m_user = std::make_unique<User>("ann", true, UserType::custom, "Ann");
        // One root folder with id "0" and three children, so the rows are 0 Daily Paper, 1 Search
        // and 2 Weather. The index paths expected below count on this order.
        m_user->bookmarks().setItems({ platform::Value(folder("0", "Bookmarks",
            { bookmark("b1", "Daily Paper", "https://paper.example/"), bookmark("b2", "Search", "https://search.example/"),
                bookmark("b3", "Weather", "https://weather.example/") })) });
        m_screen = std::make_shared<BookmarksViewController>(*m_user, BookmarksViewController::Options {}, nullptr,
            [this](const WebURL& url) { m_opened.push_back(url.url().absoluteString()); });
        // As the commands show them: a popover over the window's screen.
        m_presenter = std::make_shared<platform::ViewController>();
        // A fatal failure in SetUp makes the test framework leave out the test body but still run
        // TearDown, so no test runs against a list that was never shown.
        ASSERT_TRUE(show(m_presenter));
        presentAsPopover(*m_screen, m_presenter->view().sharedView(), *m_presenter);
        // The popover is looked up anew on each try because it may not exist at first. A mapped
        // label shows that the rows are on screen; the settled frame after it comes before sizes
        // are read, since clicks are aimed with the widgets' widths and heights.
        ASSERT_TRUE(settle([&] {
            auto* popover = findOfType(rootWidget(), GTK_TYPE_POPOVER);
            auto* row = popover ? findLabel(popover, "Weather") : nullptr;
            return row && gtk_widget_get_mapped(row);
        }));
        ASSERT_TRUE(settleFrame());
    }
    void TearDown() override
    {
        // The base goes first, then the screen, then the user: the screen was built on a reference
        // to *m_user, so the user has to outlive it. This also runs after a skipped SetUp, where
        // resetting the empty pointers does nothing.
        GTKPresenterTest::TearDown();
        m_screen.reset();
        m_presenter.reset();
        m_user.reset();
        UserManager::resetShared();
        LocaleManager::resetShared(nullptr);
        platform::AppContainer::setRoot({});
    }

    // A person's click in the middle of the widget, with the X pointer.
    void press(GtkWidget* widget, guint button = GDK_BUTTON_PRIMARY)
    {
        // The lookups' results are passed in unchecked, and a null one is reported here. The
        // assertion returns from this helper alone, so the calling test goes on with the failure
        // recorded.
        ASSERT_TRUE(widget);
        // Coordinates are relative to the widget, and dividing by 2.0 keeps the fraction: a widget
        // 25 wide and 20 high is clicked at (12.5, 10).
        mouseClick(widget, gtk_widget_get_width(widget) / 2.0, gtk_widget_get_height(widget) / 2.0, button);
    }

    // Declared first and so destroyed last, after the user and the screens whose files live in it.
    TemporaryFolder m_root;
    std::unique_ptr<User> m_user;
    std::shared_ptr<platform::ViewController> m_presenter;
    std::shared_ptr<BookmarksViewController> m_screen;
    std::vector<std::string> m_opened;
};

TEST_F(BookmarksOnGTK, EditModeGivesEachRowACircleThatSelectsItAndDoneLeavesIt)
{
    auto* popover = findOfType(rootWidget(), GTK_TYPE_POPOVER);
    press(findButton(popover, "Edit"));
    // Both the controller's state and the button's title are awaited, as either could change
    // before the other.
    ASSERT_TRUE(settle([&] { return m_screen->isEditing() && findButton(popover, "Done"); }));
    ASSERT_TRUE(settleFrame());
    auto rows = m_screen->tableView().visibleCells();
    ASSERT_EQ(rows.size(), 3u);
    std::vector<GtkWidget*> circles;
    for (auto* row : rows) {
        // The circle is found by its tag in the row's content view. The same lookup has to find
        // nothing once edit mode is left, which the end of this test checks.
        auto* button = row->contentView().viewWithTag(1000);
        ASSERT_TRUE(button) << "a circle on every row";
        auto* circle = widgetFor(*button);
        ASSERT_TRUE(circle && gtk_widget_get_mapped(circle));
        graphene_rect_t inRow;
        // The bounds come out in the row's own coordinates, so a top of at least 0 and a bottom
        // within the row's height mean the circle is not cut. A circle 24 high at y 10 ends at 34
        // and fits a row of 44.
        ASSERT_TRUE(gtk_widget_compute_bounds(circle, widgetFor(*row), &inRow));
        EXPECT_GE(inRow.size.width, 20) << "drawn at its size";
        EXPECT_EQ(inRow.size.width, inRow.size.height);
        EXPECT_GE(inRow.origin.y, 0);
        EXPECT_LE(inRow.origin.y + inRow.size.height, gtk_widget_get_height(widgetFor(*row)));
        circles.push_back(circle);
    }
    // No selection may come as an empty optional; reading it as an empty list lets the waits below
    // compare sizes without a special case.
    auto selected = [&] { return m_screen->selectedIndexPaths().value_or(std::vector<platform::IndexPath> {}); };
    // One by one, and a second click takes a row out again.
    press(circles[1]);
    ASSERT_TRUE(settle([&] { return selected().size() == 1; }));
    EXPECT_EQ(selected(), (std::vector<platform::IndexPath> { { .section = 0, .row = 1 } }));
    press(circles[2]);
    ASSERT_TRUE(settle([&] { return selected().size() == 2; }));
    press(circles[1]);
    ASSERT_TRUE(settle([&] { return selected().size() == 1; }));
    // The selection went from {1} to {1, 2} to {2}. Its size alone would also be 1 if the wrong
    // row had been taken out, so the remaining path is compared too.
    EXPECT_EQ(selected(), (std::vector<platform::IndexPath> { { .section = 0, .row = 2 } }));

    press(findButton(popover, "Done"));
    ASSERT_TRUE(settle([&] { return !m_screen->isEditing() && findButton(popover, "Edit"); })) << "Done leaves edit mode";
    for (auto* row : m_screen->tableView().visibleCells())
        EXPECT_FALSE(row->contentView().viewWithTag(1000)) << "the circles go with it";
}

// The history in the bookmarks comes back at the day the person left it on. That day's "delete"
// question stands whole: no popover stands over it while it is asked (an X11 window manager keeps
// popups over every window it manages). Its OK takes the day's row from the history at once.
TEST_F(BookmarksOnGTK, TheDaysQuestionShowsWholeAndItsOKTakesTheDaysRowAtOnce)
{
    installSettingsScreens();
    m_presenter->dismiss(false);
    // The fixture's popover has to be gone before the next is presented, or the lookups below
    // could find the old list instead of the new one.
    ASSERT_TRUE(settle([&] { return !findOfType(rootWidget(), GTK_TYPE_POPOVER); }));
    m_user->settings().setValue(platform::Value(true), "addHistoryToBookmarks");
    auto& history = m_user->history();
    // A single visit makes a single day, whose title is taken from the history itself rather than
    // written out, as it depends on the day the test runs.
    history.addVisit(platform::URL::create("https://paper.example/"), "Daily Paper");
    auto days = history.days();
    ASSERT_EQ(days.size(), 1u);
    auto dayTitle = days.front().first;
    history.setDefaultDay(0);
    // The default day and the "_h" path entry are both stored before the screen is presented,
    // because the screen opens at the remembered path. Together they lead past the list of days to
    // the day itself.
    m_user->bookmarks().pushNavigationEntry("_h", std::nullopt, false);
    auto screen = std::make_shared<BookmarksViewController>(*m_user, BookmarksViewController::Options {}, nullptr, [](const WebURL&) { });
    presentAsPopover(*screen, m_presenter->view().sharedView(), *m_presenter);
    GtkWidget* popover = nullptr;
    ASSERT_TRUE(settle([&] {
        popover = findOfType(rootWidget(), GTK_TYPE_POPOVER);
        auto* trash = popover ? findButton(popover, "Delete") : nullptr;
        auto* title = popover ? findLabel(popover, dayTitle) : nullptr;
        return trash && title && gtk_widget_get_mapped(trash) && gtk_widget_get_mapped(title);
    })) << "the history opens at its day";
    ASSERT_TRUE(settleFrame());
    press(findButton(popover, "Delete"));
    GtkWidget* alert = nullptr;
    // The alert is a window of its own, so it is looked for outside the main window. The
    // assignment inside the condition keeps the pointer for the clicks that follow.
    ASSERT_TRUE(settle([&] { return (alert = otherWindow()) && gtk_widget_get_mapped(alert); }));
    ASSERT_TRUE(settleFrame());
    // The popover is expected to be unmapped, not destroyed, while the question is open, so the
    // pointer found earlier is still the one asked.
    EXPECT_FALSE(gtk_widget_get_mapped(popover)) << "the popover steps aside while its question is asked";
    auto* ok = findButton(alert, "OK");
    ASSERT_TRUE(ok);
    press(ok);
    ASSERT_TRUE(settle([&] { return !otherWindow(); })) << "the question is answered";
    EXPECT_TRUE(history.days().empty());
    // The popover is looked up again instead of trusting the earlier pointer. The title "History"
    // tells the list of days from the day's own screen, which was on top before OK.
    ASSERT_TRUE(settle([&] {
        popover = findOfType(rootWidget(), GTK_TYPE_POPOVER);
        auto* title = popover ? findLabel(popover, "History") : nullptr;
        return popover && gtk_widget_get_mapped(popover) && title && gtk_widget_get_mapped(title);
    })) << "the popover comes back, at the history's days";
    ASSERT_TRUE(settleFrame());
    // The label may be gone altogether or still exist unmapped; either counts as removed.
    auto* dayRow = findLabel(popover, dayTitle);
    EXPECT_FALSE(dayRow && gtk_widget_get_mapped(dayRow)) << "the day's row went with OK";
    // Autohide is what closes a GTK popover on a click outside it, so it has to be on once the
    // question is over.
    EXPECT_TRUE(gtk_popover_get_autohide(GTK_POPOVER(popover)));
}

// The history's Edit is a mode a person sees: the button says Done, every day shows its delete
// mark, a click on one deletes that day, and Done leaves the list as it was, its days opening again.
TEST_F(BookmarksOnGTK, HistorysEditShowsDoneAndADeleteMarkOnEveryDay)
{
    installSettingsScreens();
    m_presenter->dismiss(false);
    ASSERT_TRUE(settle([&] { return !findOfType(rootWidget(), GTK_TYPE_POPOVER); }));
    m_user->settings().setValue(platform::Value(true), "addHistoryToBookmarks");
    auto& history = m_user->history();
    auto now = platform::Date::now().timeIntervalSinceReferenceDate();
    // Three times 86400 seconds puts this visit three days back, on another calendar day than the
    // one added next, so the history has two days whatever the time of the run.
    history.addVisit(platform::URL::create("https://old.example/"), "Old", platform::Date::fromTimeIntervalSinceReferenceDate(now - 3 * 86400));
    history.addVisit(platform::URL::create("https://paper.example/"), "Daily Paper");
    auto days = history.days();
    ASSERT_EQ(days.size(), 2u);
    // Unlike the test before, no default day is set, so the path ends at the list of days, where
    // both rows and the Edit button are.
    m_user->bookmarks().pushNavigationEntry("_h", std::nullopt, false);
    auto bookmarksList = std::make_shared<BookmarksViewController>(*m_user, BookmarksViewController::Options {}, nullptr, [](const WebURL&) { });
    presentAsPopover(*bookmarksList, m_presenter->view().sharedView(), *m_presenter);
    GtkWidget* popover = nullptr;
    ASSERT_TRUE(settle([&] {
        popover = findOfType(rootWidget(), GTK_TYPE_POPOVER);
        auto* edit = popover ? findButton(popover, "Edit") : nullptr;
        auto* day = popover ? findLabel(popover, days[1].first) : nullptr;
        return edit && day && gtk_widget_get_mapped(edit) && gtk_widget_get_mapped(day);
    })) << "the history shows its days";
    ASSERT_TRUE(settleFrame());
    press(findButton(popover, "Edit"));
    auto* list = dynamic_cast<HistoryViewController*>(bookmarksList->navigationController()->topViewController());
    ASSERT_TRUE(list);
    // Collects the delete marks that are on screen, in row order. A row may have an editing
    // control that is not mapped, and that one does not count. It is called anew after each change
    // because rows and marks come and go.
    auto marks = [&] {
        std::vector<GtkWidget*> shown;
        for (auto* row : list->tableView().visibleCells()) {
            auto* mark = row->editingControl() ? widgetFor(*row->editingControl()) : nullptr;
            if (mark && gtk_widget_get_mapped(mark))
                shown.push_back(mark);
        }
        return shown;
    };
    ASSERT_TRUE(settle([&] { return findButton(popover, "Done") && marks().size() == 2; })) << "Done and a mark on each day";
    ASSERT_TRUE(settleFrame());
    screen();
    for (auto* mark : marks()) {
        graphene_rect_t inPopover;
        ASSERT_TRUE(gtk_widget_compute_bounds(mark, popover, &inPopover));
        EXPECT_GE(inPopover.size.width, 16) << "drawn at its size";
    }

    // The second mark belongs to days[1], so days[0] is the day left over and the one clicked
    // after Done.
    press(marks().at(1));
    // The screen's own days and the stored history are checked apart: the row has to go from both.
    ASSERT_TRUE(settle([&] { return list->days().size() == 1; })) << "a click on the mark deletes the day";
    EXPECT_EQ(history.days().size(), 1u);
    press(findButton(popover, "Done"));
    ASSERT_TRUE(settle([&] { return !list->isEditing() && findButton(popover, "Edit") && marks().empty(); }));
    ASSERT_TRUE(settleFrame());
    press(findLabel(popover, days[0].first));
    auto* navigation = bookmarksList->navigationController();
    // Any other controller on top means the day opened. The message carries the editing flags and
    // the number of selected rows, the states that could keep a click from opening it.
    ASSERT_TRUE(settle([&] { return navigation->topViewController() != list; }, 5))
        << "the day opens; editing " << list->isEditing() << list->tableView().isEditing() << " selection "
        << list->tableView().indexPathsForSelectedRows().size();
}

// A folder with a long name (an import's, which names its date) and a bookmark with a long title
// show whole in the bookmarks' popover: they wrap and their rows grow.
TEST_F(BookmarksOnGTK, LongNamesShowWholeInThePopover)
{
    m_user->bookmarks().setItems({ platform::Value(folder("0", "Bookmarks",
        { folder("f1", "Imported Bookmarks (Dec 17, 2026, 4:35:12 AM) of the old laptop", {}),
            bookmark("b1", "A page whose title is long enough to need a second line in the popover", "https://paper.example/") })) });
    // The popover is already up with the three old rows, so the screen is told to build its rows
    // again from the new tree. The wait below then looks for a title that the old rows did not
    // have.
    m_screen->reloadSections();
    ASSERT_TRUE(settle([&] {
        auto* popover = findOfType(rootWidget(), GTK_TYPE_POPOVER);
        auto* row = popover ? findLabel(popover, "Imported Bookmarks (Dec 17, 2026, 4:35:12 AM) of the old laptop") : nullptr;
        return row && gtk_widget_get_mapped(row);
    }));
    ASSERT_TRUE(settleFrame());
    auto cut = cutTexts(m_screen->tableView(), "the bookmarks");
    EXPECT_TRUE(cut.empty()) << fmt::format("{}", fmt::join(cut, "\n"));
    for (auto* row : m_screen->tableView().visibleCells()) {
        auto* shown = dynamic_cast<TableViewCell*>(row);
        ASSERT_TRUE(shown && shown->label());
        auto* title = widgetFor(*shown->label());
        ASSERT_TRUE(title && GTK_IS_LABEL(title));
        // Pango reports here whether the text really was shortened, not merely whether shortening
        // is allowed, so a label that may ellipsize but has room enough passes.
        EXPECT_FALSE(pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(title)))) << gtk_label_get_text(GTK_LABEL(title));
    }
}

// A secondary click stands for the long press that opens a row's menu.
TEST_F(BookmarksOnGTK, ASecondaryClickOnARowOpensItsMenu)
{
    auto* title = findLabel(findOfType(rootWidget(), GTK_TYPE_POPOVER), "Weather");
    press(title, GDK_BUTTON_SECONDARY);
    // First the controller is awaited, then a label of its menu. The label is searched from the
    // root widget, so it is found wherever in the window the menu is placed.
    ASSERT_TRUE(settle([&] { return m_screen->presentedViewController(); }));
    ASSERT_TRUE(settle([&] { return findLabel(rootWidget(), "Open in New Tab"); })) << "the row's menu shows";
}

// The editor's fields take a click anywhere on their width, not only on their (right-aligned)
// text: a click on the blank start of the address moves the keyboard there from the title.
TEST_F(BookmarksOnGTK, TheEditorsFieldsTakeAClickOnTheirBlankStart)
{
    m_presenter->dismiss(false);
    ASSERT_TRUE(settle([&] { return !findOfType(rootWidget(), GTK_TYPE_POPOVER); }));
    auto editor = std::make_shared<BookmarksEditViewController>(
        *m_user, bookmark("b3", "Weather", "https://weather.example/"), std::string("0"), [] { });
    presentAsPopover(*editor, m_presenter->view().sharedView(), *m_presenter);
    LabelTextFieldCell* address = nullptr;
    GtkWidget* field = nullptr;
    ASSERT_TRUE(settle([&] {
        auto rows = editor->tableView().visibleCells();
        // The address is the second row. Until two rows exist the pointer stays null and the wait
        // goes on, which also keeps rows[1] within range.
        address = rows.size() < 2 ? nullptr : dynamic_cast<LabelTextFieldCell*>(rows[1]);
        field = address && address->textField() ? widgetFor(*address->textField()) : nullptr;
        return field && gtk_widget_get_mapped(field) && gtk_widget_get_width(field) > 100;
    }));
    ASSERT_TRUE(settleFrame());
    // Without this the check after the click would prove nothing, as the field could have had the
    // keyboard all along.
    ASSERT_FALSE(address->textField()->isFirstResponder());
    // Ten from the left edge, in a field known to be wider than 100, lies at its start and away
    // from the right-aligned end of the text.
    mouseClick(field, 10, gtk_widget_get_height(field) / 2.0);
    // The controller's idea of the first responder and GTK's own focus are both checked, since
    // typing needs the two to agree.
    ASSERT_TRUE(settle([&] { return address->textField()->isFirstResponder() && gtk_widget_has_focus(field); }));
    EXPECT_EQ(editor->presentedViewController(), nullptr) << "the click is the field's, not the row's";
}

} // namespace
} // namespace vu::test

#endif
