/*
 * Drives the bookmarks list, its menus and its editors through a ScreenDriver and compares what is
 * shown with what is stored. A test installs a tree and sets settings, then calls present(), which
 * puts a new list into a popover and settles it; taps, drops and menu choices then act on the
 * screen on top, and the outcome is read from the user's bookmarks by node id. The remembered path
 * lives with the user, so it outlasts close() and shapes the next present(). The later fixture
 * adds menu and selection helpers, and a browser pane supplies open tabs where a test needs them.
 */
#include "models/bookmarks/BookmarksTestSupport.h"

#include "foundation/url/WebURL.h"
#include "models/bookmarks/BookmarkItems.h"
#include "models/bookmarks/Bookmarks.h"
#include "screens/bookmarks/BookmarksEditViewController.h"
#include "screens/bookmarks/BookmarksViewController.h"
#include "ui/menus/PopupMenuController.h"
#include "browser/tab/BrowserTabView.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/DropCoordinator.h"
#include "platform/ui/DropSession.h"
#include "platform/ui/ItemProvider.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/web/WebView.h"
#include "support/RunUntil.h"
#include "support/ui/QuietBrowserPane.h"
#include "support/ui/ScreenDriver.h"
#include "ui/controls/LabelTextFieldCell.h"
#include "ui/controls/SeparatorCell.h"
#include "ui/tables/BookmarkCell.h"
#include "ui/tables/ColorLabelSelectionCell.h"
#include "ui/tables/ViewControllerPresentation.h"
#include "platform/foundation/PropertyList.h"
#include "users/GuestUser.h"

#include <fmt/format.h>

namespace vu::test {

namespace {

    using platform::Value;
    using Screen = BookmarksViewController;

    // A tree of folders, a separator, a smart folder and bookmarks.
    platform::Dictionary sampleTree()
    {
        // Top-level rows are 0 News, 1 the separator, 2 Search, 3 Smart and 4 Empty; many tests
        // address them by these numbers. Hidden Gem lies two folders down, and its address also
        // occurs in Smart, which lets the search test tell the two kinds of folder apart. The
        // "rules" entry, even an empty one, is what makes Smart a smart folder.
        return folder("0", "Bookmarks",
            { folder("news", "News", { bookmark("n1", "Daily Paper", "https://paper.example/"), folder("deep", "Deep", { bookmark("d1", "Hidden Gem", "https://gem.example/") }) }),
                separator("s1"), bookmark("b1", "Search", "https://search.example/find"),
                with(folder("smart", "Smart", { bookmark("x1", "Gem copy", "https://gem.example/") }), "rules", Value(platform::Dictionary {})),
                folder("empty", "Empty", {}) });
    }

    // Keeps the latest screen, its root controller and its driver, which present() replaces. A
    // reference to an earlier screen should not be used after another present().
    class BookmarksScreenTest : public BookmarksTest {
    protected:
        // Members are destroyed from the last to the first, so the two lists the open handler
        // writes to would otherwise go before the driver. Dropping the driver here lets them
        // outlast it.
        ~BookmarksScreenTest() override { m_driver.reset(); }

        Bookmarks& bookmarks() { return user().bookmarks(); }
        // Replaces the whole tree by this one root. It posts no notification itself, so a test
        // that installs under a screen already shown posts "bookmarksHaveChanged" afterwards.
        void install(platform::Dictionary root) { bookmarks().setItems({ Value(std::move(root)) }); }
        // The key comes first here but last in setValue.
        void setting(std::string_view key, Value value) { user().settings().setValue(std::move(value), key); }

        // The bookmarks as the commands show them: a popover with the remembered path.
        Screen& present(Screen::Options options = {}, User* owner = nullptr)
        {
            // The old driver goes before a new root is chosen. Unless a test set m_presenter, that
            // root is a fresh controller, so nothing presented earlier is carried over.
            m_driver.reset();
            m_root = m_presenter ? m_presenter : std::make_shared<platform::ViewController>();
            m_driver = std::make_unique<ScreenDriver>(m_root);
            m_screen = std::make_shared<Screen>(owner ? *owner : user(), std::move(options), nullptr, [this](const WebURL& url) {
                // Noted at the very moment the handler is called, since afterwards it could no
                // longer be told whether the popover was still up. Both lists grow together, so
                // their last entries belong to the same opening.
                m_openedWhilePresented.push_back(m_driver->presented() != nullptr);
                m_opened.push_back(url);
            });
            presentAsPopover(*m_screen, m_root->view().sharedView(), *m_root);
            m_driver->settle();
            return *m_screen;
        }
        void close()
        {
            // Dismisses the popover as a whole and does not go back screen by screen, so the
            // remembered path stays as it was for the next present().
            m_root->dismiss(false);
            m_driver->settle();
        }
        // Null when the screen on top is of another kind, such as an editor or a menu.
        Screen* current() { return dynamic_cast<Screen*>(&m_driver->currentScreen()); }
        std::vector<std::string> titles() const
        {
            // The titles run from the first screen to the one on top. The list is empty when
            // nothing is presented, because casting a null pointer gives null, and "-" marks a
            // screen without a title.
            std::vector<std::string> list;
            auto* navigation = dynamic_cast<platform::NavigationController*>(m_driver->presented());
            if (navigation) {
                for (const auto& screen : navigation->viewControllers())
                    list.push_back(screen->title().value_or("-"));
            }
            return list;
        }
        // No stored path and an empty one both read as an empty list.
        std::vector<std::string> storedStack() { return bookmarks().navigationStack(false).value_or(std::vector<std::string> {}); }

        // What presents the bookmarks; a plain controller unless a test sets one.
        std::shared_ptr<platform::ViewController> m_presenter;
        std::shared_ptr<platform::ViewController> m_root;
        std::shared_ptr<Screen> m_screen;
        std::unique_ptr<ScreenDriver> m_driver;
        std::vector<WebURL> m_opened;
        // Whether the popover was still presented at each opening, entry by entry alongside
        // m_opened.
        std::vector<bool> m_openedWhilePresented;
    };

    TEST_F(BookmarksScreenTest, TheContainerRowsFollowTheSettings)
    {
        install(sampleTree());
        auto bookmarksRow = localizedString("Bookmarks");
        struct Case {
            std::vector<std::string> settings;
            std::vector<std::string> rows;
        };
        // With all four settings off the list shows the bookmarks themselves. With any of these on
        // it becomes a container whose first row leads to them. The empty text is a separator: the
        // tree's own in the first case, the one above the home page row in the others.
        for (const auto& [on, rows] : std::vector<Case> {
                 { {}, { "News", "", "Search", "Smart", "Empty" } },
                 { { "addHomepageToBookmarks" }, { bookmarksRow, "", localizedString("Homepage") } },
                 { { "addHistoryToBookmarks", "addReadinglistToBookmarks" },
                     { bookmarksRow, localizedString("History"), localizedString("ReadingList") } },
                 { { "addQuickstarterToBookmarks", "addHistoryToBookmarks", "addReadinglistToBookmarks", "addHomepageToBookmarks" },
                     { bookmarksRow, localizedString("Quickstarter"), localizedString("History"), localizedString("ReadingList"), "",
                         localizedString("Homepage") } },
             }) {
            // All four keys are written in each round, on or off, so a setting from one case
            // cannot leak into the next.
            for (auto key : { "addQuickstarterToBookmarks", "addHistoryToBookmarks", "addReadinglistToBookmarks", "addHomepageToBookmarks" })
                setting(key, Value(std::ranges::find(on, key) != on.end()));
            auto& screen = present();
            EXPECT_EQ(m_driver->visibleRowTexts(), rows) << fmt::format("{}", fmt::join(on, ","));
            EXPECT_EQ(screen.isContainer(), !on.empty());
            EXPECT_EQ(screen.searchController() != nullptr, on.empty()) << "the container has no search bar";
            if (!on.empty()) {
                EXPECT_FALSE(m_driver->table()->dragDelegate());
                // Row 0 is the one that leads to the bookmarks; in a container it cannot be
                // edited.
                EXPECT_FALSE(m_driver->table()->dataSource()->canEditRow(*m_driver->table(), { 0, 0 }));
            }
            close();
        }
    }

    TEST_F(BookmarksScreenTest, TheHomePageRowOpensTheHomePageAddress)
    {
        install(sampleTree());
        setting("addHomepageToBookmarks", Value(true));
        // An address stored without a scheme gets https, while one that already says http keeps
        // it.
        for (auto [stored, opened] : std::vector<std::pair<std::string, std::string>> {
                 { "home.example/start", "https://home.example/start" }, { "http://plain.example/", "http://plain.example/" } }) {
            setting("homePage", Value(stored));
            auto& screen = present();
            // The container's rows are 0 Bookmarks, 1 the separator and 2 the home page.
            auto home = std::dynamic_pointer_cast<BookmarkCell>(screen.cellAt({ 0, 2 }));
            ASSERT_TRUE(home);
            EXPECT_FALSE(home->detail()->text().value_or("").size()) << "no address line with details off";
            m_driver->tapRow(localizedString("Homepage"));
            // Calling back() on an empty vector is undefined, so the test stops here if nothing
            // was opened.
            ASSERT_FALSE(m_opened.empty());
            EXPECT_EQ(m_opened.back().absoluteString(), opened);
        }
    }

    TEST_F(BookmarksScreenTest, EachKindOfNodeHasItsCell)
    {
        install(folder("0", "Bookmarks",
            { with(folder("f", "Red folder", {}), "label", Value("1")), separator("s"), bookmark("b", "Page", "https://page.example/"),
                bookmark("bad", "No address", "") }));
        // Has to be set before the screen is presented, for the cells made there to carry the
        // address line checked below.
        setting("showBookmarkDetails", Value(1));
        auto& screen = present();
        // Gives null for a row that is no bookmark cell, so the separator at row 1 is checked by
        // its own cast.
        auto cellAt = [&](int row) { return std::dynamic_pointer_cast<BookmarkCell>(screen.cellAt({ 0, row })); };
        ASSERT_TRUE(cellAt(0));
        EXPECT_EQ(cellAt(0)->accessoryType(), platform::TableViewCellAccessoryType::DisclosureIndicator);
        // The folder stores its label as the text "1", and the icon has to take the colour of the
        // number 1.
        EXPECT_EQ(cellAt(0)->iconView()->tintColor(), colorLabelColor(1));
        EXPECT_TRUE(cellAt(0)->iconView()->image());
        EXPECT_TRUE(std::dynamic_pointer_cast<SeparatorCell>(screen.cellAt({ 0, 1 })));
        EXPECT_EQ(cellAt(2)->detail()->text(), "https://page.example/");
        EXPECT_EQ(cellAt(2)->accessoryType(), platform::TableViewCellAccessoryType::None);
        EXPECT_FALSE(cellAt(3)->url()) << "a text that forms no address gives a row without one";
        EXPECT_TRUE(cellAt(2)->isMovable());
        EXPECT_TRUE(cellAt(2)->deleteHandler());
    }

    TEST_F(BookmarksScreenTest, ABookmarkClosesTheBookmarksBeforeItOpens)
    {
        install(sampleTree());
        // The setting changes the destination alone; in both rounds the popover has to be gone
        // before the handler runs.
        for (bool newTabs : { false, true }) {
            setting("openBookmarksInNewTabs", Value(newTabs));
            present();
            m_driver->tapRow("Search");
            ASSERT_FALSE(m_opened.empty());
            EXPECT_EQ(m_opened.back().absoluteString(), "https://search.example/find");
            EXPECT_EQ(m_opened.back().destination(), newTabs ? URLDestionation::newTab : URLDestionation::currentTab);
            EXPECT_FALSE(m_openedWhilePresented.back());
            EXPECT_FALSE(m_driver->presented());
        }
    }

    TEST_F(BookmarksScreenTest, AnAddressOpenedDeepInThePathReachesTheTopHandler)
    {
        install(sampleTree());
        present();
        m_driver->tapRow("News");
        m_driver->tapRow("Deep");
        // Three screens are stacked now, while the handler was given to the first one by
        // present(). The tap on the third still has to reach it, exactly once, and close the whole
        // popover.
        EXPECT_EQ(titles(), (std::vector<std::string> { localizedString("Bookmarks"), "News", "Deep" }));
        m_driver->tapRow("Hidden Gem");
        ASSERT_EQ(m_opened.size(), 1u);
        EXPECT_EQ(m_opened[0].absoluteString(), "https://gem.example/");
        EXPECT_FALSE(m_driver->presented());
    }

    TEST_F(BookmarksScreenTest, ThePathComesBackWithoutTheFoldersDeletedMeanwhile)
    {
        install(sampleTree());
        present();
        m_driver->tapRow("News");
        m_driver->tapRow("Deep");
        // The next present() builds a new list, so the folders can come back only from the path
        // stored with the user.
        close();
        present();
        EXPECT_EQ(titles(), (std::vector<std::string> { localizedString("Bookmarks"), "News", "Deep" }));
        EXPECT_EQ(m_driver->visibleRowTexts(), std::vector<std::string> { "Hidden Gem" });

        m_driver->goBack();
        EXPECT_EQ(titles(), (std::vector<std::string> { localizedString("Bookmarks"), "News" }));
        close();
        present();
        EXPECT_EQ(titles(), (std::vector<std::string> { localizedString("Bookmarks"), "News" })) << "going back shortens the path";

        // Rebuilds the path through News to Deep before News is taken away. Deep goes with its
        // parent, so neither remaining step of the path can be shown.
        m_driver->tapRow("Deep");
        close();
        auto news = bookmarks().findItem("news");
        ASSERT_TRUE(news);
        bookmarks().removeItem(news->node, "0");
        present();
        EXPECT_EQ(titles(), (std::vector<std::string> { localizedString("Bookmarks"), localizedString("Bookmarks") }))
            << "the root stands in for the first folder that is gone, the rest is left out";
        EXPECT_EQ(storedStack().size(), 1u) << "what could not be shown leaves the path";
    }

    TEST_F(BookmarksScreenTest, AContainerPathOpensTheRootFolderScreen)
    {
        install(sampleTree());
        // With one container setting on, the root folder is a screen of its own between the
        // container and News, so the path is one screen longer than without.
        setting("addHistoryToBookmarks", Value(true));
        present();
        m_driver->tapRow(localizedString("Bookmarks"));
        m_driver->tapRow("News");
        ASSERT_TRUE(current());
        close();
        auto& container = present();
        EXPECT_TRUE(container.isContainer());
        EXPECT_EQ(titles(), (std::vector<std::string> { localizedString("Bookmarks"), localizedString("Bookmarks"), "News" }));
        auto* navigation = dynamic_cast<platform::NavigationController*>(m_driver->presented());
        // The container and the root folder have the same title, so titles alone cannot tell them
        // apart. The second screen is asked directly.
        auto* rootScreen = dynamic_cast<Screen*>(navigation->viewControllers().at(1).get());
        ASSERT_TRUE(rootScreen);
        EXPECT_TRUE(rootScreen->isRootFolder());
    }

    TEST_F(BookmarksScreenTest, SearchLooksIntoFoldersAndIsHandedToTheFolderOpened)
    {
        install(sampleTree());
        auto& screen = present();
        // Deep lies in News and holds Hidden Gem, so News matches in spite of the capitals. Smart
        // holds Gem copy and still must not appear.
        m_driver->search("GEM");
        EXPECT_EQ(m_driver->visibleRowTexts(), std::vector<std::string> { "News" }) << "a grandchild's title, any case; a smart folder not by content";
        m_driver->search("search.example");
        EXPECT_TRUE(m_driver->visibleRowTexts().empty()) << "addresses only with details on";
        // The screen stays up: the next search has to follow the new setting without being
        // presented again. The address looked for belongs to Daily Paper, so its folder News is
        // the row shown.
        setting("showBookmarkDetails", Value(1));
        m_driver->search("paper.example");
        EXPECT_EQ(m_driver->visibleRowTexts(), std::vector<std::string> { "News" });
        m_driver->search("smart");
        EXPECT_EQ(m_driver->visibleRowTexts(), std::vector<std::string> { "Smart" }) << "a smart folder by its own title";

        // Opening News while searching must keep the filter: its child Deep stays because of
        // Hidden Gem, and Daily Paper is left out.
        m_driver->search("gem");
        m_driver->tapRow("News");
        auto* child = current();
        ASSERT_TRUE(child);
        ASSERT_NE(child, &screen);
        EXPECT_TRUE(child->isSearching());
        EXPECT_EQ(m_driver->visibleRowTexts(), std::vector<std::string> { "Deep" });
    }

    TEST_F(BookmarksScreenTest, ALargeFolderMakesItsFirstCellsAtOnceAndTheRestOnDemand)
    {
        // Far more bookmarks than the screen makes cells for at once, each with its index in id,
        // title and address so that a row can be told by its number.
        std::vector<platform::Dictionary> many;
        for (int index = 0; index < 300; ++index)
            many.push_back(bookmark(fmt::format("b{}", index), fmt::format("Page {}", index), fmt::format("https://p{}.example/", index)));
        install(folder("0", "Bookmarks", std::move(many)));
        auto& screen = present();
        ASSERT_EQ(screen.sections().at(0).cells.size(), 300u);
        // The last cell made at once is there, and one just past the limit is still null. The
        // section already has all 300 places, so the number of rows is right before the cells
        // exist.
        EXPECT_TRUE(screen.sections().at(0).cells[Screen::kImmediateCells - 1]);
        EXPECT_FALSE(screen.sections().at(0).cells[Screen::kImmediateCells + 1]) << "a placeholder";
        EXPECT_TRUE(screen.hasPlaceholderTimer());
        // Moves time on so that the placeholder timer can work through the remaining rows. The
        // last row's title then shows that the cells were filled in at their own places.
        advance(60);
        EXPECT_TRUE(screen.sections().at(0).cells[299]);
        EXPECT_EQ(screen.cellAt({ 0, 299 })->label()->text(), "Page 299");
    }

    TEST_F(BookmarksScreenTest, EditModeMovesAndDeletesRows)
    {
        install(sampleTree());
        auto& screen = present();
        screen.setEditing(true, false);
        m_driver->settle();
        // Search goes from row 2 to the front, which turns news, s1, b1, smart, empty into b1,
        // news, s1, smart, empty. The tree is read and not the table, so the move has to be
        // stored.
        ASSERT_TRUE(m_driver->table()->userMoveRow({ 0, 2 }, { 0, 0 }));
        m_driver->settle();
        EXPECT_EQ(childIds(bookmarks().findItem("0")->node), (std::vector<std::string> { "b1", "news", "s1", "smart", "empty" }));

        // Row 0 is Search since the move, so deleting it leaves the other four in their old order.
        ASSERT_TRUE(m_driver->table()->userDeleteRow({ 0, 0 }));
        m_driver->settle();
        EXPECT_EQ(childIds(bookmarks().findItem("0")->node), (std::vector<std::string> { "news", "s1", "smart", "empty" }));

        setting("requiresDeletePrompt", Value(true));
        // With the prompt on, the call still returns true although nothing is deleted yet; the
        // outcome hangs on the answer. Cancel leaves four children, and OK on the same row removes
        // News.
        ASSERT_TRUE(m_driver->table()->userDeleteRow({ 0, 0 }));
        m_driver->chooseAlertAction("Cancel");
        EXPECT_EQ(childIds(bookmarks().findItem("0")->node).size(), 4u);
        ASSERT_TRUE(m_driver->table()->userDeleteRow({ 0, 0 }));
        m_driver->chooseAlertAction("OK");
        EXPECT_EQ(childIds(bookmarks().findItem("0")->node), (std::vector<std::string> { "s1", "smart", "empty" }));
    }

    TEST_F(BookmarksScreenTest, InEditModeARowOpensItsEditorAndShowsTheEditAfterwards)
    {
        install(sampleTree());
        auto& screen = present();
        screen.setEditing(true, false);
        m_driver->settle();
        // The same tap opens the page outside edit mode, so the test also checks that no address
        // was handed to the handler.
        m_driver->tapRow("Search");
        auto* editor = dynamic_cast<BookmarksEditViewController*>(&m_driver->currentScreen());
        ASSERT_TRUE(editor) << "the row's editor, not its page";
        EXPECT_TRUE(m_opened.empty());
        auto& title = *std::dynamic_pointer_cast<LabelTextFieldCell>(editor->cellAt({ 0, 0 }))->textField();
        // Emptied first, so that the typed text makes up the whole title.
        title.setText("");
        m_driver->typeText(title, "Found");
        // Ends the edit while the editor is still on top, before going back to the list. The list
        // below it is the same screen as before and has to show the new title by itself.
        title.resignFirstResponder();
        m_driver->goBack();
        EXPECT_EQ(&m_driver->currentScreen(), &screen);
        EXPECT_EQ(m_driver->visibleRowTexts(), (std::vector<std::string> { "News", "", "Found", "Smart", "Empty" }));
    }

    TEST_F(BookmarksScreenTest, DropsAddLinksIntoFoldersOrBetweenRowsAndNeverLoseARow)
    {
        install(sampleTree());
        setting("supportDragForBookmarks", Value(true));
        present();
        auto link = [](std::string address) { return std::vector { platform::ItemProvider::withURL(std::move(address)) }; };
        // Row 4 is Empty in the untouched tree. The next drop adds a row above it and shifts these
        // numbers.
        EXPECT_TRUE(m_driver->dropOnTable(link("https://dropped.example/"), platform::IndexPath { 0, 4 }, platform::DropPosition::Onto));
        m_driver->settle();
        EXPECT_EQ(childIds(bookmarks().findItem("empty")->node).size(), 1u) << "onto a folder: appended to it";

        // A drop between rows at 1 puts the link behind News, so the rows become 0 News, 1 the
        // link, 2 the separator, 3 Search, 4 Smart and 5 Empty.
        EXPECT_TRUE(m_driver->dropOnTable(link("https://between.example/"), platform::IndexPath { 0, 1 }, platform::DropPosition::Between));
        m_driver->settle();
        auto top = *childsOf(bookmarks().findItem("0")->node);
        EXPECT_EQ(nodeText(*top.at(1).dictionary(), "url"), "https://between.example/");

        // The same row number as in the first drop now means Smart, because of the link inserted
        // above it. The result of the call is left aside; what counts is that Smart still holds x1
        // alone.
        m_driver->dropOnTable(link("https://x.example/"), platform::IndexPath { 0, 4 }, platform::DropPosition::Onto);
        m_driver->settle();
        EXPECT_EQ(childIds(bookmarks().findItem("smart")->node), std::vector<std::string> { "x1" }) << "nothing goes into a smart folder";

        // A folder dropped onto itself stays where it is.
        auto before = childIds(bookmarks().findItem("0")->node);
        // Moving a folder into itself would take it and its subtree out of the tree. The order is
        // compared, and Deep is looked up to see that the contents survived.
        m_driver->dragRow("News", "News");
        m_driver->settle();
        EXPECT_EQ(childIds(bookmarks().findItem("0")->node), before);
        EXPECT_TRUE(bookmarks().findItem("deep"));
        // Dropped onto an ordinary folder, the bookmark leaves its old place and becomes the last
        // child of News.
        EXPECT_TRUE(m_driver->dragRow("Search", "News"));
        m_driver->settle();
        EXPECT_EQ(childIds(bookmarks().findItem("news")->node), (std::vector<std::string> { "n1", "deep", "b1" }));

        // A smart folder's screen and a read-only one take no drop.
        for (const auto& [options, folderId] : std::vector<std::pair<Screen::Options, std::string>> {
                 { { .folderId = "smart" }, "smart" }, { { .readOnly = true }, "0" } }) {
            SCOPED_TRACE(folderId);
            present(options);
            auto before = childIds(bookmarks().findItem(folderId)->node);
            // News is watched as well because it is row 0 of the read-only root: a drop onto that
            // row would change News and leave the root's own list of children as it was.
            auto newsBefore = childIds(bookmarks().findItem("news")->node);
            m_driver->dropOnTable(link("https://refused.example/"), platform::IndexPath { 0, 0 }, platform::DropPosition::Between);
            m_driver->dropOnTable(link("https://refused.example/"), platform::IndexPath { 0, 0 }, platform::DropPosition::Onto);
            m_driver->settle();
            EXPECT_EQ(childIds(bookmarks().findItem(folderId)->node), before);
            EXPECT_EQ(childIds(bookmarks().findItem("news")->node), newsBefore);
        }
        // A row of a read-only screen dropped onto a folder stays where it is: the screen proposes
        // no drop into a folder there, and a drop that comes with "into" all the same is refused.
        install(sampleTree());
        present({ .readOnly = true });
        auto topBefore = childIds(bookmarks().findItem("0")->node);
        auto emptyBefore = childIds(bookmarks().findItem("empty")->node);
        // This first drag goes the usual way, where the screen is asked for a proposal before the
        // drop.
        m_driver->dragRow("Search", "Empty");
        auto* table = m_driver->table();
        auto drag = table->userBeginDrag(*m_driver->visibleRow("Search"));
        ASSERT_TRUE(drag);
        platform::DropSession drop(drag);
        // Built by hand with the intent to insert into the row, which passes over the proposal. So
        // performDrop itself has to refuse, and is not merely spared the call.
        platform::DropCoordinator into(drop, *table, m_driver->visibleRow("Empty"),
            { platform::DropOperation::Move, platform::DropIntent::InsertIntoDestinationIndexPath, false, false },
            platform::DropPosition::Onto);
        table->dropDelegate()->performDrop(*table, into);
        // The drag was begun by hand and is ended by hand, before the tree is compared.
        drag->end();
        m_driver->settle();
        EXPECT_EQ(childIds(bookmarks().findItem("0")->node), topBefore);
        EXPECT_EQ(childIds(bookmarks().findItem("empty")->node), emptyBefore);
    }

    TEST_F(BookmarksScreenTest, AGuestOnlyBrowses)
    {
        install(sampleTree());
        GuestUser guest("Guest");
        // The guest has bookmarks of its own, so the tree is set there too; the one installed for
        // the fixture's user is not what this screen shows.
        guest.bookmarks().setItems({ Value(sampleTree()) });
        auto& screen = present({}, &guest);
        EXPECT_TRUE(screen.isReadOnly());
        // Row 2 is Search, a plain bookmark that a user who may edit could change.
        EXPECT_FALSE(m_driver->table()->dataSource()->canEditRow(*m_driver->table(), { 0, 2 }));
        m_driver->tapRow("News");
        EXPECT_TRUE(guest.bookmarks().navigationStack(false).value_or(std::vector<std::string> {}).empty()) << "no path is kept";
        // The guest is a local and goes before the fixture's members do, so the driver is dropped
        // here while the guest still exists.
        m_driver.reset();
    }

    TEST_F(BookmarksScreenTest, AScreenWhoseFolderWasReplacedAwayLeaves)
    {
        install(sampleTree());
        present();
        m_driver->tapRow("News");
        EXPECT_EQ(titles().size(), 2u);
        // The new tree has the same root id but no "news", so the screen on top has lost its
        // folder while the one below it has not.
        install(folder("0", "Bookmarks", { bookmark("new", "Replaced", "https://new.example/") }));
        // The screens learn of the change from this notification. The News screen has to leave,
        // and the root screen has to show the new rows.
        platform::NotificationCenter::defaultCenter().post("bookmarksHaveChanged");
        m_driver->settle();
        EXPECT_EQ(titles().size(), 1u);
        EXPECT_EQ(m_driver->visibleRowTexts(), std::vector<std::string> { "Replaced" });
    }

} // namespace

} // namespace vu::test

namespace vu::test {

namespace {

    // The browser pane the bookmarks are shown over: its open tabs and which one is active.
    class BookmarksHostPane final : public platform::ViewController, public QuietBrowserPane<> {
    public:
        User* user() const override { return owner; }
        std::vector<BrowserTabView*> tabs() const override
        {
            // Raw pointers to tabs that openTabs owns; they hold as long as the tab stays in that
            // list.
            std::vector<BrowserTabView*> list;
            for (const auto& tab : openTabs)
                list.push_back(tab.get());
            return list;
        }
        int activeTabIndex() const override { return active; }
        void performAction(ToolbarItemType) override { }
        bool isFullscreenMode() const override { return false; }
        // An index below 0 or past the last tab means no active tab. With two tabs, 0 and 1 give a
        // tab, and -1 or 2 give null; one test sets 2 for just that.
        CommandTab* activeCommandTab() const override { return active >= 0 && active < static_cast<int>(openTabs.size()) ? openTabs[active].get() : nullptr; }

        User* owner { nullptr };
        std::vector<std::shared_ptr<BrowserTabView>> openTabs;
        // No tab is active until a test says so.
        int active { -1 };
    };

    class BookmarkActionsTest : public BookmarksScreenTest {
    protected:
        // Null when the screen on top is not a menu, which tells a test that the menu did not open
        // or has closed.
        PopupMenuController* menu() { return dynamic_cast<PopupMenuController*>(&m_driver->currentScreen()); }
        void chooseMenuRow(int row)
        {
            // A failure here leaves this helper but not the calling test, which goes on with the
            // failure recorded.
            ASSERT_TRUE(menu());
            menu()->tableView().userTapRow({ 0, row });
            m_driver->settle();
        }
        void select(std::vector<int> rows)
        {
            std::vector<platform::IndexPath> paths;
            for (int row : rows)
                paths.push_back({ 0, row });
            // As the person's taps on the rows' selection buttons would.
            m_screen->setSelectedIndexPaths(paths);
            // The selection is set from code, so the bar buttons are brought up to date by hand;
            // the move button, for one, is enabled only with rows selected.
            m_screen->updateNavigationItems();
            m_driver->settle();
        }
    };

    TEST_F(BookmarkActionsTest, OnlyAnEditableFolderHasTheBarButtons)
    {
        install(sampleTree());
        auto& screen = present();
        EXPECT_TRUE(screen.sortButton() && screen.addButton() && screen.moveButton() && screen.trashButton());
        // The first screen is replaced here, so the checks go through m_screen and no longer
        // through the reference taken above.
        present({ .folderId = "smart" });
        EXPECT_FALSE(m_screen->sortButton()) << "a smart folder";
        present({ .readOnly = true });
        EXPECT_FALSE(m_screen->addButton()) << "read-only";
    }

    TEST_F(BookmarkActionsTest, TheSortMenuRemembersTheDirectionAndSortsTheFolder)
    {
        // Stored with the older date first, which is already the ascending order, so a sort that
        // did nothing would be noticed.
        install(folder("0", "Bookmarks", { with(bookmark("a", "Old", "https://a.example/"), "date", Value(10.0)),
                                            with(bookmark("b", "New", "https://b.example/"), "date", Value(20.0)) }));
        setting("bookmarkSortAscending", Value(true));
        auto& screen = present();
        screen.showSortMenu(screen.sortButton());
        m_driver->settle();
        ASSERT_TRUE(menu());
        EXPECT_EQ(menu()->selectedOption(), 0) << "ascending";
        // The direction is a segmented control placed as the custom view of the menu's first right
        // bar button. Segment 0 is ascending and 1 descending.
        auto* options = dynamic_cast<platform::SegmentedControl*>(menu()->navigationItem().rightBarButtonItems().at(0)->customView().get());
        ASSERT_TRUE(options);
        options->userSelectSegment(1);
        // The direction is chosen first, then the row that sorts. By date and descending, 20 comes
        // before 10, so "b" moves ahead of "a".
        chooseMenuRow(4);
        EXPECT_EQ(user().settings().valueForKey("bookmarkSortAscending"), Value(false));
        EXPECT_EQ(childIds(bookmarks().findItem("0")->node), (std::vector<std::string> { "b", "a" })) << "newest first";
    }

    TEST_F(BookmarkActionsTest, TheAddMenuAddsFoldersSeparatorsAndOffersBackupsOnlyWhenThereAreSome)
    {
        install(sampleTree());
        auto& screen = present();
        screen.showAddMenu(screen.addButton());
        m_driver->settle();
        ASSERT_TRUE(menu());
        EXPECT_EQ(menu()->items().size(), 7u) << "no backups: ends at AddSeparator";
        // The last of the seven rows adds the separator. The folder had five children, and the new
        // one goes to the end.
        chooseMenuRow(6);
        EXPECT_EQ(childIds(bookmarks().findItem("0")->node).size(), 6u);
        EXPECT_TRUE(isSeparator(*childsOf(bookmarks().findItem("0")->node)->back().dictionary()));
        EXPECT_EQ(&m_driver->currentScreen(), m_screen.get()) << "no editor for a separator";

        // Makes the choice directly, without opening the menu. The folder is appended behind the
        // separator just added, so it is read from the back of the list.
        screen.performAddMenuChoice(3);
        m_driver->settle();
        auto* editor = dynamic_cast<BookmarksEditViewController*>(&m_driver->currentScreen());
        ASSERT_TRUE(editor) << "the new folder's editor";
        auto last = *childsOf(bookmarks().findItem("0")->node)->back().dictionary();
        EXPECT_EQ(nodeText(last, "title"), localizedString("Folder"));
        EXPECT_TRUE(hasChilds(last));
    }

    TEST_F(BookmarkActionsTest, TheAddMenuAddsTheActiveTabsPageABookmarkOrASmartFolderAndOpensItsEditor)
    {
        install(sampleTree());
        auto pane = std::make_shared<BookmarksHostPane>();
        pane->owner = &user();
        for (auto [title, address] : { std::pair { "Shown page", "https://shown.example/page" }, { "Other page", "https://other.example/" } }) {
            // The reference is to the tab and not to its place in the vector, so it stays good
            // when the vector grows with the next tab.
            auto& tab = *pane->openTabs.emplace_back(BrowserTabView::create(&user(), {}, {}));
            tab.setFrame({ { 0, 0 }, { 800, 600 } });
            tab.loadHTMLString(fmt::format("<title>{}</title>", title), platform::URL::create(address));
            // The new bookmark takes its title and address from the tab, so both pages have to be
            // loaded before a menu is used.
            ASSERT_TRUE(runUntil([&] { return tab.webView() && !tab.webView()->isLoading() && tab.url(); }));
        }
        pane->active = 0;
        // Has to be set before present(), which reads it to choose the controller under the
        // popover.
        m_presenter = pane;

        // An absent url means the node has no address; nodeText then gives an empty text, which is
        // what it is compared with.
        struct Case {
            int row;
            std::string title;
            std::optional<std::string> url;
            bool isFolder;
        };
        // Row 0 takes the active tab's page, row 1 starts a bookmark with just the scheme for the
        // person to complete, and row 4 makes a smart folder.
        const Case cases[] {
            { 0, "Shown page", "https://shown.example/page", false },
            { 1, localizedString("Bookmark"), "https://", false },
            { 4, localizedString("SmartFolder"), std::nullopt, true },
        };
        for (const auto& test : cases) {
            SCOPED_TRACE(test.row);
            auto& screen = present();
            // Counted anew in each round because the nodes of earlier rounds stay: five children
            // at first, then six, then seven.
            auto before = childIds(bookmarks().findItem("0")->node).size();
            screen.showAddMenu(screen.addButton());
            m_driver->settle();
            chooseMenuRow(test.row);
            auto children = *childsOf(bookmarks().findItem("0")->node);
            ASSERT_EQ(children.size(), before + 1);
            const auto& added = *children.back().dictionary();
            EXPECT_EQ(nodeText(added, "title"), test.title);
            EXPECT_EQ(nodeText(added, "url"), test.url.value_or(""));
            EXPECT_EQ(isSmartFolder(added), test.isFolder);
            EXPECT_TRUE(dynamic_cast<BookmarksEditViewController*>(&m_driver->currentScreen())) << "its editor opens";
            close();
        }

        // Two tabs are open, so index 2 is past the end and the pane reports no active tab.
        pane->active = 2;
        auto& screen = present();
        auto before = childIds(bookmarks().findItem("0")->node);
        screen.showAddMenu(screen.addButton());
        m_driver->settle();
        chooseMenuRow(0);
        EXPECT_EQ(childIds(bookmarks().findItem("0")->node), before) << "no active tab, nothing to add";
        EXPECT_EQ(&m_driver->currentScreen(), &screen);
    }

    TEST_F(BookmarkActionsTest, TheBackupRowRestoresABackupAndItsLastChoiceDeletesThemAll)
    {
        install(sampleTree());
        // A backup is written by hand before the menu opens, since the menu offers restoring only
        // when there is one. Its tree has no News, so restoring it takes away the folder shown at
        // that time.
        ASSERT_TRUE(platform::writePropertyListFile(*bookmarks().userBackupFile(1),
            Value(platform::Array { Value(folder("0", "Bookmarks", { bookmark("r", "Restored", "https://restored.example/") })) })));
        setting("addHistoryToBookmarks", Value(true));
        present();
        m_driver->tapRow(localizedString("Bookmarks"));
        m_driver->tapRow("News");
        ASSERT_EQ(titles(), (std::vector<std::string> { localizedString("Bookmarks"), localizedString("Bookmarks"), "News" }));
        // Opens the add menu on whatever list is on top, so it works on News at first and on the
        // root folder after the restore. It ends with the question on screen and leaves the answer
        // to the caller.
        auto chooseBackupRow = [&] {
            current()->showAddMenu(current()->addButton());
            m_driver->settle();
            ASSERT_TRUE(menu());
            // Two more than the seven without backups, so the restore row has index 8, the last.
            ASSERT_EQ(menu()->items().size(), 9u) << "with backups the menu offers them";
            EXPECT_EQ(menu()->items()[8].title, localizedString("RestoreBackup"));
            chooseMenuRow(8);
            ASSERT_TRUE(m_driver->alert());
        };
        chooseBackupRow();
        // The alert names its choices by these dates, so the title to tap is taken from here.
        auto dates = *bookmarks().userBackupDates();
        m_driver->chooseAlertAction("Cancel");
        EXPECT_TRUE(bookmarks().findItem("news")) << "cancelled: nothing restored";

        chooseBackupRow();
        m_driver->chooseAlertAction(dates.at(0));
        EXPECT_FALSE(bookmarks().findItem("news"));
        EXPECT_EQ(titles(), (std::vector<std::string> { localizedString("Bookmarks"), localizedString("Bookmarks") }))
            << "the folder shown is gone: back to the root folder";
        EXPECT_EQ(m_driver->visibleRowTexts(), std::vector<std::string> { "Restored" });

        chooseBackupRow();
        // Deleting asks a second question, and both answers are tried: after Cancel the dates are
        // still there, after OK there are none.
        m_driver->chooseAlertAction(localizedString("DeleteBackup"));
        m_driver->chooseAlertAction("Cancel");
        EXPECT_TRUE(bookmarks().userBackupDates());
        chooseBackupRow();
        m_driver->chooseAlertAction(localizedString("DeleteBackup"));
        m_driver->chooseAlertAction("OK");
        EXPECT_FALSE(bookmarks().userBackupDates());
        // Deleting the backups touches the stored copies alone; the tree restored from one stays.
        EXPECT_EQ(m_driver->visibleRowTexts(), std::vector<std::string> { "Restored" });
    }

    TEST_F(BookmarkActionsTest, MovingTheSelectionNeverOffersAMovedFolderAndKeepsTheOrder)
    {
        install(sampleTree());
        auto& screen = present();
        screen.setEditing(true, false);
        m_driver->settle();
        EXPECT_FALSE(screen.moveButton()->isEnabled());
        // Search and News, given against their order in the list.
        select({ 2, 0 });
        EXPECT_TRUE(screen.moveButton()->isEnabled());
        screen.showMoveMenu(screen.moveButton());
        m_driver->settle();
        ASSERT_TRUE(menu());
        std::vector<std::string> titles;
        for (const auto& item : menu()->items())
            titles.push_back(item.title.value_or(""));
        // The two leading spaces mark a folder one level below the root. Leaving out News and what
        // lies in it keeps a folder from being moved into its own subtree.
        EXPECT_EQ(titles, (std::vector<std::string> { "Bookmarks", "  Empty" })) << "not News nor Deep below it, no smart folder";
        EXPECT_EQ(std::get<int>(menu()->selection()), 0) << "the current folder";
        chooseMenuRow(1);
        // The paths were given as row 2 and then row 0, yet News is expected before Search: the
        // moved nodes keep the order they had in the list.
        EXPECT_EQ(childIds(bookmarks().findItem("empty")->node), (std::vector<std::string> { "news", "b1" })) << "in the order of the selection";
        EXPECT_TRUE(bookmarks().findItem("deep")) << "the subtree moved along";
    }

    TEST_F(BookmarkActionsTest, TheTrashDeletesTheSelectionAskingFirstWhenTheSettingSaysSo)
    {
        install(sampleTree());
        auto& screen = present();
        screen.setEditing(true, false);
        m_driver->settle();
        setting("requiresDeletePrompt", Value(true));
        // News and Search. Cancelling keeps both rows selected, so the second tap on the trash
        // needs no new selection.
        select({ 0, 2 });
        m_driver->tapBarButton(localizedString("Delete"));
        m_driver->chooseAlertAction("Cancel");
        EXPECT_EQ(childIds(bookmarks().findItem("0")->node).size(), 5u);
        EXPECT_EQ(screen.selectedIndexPaths()->size(), 2u) << "the selection stays";
        // With the prompt off the same button deletes at once, and no alert is answered here.
        setting("requiresDeletePrompt", Value(false));
        m_driver->tapBarButton(localizedString("Delete"));
        EXPECT_EQ(childIds(bookmarks().findItem("0")->node), (std::vector<std::string> { "s1", "smart", "empty" }));
    }

    TEST_F(BookmarkActionsTest, TheSelectMenuPicksRowsByKind)
    {
        install(sampleTree());
        auto& screen = present();
        screen.setEditing(true, false);
        m_driver->settle();
        screen.selectAllRows("all");
        // Takes bookmarks out of the current selection and adds nothing. After "all" rows 0 to 4
        // are selected, and Search at row 2 is the one plain bookmark among them.
        screen.selectAllRows("xbookmark");
        auto selected = screen.selectedIndexPaths().value_or(std::vector<platform::IndexPath> {});
        std::vector<int> rows;
        for (auto path : selected)
            rows.push_back(path.row);
        // The order of the selected paths is not what is tested, so the rows are sorted before
        // they are compared.
        std::ranges::sort(rows);
        EXPECT_EQ(rows, (std::vector<int> { 0, 1, 3, 4 })) << "folders and the separator stay selected";
    }

} // namespace

} // namespace vu::test
