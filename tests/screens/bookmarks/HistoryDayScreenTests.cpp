/*
 * Drives the screen of a single history day through a test driver and checks its rows, drags,
 * deletions and opened pages against the user's stored history. A test adds visits placed in
 * minutes around 10:00, calls show with a day position, where 0 is the newest day, and then taps,
 * swipes or drags. The handler given to the screen notes each opened address and whether anything
 * was still presented at that moment, so the order of closing and opening can be checked. Several
 * tests change the history after show, so that the screen's rows and the stored list differ, and
 * then look at which visits were removed.
 */
#include "models/bookmarks/BookmarksTestSupport.h"

#include "foundation/url/WebURL.h"
#include "models/bookmarks/History.h"
#include "screens/bookmarks/HistoryDayViewController.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/ui/DragSession.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ItemProvider.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TypeIdentifier.h"
#include "support/ui/ScreenDriver.h"
#include "ui/tables/BookmarkCell.h"

namespace vu::test {

namespace {

    using platform::Value;

    // The day screen pushed onto a presented navigation stack, as the history list shows it.
    class HistoryDayScreenTest : public BookmarksTest {
    protected:
        HistoryDayScreenTest() { user().settings().setValue(Value(100), "historySize"); }
        // The driver goes first, while the rest of the fixture is still whole. Left to the default
        // order, the two vectors declared after it would be destroyed before it, although the open
        // handler writes to them through this.
        ~HistoryDayScreenTest() override { m_driver.reset(); }

        History& history() { return user().history(); }
        // A visit `minutes` after 10:00 (Berlin) on the manual clock's first day.
        void visit(std::string_view address, std::string_view title, int minutes)
        {
            history().addVisit(platform::URL::create(address), title, at(minutes));
        }
        // Nine hours lead from the clock's start to 10:00, and the minutes are added to that. So
        // at(70) is 32400 + 4200 = 36600 seconds after the start, which is 11:10, and at(-24 * 60)
        // is 10:00 on the day before.
        static platform::Date at(int minutes)
        {
            // The clock starts at 01:00 in Berlin.
            return platform::ManualClock::kDefaultStart.addingTimeInterval(9 * 3600 + minutes * 60);
        }
        // Expected times are formatted with the current locale instead of being written out, so
        // the row texts compared here follow the time format of the machine that runs the tests.
        static std::string timeText(int minutes)
        {
            using Style = platform::DateFormatterStyle;
            return platform::localizedString(at(minutes), Style::none, Style::shortStyle, platform::Locale::current());
        }
        // The address a drag of the row carries; nothing when the row cannot be dragged.
        std::optional<std::string> draggedAddress(platform::IndexPath row)
        {
            // A refused drag may come back as no session or as one without items. Both count as
            // "cannot be dragged", and the second check also guards the access to item 0 below.
            auto session = m_driver->table()->userBeginDrag(row);
            if (!session || session->items().empty())
                return std::nullopt;
            std::optional<std::string> address;
            // The address is returned right after this call, so the helper relies on the data
            // being delivered before the call returns. The callback also captures a local by
            // reference and must not run later.
            session->items()[0].itemProvider->loadDataRepresentation(platform::kTypeURL, [&](auto data) {
                if (data)
                    address.emplace(data->begin(), data->end());
            });
            return address;
        }
        // Addresses come in stored order, oldest visit first, which is the reverse of the order of
        // the rows on the screen.
        std::vector<std::string> historyURLs()
        {
            std::vector<std::string> list;
            for (const auto& record : history().items())
                list.emplace_back(record["url"].stringValue());
            return list;
        }

        // Builds a fresh root, driver and navigation stack each time, so one test can show several
        // days or repeat a day under other settings. The reference returned is to the object held
        // by m_screen and must not be used after the next call.
        HistoryDayViewController& show(int day, User* owner)
        {
            m_screen = std::make_shared<HistoryDayViewController>(owner, day, [this](const WebURL& url) {
                // Asked before the address is stored, at the moment the screen calls the handler:
                // false means that the history had already been closed. The driver is created
                // after this lambda but before any row can be tapped.
                m_openedWhilePresented.push_back(m_driver->presented() != nullptr);
                m_opened.push_back(url);
            });
            // The old driver works on the old root, so it is released before that root is
            // replaced.
            m_driver.reset();
            m_root = std::make_shared<platform::ViewController>();
            m_driver = std::make_unique<ScreenDriver>(m_root);
            // The stack gets a plain controller at its bottom, so the day screen is the second of
            // two and has something to be popped back to. The count of controllers in the trash
            // button test depends on this.
            m_navigation = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
            m_root->present(m_navigation, false);
            m_navigation->pushViewController(m_screen, false);
            m_driver->settle();
            return *m_screen;
        }
        HistoryDayViewController& show(int day) { return show(day, &user()); }

        std::shared_ptr<platform::ViewController> m_root = std::make_shared<platform::ViewController>();
        std::shared_ptr<platform::NavigationController> m_navigation;
        std::shared_ptr<HistoryDayViewController> m_screen;
        std::unique_ptr<ScreenDriver> m_driver;
        std::vector<WebURL> m_opened;
        // Runs parallel to m_opened: entry i tells whether something was presented when address i
        // was opened.
        std::vector<bool> m_openedWhilePresented;
    };

    TEST_F(HistoryDayScreenTest, ADayThatIsNotThereShowsAnEmptyHistoryScreen)
    {
        visit("https://a.example/", "A", 0);
        // With one stored day, the valid position is 0. The cases are a position past the end, a
        // negative one, and a valid position without a user; each must give an empty screen and no
        // pages.
        for (auto [day, owner] : std::vector<std::pair<int, User*>> { { 1, &user() }, { -1, &user() }, { 0, nullptr } }) {
            auto& screen = show(day, owner);
            EXPECT_FALSE(screen.pages()) << day;
            EXPECT_EQ(m_driver->title(), localizedString("History"));
            EXPECT_TRUE(m_driver->visibleRowTexts().empty());
        }
    }

    TEST_F(HistoryDayScreenTest, RowsShowTheVisitsOfTheDayNewestFirstWithTimeTitleAndClock)
    {
        // 1440 minutes back is 10:00 on the previous day, so this visit must stay out of the rows
        // of day 0 and appear alone under day 1.
        visit("https://yesterday.example/", "Old", -24 * 60);
        visit("https://a.example/", "A", 0);
        visit("https://b.example/", "", 5);
        visit("https://c.example/", "C", 70);
        user().settings().setValue(Value(1), "showBookmarkDetails");

        auto& screen = show(0);
        EXPECT_EQ(m_driver->title(), history().days().at(0).first);
        // A row is the time, " - " and the title. The visit without a title keeps its separator
        // and ends in a space, with no address put in its place.
        EXPECT_EQ(m_driver->visibleRowTexts(),
            (std::vector<std::string> { timeText(70) + " - C", timeText(5) + " - ", timeText(0) + " - A" }));
        // Row 2 is the oldest of the three visits, the one to A at minute 0.
        auto cell = std::dynamic_pointer_cast<BookmarkCell>(screen.cellAt({ 0, 2 }));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->detail()->text(), "https://a.example/") << "the address below the title when details are on";
        ASSERT_TRUE(cell->iconView()->image());
        EXPECT_FALSE(cell->iconView()->isHidden());
        EXPECT_EQ(screen.scrollPositionId(), "history");
        EXPECT_EQ(screen.optimalPreferredWidth(), 450);

        show(1);
        EXPECT_EQ(m_driver->visibleRowTexts(), (std::vector<std::string> { timeText(-24 * 60) + " - Old" }));

        // The setting is changed before a new screen is made, so the cells compared here are built
        // with details off from the start.
        user().settings().setValue(Value(0), "showBookmarkDetails");
        auto& plain = show(0);
        auto row = std::dynamic_pointer_cast<BookmarkCell>(plain.cellAt({ 0, 2 }));
        ASSERT_TRUE(row);
        // A label without text and one with an empty text are both accepted.
        EXPECT_EQ(row->detail()->text().value_or(""), "") << "no address line with details off";
    }

    TEST_F(HistoryDayScreenTest, TappingARowClosesTheHistoryAndThenOpensThePage)
    {
        visit("https://a.example/page", "A", 0);
        show(0);
        m_driver->tapRow(timeText(0) + " - A");
        // Stops the test if nothing was opened, since the next line reads the first element.
        ASSERT_EQ(m_opened.size(), 1u);
        EXPECT_EQ(m_opened[0].absoluteString(), "https://a.example/page");
        EXPECT_EQ(m_openedWhilePresented, std::vector<bool> { false }) << "the presentation is gone first";
        EXPECT_FALSE(m_driver->presented());
    }

    TEST_F(HistoryDayScreenTest, ABackgroundTabKeepsTheHistoryOpen)
    {
        visit("https://a.example/", "A", 0);
        show(0);
        auto row = m_screen->cellAt({ 0, 0 });
        // The row's menu is reached through the first gesture recognizer of the content view,
        // which is put into its Began state directly. Another recognizer placed ahead of it would
        // make this line trigger the wrong one.
        row->contentView().gestureRecognizers().front()->recognize({ 10, 10 }, platform::GestureRecognizer::State::Began);
        m_driver->settle();
        ASSERT_NE(&m_driver->currentScreen(), m_screen.get()) << "the row's menu shows";
        auto* menu = dynamic_cast<TableViewController*>(&m_driver->currentScreen());
        ASSERT_TRUE(menu);
        auto& rows = menu->sections().at(0).cells;
        // The menu entry is looked up by its localized text, so the test does not depend on its
        // position. Cells without a label are skipped.
        auto background = std::ranges::find_if(rows, [](const auto& cell) {
            return cell->label() && cell->label()->text() == localizedString("OpenInBackgroundTab");
        });
        ASSERT_NE(background, rows.end());
        // The distance from the first cell is the row number within section 0, the section
        // searched above.
        menu->tableView().userTapRow({ 0, static_cast<int>(background - rows.begin()) });
        m_driver->settle();
        ASSERT_EQ(m_opened.size(), 1u);
        EXPECT_EQ(m_opened[0].destination(), URLDestionation::backgroundTab);
        // The row's menu has closed, but what the root presents is still the same navigation
        // stack, unlike after a plain tap on a row.
        EXPECT_EQ(m_driver->presented(), m_navigation.get());
    }

    TEST_F(HistoryDayScreenTest, SwipingDeletesTheVisitOfTheRowEvenAfterOtherTabsAddedVisits)
    {
        visit("https://a.example/", "A", 0);
        visit("https://b.example/", "B", 5);
        user().settings().setValue(Value(true), "supportDragForBookmarks");
        auto& screen = show(0);
        // Another tab visits a page of the same day: every position of the day moves by one.
        visit("https://c.example/", "C", 10);

        // The row at 0 still shows B, while the newest visit of the day is now C. Deleting by
        // position in the current history would remove C; the visit remembered for the row has to
        // decide.
        ASSERT_TRUE(m_driver->table()->userDeleteRow({ 0, 0 }));
        m_driver->settle();
        EXPECT_EQ(historyURLs(), (std::vector<std::string> { "https://a.example/", "https://c.example/" }));
        // C is in the history but not among the rows: the screen goes on with the visits it had
        // when it was shown, less the deleted one.
        EXPECT_EQ(m_driver->visibleRowTexts(), (std::vector<std::string> { timeText(0) + " - A" }));
        ASSERT_EQ(screen.pages()->second.size(), 1u);
        EXPECT_EQ(draggedAddress({ 0, 0 }), "https://a.example/") << "rows and visits stay in step";
    }

    TEST_F(HistoryDayScreenTest, AVisitMadeAgainSinceIsNotDeletedWithTheOldRow)
    {
        visit("https://a.example/", "A", 0);
        visit("https://b.example/", "B", 5);
        show(0);
        visit("https://a.example/", "A again", 10);

        // Row 1 stands for the visit to A at minute 0. The later visit at minute 10 has the same
        // address, so a deletion that matched the address alone would take it too.
        ASSERT_TRUE(m_driver->table()->userDeleteRow({ 0, 1 }));
        m_driver->settle();
        EXPECT_EQ(historyURLs(), (std::vector<std::string> { "https://b.example/", "https://a.example/" }))
            << "the newer visit is not the one the row showed";
        // The row disappears all the same, and the newer visit to A does not take its place.
        EXPECT_EQ(m_driver->visibleRowTexts(), (std::vector<std::string> { timeText(5) + " - B" }));
    }

    TEST_F(HistoryDayScreenTest, DeletingTheLastRowEmptiesTheDay)
    {
        visit("https://old.example/", "Old", -24 * 60);
        visit("https://a.example/", "A", 0);
        auto& screen = show(0);
        ASSERT_TRUE(m_driver->table()->userDeleteRow({ 0, 0 }));
        m_driver->settle();
        EXPECT_TRUE(m_driver->visibleRowTexts().empty());
        // The pages of the day are still there with an empty list, unlike for a day that never
        // existed, where pages() itself is empty.
        EXPECT_TRUE(screen.pages()->second.empty());
        EXPECT_EQ(historyURLs(), std::vector<std::string> { "https://old.example/" });
        // A day without visits is no longer counted, which leaves just the older one.
        EXPECT_EQ(history().days().size(), 1u);
    }

    TEST_F(HistoryDayScreenTest, TheTrashButtonDeletesTheShownDayOnlyAfterConfirmation)
    {
        visit("https://old.example/", "Old", -24 * 60);
        visit("https://a.example/", "A", 0);
        visit("https://b.example/", "B", 5);
        show(0);
        EXPECT_EQ(m_navigation->viewControllers().size(), 2u);

        m_driver->tapBarButton(localizedString("Delete"));
        ASSERT_TRUE(m_driver->alert());
        EXPECT_EQ(m_driver->alert()->message(), localizedString("DeleteDataDescription"));
        // Cancelling must leave both the three visits and the screen in place, as the two checks
        // below show.
        m_driver->chooseAlertAction("Cancel");
        EXPECT_EQ(historyURLs().size(), 3u);
        EXPECT_EQ(m_navigation->viewControllers().size(), 2u);

        // The second round runs in editing mode, so the button has to be reachable and work there
        // as well.
        m_screen->setEditing(true, false);
        m_driver->settle();
        m_driver->tapBarButton(localizedString("Delete"));
        m_driver->chooseAlertAction("OK");
        EXPECT_EQ(historyURLs(), std::vector<std::string> { "https://old.example/" });
        EXPECT_EQ(m_navigation->viewControllers().size(), 1u) << "the screen leaves its navigation stack";
    }

    TEST_F(HistoryDayScreenTest, DeletingTheDayLeavesVisitsOfOtherDaysThatMovedIntoItsPosition)
    {
        visit("https://old.example/", "Old", -24 * 60);
        visit("https://a.example/", "A", 0);
        show(1);
        // The newer day loses its only visit elsewhere: position 1 no longer names any day.
        history().removeURL("https://a.example/");
        m_driver->tapBarButton(localizedString("Delete"));
        m_driver->chooseAlertAction("OK");
        // The screen was showing the old day at position 1. That position is gone after the
        // removal, yet the visit it showed must still be deleted.
        EXPECT_TRUE(historyURLs().empty()) << "the shown day's visits go";

        // The history is empty by now, so the same two visits build the two days again for the
        // opposite case.
        visit("https://old.example/", "Old", -24 * 60);
        visit("https://a.example/", "A", 0);
        show(0);
        history().removeURL("https://a.example/");
        m_driver->tapBarButton(localizedString("Delete"));
        m_driver->chooseAlertAction("OK");
        // The only visit shown was already removed elsewhere, and the older day has moved up from
        // position 1 to 0. Deleting by position would wipe that day.
        EXPECT_EQ(historyURLs(), std::vector<std::string> { "https://old.example/" }) << "the day now at position 0 stays";
    }

    TEST_F(HistoryDayScreenTest, RowsAreDraggedOnlyWhenTheSettingAllowsIt)
    {
        visit("https://a.example/", "A", 0);
        // Each pass shows a new screen after the setting is written, so neither result depends on
        // an open screen noticing the change.
        for (bool allowed : { false, true }) {
            user().settings().setValue(Value(allowed), "supportDragForBookmarks");
            show(0);
            auto session = m_driver->table()->userBeginDrag({ 0, 0 });
            ASSERT_EQ(session != nullptr, allowed);
            EXPECT_FALSE(m_driver->table()->dropDelegate()) << "nothing is dropped on a day";
            if (!allowed)
                continue;
            EXPECT_EQ(draggedAddress({ 0, 0 }), "https://a.example/");
        }
    }

} // namespace

} // namespace vu::test
