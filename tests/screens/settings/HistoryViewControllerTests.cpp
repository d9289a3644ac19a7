/*
 * Checks the screen that groups a user's history by day. Tests add visits at fixed times, open the
 * screen in a driven navigation stack, and compare its rows with the stored history and with the
 * day remembered in the settings. The history keeps its entries in the order they were added,
 * whereas the screen lists the last one's day first, so day 0 is normally the newest. Visits are
 * added before open() unless a test is about a history that changes under an open screen.
 */
#include "models/bookmarks/BookmarksTestSupport.h"

#include "foundation/url/WebURL.h"
#include "models/bookmarks/History.h"
#include "screens/bookmarks/HistoryDayViewController.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "screens/settings/HistoryViewController.h"
#include "platform/foundation/PropertyList.h"
#include "support/BusyWorkers.h"
#include "support/ui/ScreenDriver.h"
#include "ui/tables/TableViewCell.h"

#include <fmt/format.h>

namespace vu::test {

namespace {

    using platform::Value;

    // Berlin went from winter to summer time at 02:00 on 31 March 2024.
    constexpr double kMarch30Evening = 733530600; // 2024-03-30 23:30 CET
    // The times are seconds from the start of 2001 in UTC, and the clock times beside them hold in
    // Berlin's zone. This one is 7200 seconds after the evening before.
    constexpr double kMarch31Night = 733537800; // 2024-03-31 01:30 CET
    // Only 3600 seconds after the night visit, though the clock shows two hours more, because the
    // hour from 02:00 to 03:00 was skipped. That makes 31 March 23 hours long, so dividing by
    // 86400 would not find its bounds.
    constexpr double kMarch31Morning = 733541400; // 2024-03-31 03:30 CEST
    constexpr double kApril1Night = 733617000; // 2024-04-01 00:30 CEST
    // Added only to a time on 1 April, after the change, so it lands on the same clock time a day
    // later.
    constexpr double kOneDay = 86400;

    // The title a row should have for the day of that moment. Times of one day give the same text:
    // the night and the morning of 31 March are interchangeable here. It uses the current zone and
    // locale, so no date text is written out in the tests.
    std::string dayTitle(double seconds)
    {
        using Style = platform::DateFormatterStyle;
        auto zone = platform::TimeZone::current();
        return platform::localizedString(zone.startOfDay(platform::Date::fromTimeIntervalSinceReferenceDate(seconds)),
            Style::mediumStyle, Style::none, platform::Locale::current(), zone);
    }

    class HistoryScreenTest : public BookmarksTest {
    protected:
        // Set before a test records its first visit, and far above the few visits that the tests
        // add one by one.
        HistoryScreenTest() { user().settings().setValue(Value(1000), "historySize"); }
        // Members are destroyed in reverse order, so m_opened would otherwise go before the
        // driver, while the screen's handler still refers to it.
        ~HistoryScreenTest() override { m_driver.reset(); }

        History& history() { return user().history(); }
        void visit(std::string_view address, std::string_view title, double seconds)
        {
            history().addVisit(platform::URL::create(address), title, platform::Date::fromTimeIntervalSinceReferenceDate(seconds));
        }
        // The old driver goes before the screen it shows is replaced. The test keeps its own
        // pointer to the new screen, to ask it directly and to compare it with the one on top.
        HistoryViewController& open()
        {
            m_driver.reset();
            m_screen = std::make_shared<HistoryViewController>(user(), [this](const WebURL& url) { m_opened.push_back(url); });
            m_driver.emplace(std::make_shared<platform::NavigationController>(m_screen));
            return *m_screen;
        }
        // The rows the table shows, search applied.
        std::vector<std::string> rows() { return m_driver->visibleRowTexts(); }
        // Null unless a day's screen is on top, so tests use it to tell whether a day opened.
        HistoryDayViewController* dayList() { return dynamic_cast<HistoryDayViewController*>(&m_driver->currentScreen()); }
        // In stored order, which is oldest first when the visits were added by date: the reverse
        // of the rows.
        std::vector<std::string> historyURLs()
        {
            std::vector<std::string> list;
            for (const auto& record : history().items())
                list.emplace_back(record["url"].stringValue());
            return list;
        }
        // A null value means that no day is remembered.
        Value rememberedDay() { return user().settings().valueForKey("historyDefaultDay"); }

        std::shared_ptr<HistoryViewController> m_screen;
        std::optional<ScreenDriver> m_driver;
        std::vector<WebURL> m_opened;
    };

} // namespace

TEST_F(HistoryScreenTest, ListsTheDaysNewestFirstAcrossAChangeOfTime)
{
    visit("https://a.example/", "A", kMarch30Evening);
    visit("https://b.example/", "B", kMarch31Night);
    visit("https://c.example/", "C", kMarch31Morning);
    visit("https://d.example/", "D", kApril1Night);
    auto& screen = open();
    EXPECT_EQ(m_driver->title(), localizedString("History"));
    EXPECT_EQ(screen.optimalPreferredWidth(), 450);
    EXPECT_EQ(screen.scrollPositionId(), "history");
    EXPECT_TRUE(screen.supportsSearch());
    // Four visits make three rows, as the two of 31 March share one.
    EXPECT_EQ(rows(), (std::vector { dayTitle(kApril1Night), dayTitle(kMarch31Morning), dayTitle(kMarch30Evening) }));
    auto items = screen.navigationItem().rightBarButtonItems();
    EXPECT_TRUE(std::ranges::any_of(items, [](auto& item) { return item->actionName() == "deleteAllAction:"; }));

    m_driver->tapRow(dayTitle(kMarch31Night));
    ASSERT_TRUE(dayList());
    // Days count from the newest: 1 April is 0, 31 March 1 and 30 March 2.
    EXPECT_EQ(dayList()->day(), 1);
    ASSERT_TRUE(dayList()->pages());
    EXPECT_EQ(dayList()->pages()->second.size(), 2u) << "both sides of the change are one day";
}

// A long history is read on a worker at its first use: the screen shows at once, and its days,
// with the day it was closed at on top, once the history is in.
TEST_F(HistoryScreenTest, AHistoryStillReadShowsItsDaysAndItsRememberedDayOnceItIsIn)
{
    // Half of the pages fall on 30 March and half on 1 April. They are written straight to the
    // storage file, because adding them as visits would already load the history that has to be
    // still unread when the screen opens.
    platform::Array pages;
    for (int index = 0; index < 6000; ++index) {
        pages.emplace_back(platform::Dictionary { { "url", Value(fmt::format("https://page{}.example/", index)) },
            { "title", Value(fmt::format("Page {}", index)) }, { "date", Value(index < 3000 ? kMarch30Evening : kApril1Night) } });
    }
    auto file = *user().folder() / History::kStorageFileName;
    std::filesystem::create_directories(file.parent_path());
    ASSERT_TRUE(platform::writePropertyListFile(file, Value(pages)));
    // A smaller file would not be left to a worker, and the checks made before the release would
    // then prove nothing.
    ASSERT_GE(std::filesystem::file_size(file), ItemsCollection::kWorkerLoadSize);
    // A day is remembered as the time at which it starts, in seconds, so the test stores it in
    // that form.
    auto remembered = platform::TimeZone::current().startOfDay(platform::Date::fromTimeIntervalSinceReferenceDate(kMarch30Evening));
    user().settings().setValue(Value(remembered.timeIntervalSinceReferenceDate()), "historyDefaultDay");

    // Holds the workers until release(), which gives the test time to look at the screen before
    // the history has been read.
    BusyWorkers workers;
    auto screen = std::make_shared<HistoryViewController>(user(), nullptr);
    auto navigation = std::make_shared<platform::NavigationController>();
    // The screen itself names the stack to begin with; showing it alone would pass over the
    // remembered day.
    navigation->setViewControllers(*screen->defaultViewControllers());
    m_driver.emplace(navigation);
    EXPECT_TRUE(rows().empty());
    EXPECT_FALSE(dayList());
    EXPECT_FALSE(history().isLoaded()) << "nothing waited for it";
    workers.release();
    settle();
    m_driver->settle();
    ASSERT_TRUE(dayList()) << "the remembered day opened on top";
    EXPECT_EQ(dayList()->day(), 1);
    ASSERT_TRUE(dayList()->pages());
    EXPECT_EQ(dayList()->pages()->second.size(), 3000u);
    m_driver->goBack();
    EXPECT_EQ(rows(), (std::vector { dayTitle(kApril1Night), dayTitle(kMarch30Evening) }));
}

TEST_F(HistoryScreenTest, AnEntryWithoutADateIsADayOfItsOwnAndBreaksNothing)
{
    visit("https://a.example/", "A", kMarch30Evening);
    auto records = history().items();
    // At the front, the oldest place in the stored order, so its day comes last among the rows.
    records.insert(records.begin(), Value(platform::Dictionary { { "url", Value("https://undated.example/") } }));
    history().setItems(records);
    open();
    // An entry without a date counts as time 0, so its row carries the title of the day that holds
    // the reference date.
    EXPECT_EQ(rows(), (std::vector { dayTitle(kMarch30Evening), dayTitle(0) }));
    m_driver->search("undated");
    EXPECT_EQ(rows(), std::vector { dayTitle(0) });
}

TEST_F(HistoryScreenTest, OpeningADayRemembersItUntilTheUserGoesBackToTheDays)
{
    visit("https://a.example/", "A", kMarch30Evening);
    visit("https://d.example/", "D", kApril1Night);
    open();
    EXPECT_EQ(m_screen->defaultViewControllers()->size(), 1u) << "no day remembered";

    m_driver->tapRow(dayTitle(kMarch30Evening));
    ASSERT_TRUE(dayList());
    EXPECT_TRUE(dayList()->openURLHandler()) << "pages open through the history's handler";
    auto dayStart = platform::TimeZone::current().startOfDay(platform::Date::fromTimeIntervalSinceReferenceDate(kMarch30Evening));
    // The start of the day is stored, not its index, which would shift when a newer day begins.
    EXPECT_EQ(rememberedDay(), Value(dayStart.timeIntervalSinceReferenceDate()));

    // The history closed while the day showed opens inside that day.
    auto reopened = std::make_shared<HistoryViewController>(user(), nullptr);
    auto stack = reopened->defaultViewControllers();
    // The list of days lies beneath the remembered day, so the user can still go back to it.
    ASSERT_EQ(stack->size(), 2u);
    EXPECT_EQ(stack->front(), reopened);
    auto* remembered = dynamic_cast<HistoryDayViewController*>(stack->back().get());
    ASSERT_TRUE(remembered);
    EXPECT_EQ(remembered->day(), 1);

    m_driver->goBack();
    EXPECT_TRUE(rememberedDay().isNull()) << "back at the days, nothing is remembered";
    EXPECT_EQ(m_screen->defaultViewControllers()->size(), 1u);

    // Going back from a remembered day forgets it too.
    m_driver->tapRow(dayTitle(kMarch30Evening));
    // Closes the history while the day shows, without going back, so the day stays remembered for
    // the next screen.
    m_driver.reset();
    auto again = std::make_shared<HistoryViewController>(user(), nullptr);
    auto navigation = std::make_shared<platform::NavigationController>();
    navigation->setViewControllers(*again->defaultViewControllers());
    m_driver.emplace(navigation);
    ASSERT_TRUE(dayList());
    m_driver->goBack();
    EXPECT_TRUE(rememberedDay().isNull());
}

TEST_F(HistoryScreenTest, RowsFindTheirDayByTitleWhenANewDayBeginsMeanwhile)
{
    visit("https://a.example/", "A", kMarch30Evening);
    visit("https://d.example/", "D", kApril1Night);
    open();
    // Added while the screen is open: the table still has two rows, but the history now holds
    // three days.
    visit("https://new.example/", "New", kApril1Night + kOneDay);

    m_driver->tapRow(dayTitle(kMarch30Evening));
    ASSERT_TRUE(dayList());
    // The tapped row is number 1 in the table, but the new day has moved 30 March to index 2 in
    // the history. Using the row number would open 1 April.
    EXPECT_EQ(dayList()->day(), 2);
    EXPECT_EQ(dayList()->pages()->first, dayTitle(kMarch30Evening));
    m_driver->goBack();

    // Row 0 still shows 1 April, while day 0 of the history is now 2 April.
    ASSERT_TRUE(m_driver->table()->userDeleteRow({ 0, 0 }));
    m_driver->settle();
    EXPECT_EQ(historyURLs(), (std::vector<std::string> { "https://a.example/", "https://new.example/" }))
        << "the 1 April visit went, not the newer day's";
    // The screen's own list of days: it lost the deleted day but has not taken in 2 April, whose
    // visit is still stored.
    EXPECT_EQ(m_screen->days(), std::vector { dayTitle(kMarch30Evening) });
}

TEST_F(HistoryScreenTest, DeletingADayOfSeveralPagesRemovesJustThosePages)
{
    visit("https://a.example/", "A", kMarch30Evening);
    // The three pages of 31 March lie at positions 1 to 3 of the six stored, so a range that is
    // off by one at either end would take A or D1 with it.
    visit("https://b1.example/", "B1", kMarch31Morning);
    visit("https://b2.example/", "B2", kMarch31Morning + 60);
    visit("https://b3.example/", "B3", kMarch31Morning + 120);
    visit("https://d1.example/", "D1", kApril1Night);
    visit("https://d2.example/", "D2", kApril1Night + 60);
    open();
    ASSERT_EQ(rows(), (std::vector { dayTitle(kApril1Night), dayTitle(kMarch31Morning), dayTitle(kMarch30Evening) }));

    ASSERT_TRUE(m_driver->table()->userDeleteRow({ 0, 1 }));
    m_driver->settle();
    EXPECT_EQ(historyURLs(),
        (std::vector<std::string> { "https://a.example/", "https://d1.example/", "https://d2.example/" }))
        << "the days before and after keep their pages";
    EXPECT_EQ(rows(), (std::vector { dayTitle(kApril1Night), dayTitle(kMarch30Evening) }));
}

// Edit is a mode a person sees: the button says Done, every day has its delete mark, a click on
// one deletes that day, and Done ends the mode.
TEST_F(HistoryScreenTest, EditShowsADeleteMarkOnEveryDayAndDoneEndsIt)
{
    visit("https://a.example/", "A", kMarch30Evening);
    visit("https://b.example/", "B", kMarch31Morning);
    visit("https://d.example/", "D", kApril1Night);
    open();
    m_driver->tapBarButton(localizedString("Edit"));
    EXPECT_TRUE(m_screen->isEditing());
    // Counts only the cells in view, which is enough as the three days fit on the screen.
    auto marks = [&] {
        int count = 0;
        for (auto* row : m_driver->table()->visibleCells())
            count += row->editingControl() != nullptr;
        return count;
    };
    EXPECT_EQ(marks(), 3) << "a delete mark on every day";

    // The mark deletes its day at once: no alert is answered here, unlike when everything is
    // deleted.
    m_driver->tap(*m_driver->table()->cellForRow({ 0, 1 })->editingControl());
    EXPECT_EQ(rows(), (std::vector { dayTitle(kApril1Night), dayTitle(kMarch30Evening) }));
    EXPECT_EQ(historyURLs(), (std::vector<std::string> { "https://a.example/", "https://d.example/" }));
    EXPECT_TRUE(m_screen->isEditing()) << "still editing after a deletion";

    m_driver->tapBarButton(localizedString("Done"));
    EXPECT_FALSE(m_screen->isEditing());
    EXPECT_EQ(marks(), 0);
    m_driver->tapRow(dayTitle(kApril1Night));
    EXPECT_TRUE(dayList()) << "a day opens again";
}

TEST_F(HistoryScreenTest, ADayEmptiedFromItsOwnScreenIsGoneFromTheDaysOnTheWayBack)
{
    visit("https://a.example/", "A", kMarch30Evening);
    visit("https://d1.example/", "D1", kApril1Night);
    visit("https://d2.example/", "D2", kApril1Night + 60);
    open();
    m_driver->tapRow(dayTitle(kApril1Night));
    ASSERT_TRUE(dayList());
    // The day's own screen asks before it deletes, hence the OK below. It then leaves by itself,
    // as the test never goes back.
    dayList()->deleteAllAction();
    m_driver->settle();
    m_driver->chooseAlertAction(localizedString("OK"));
    m_driver->settle();

    EXPECT_EQ(&m_driver->currentScreen(), m_screen.get()) << "back at the days";
    EXPECT_EQ(historyURLs(), std::vector<std::string> { "https://a.example/" });
    EXPECT_EQ(rows(), std::vector { dayTitle(kMarch30Evening) }) << "no row left for the emptied day";
}

TEST_F(HistoryScreenTest, TwoGroupsOfOneTitleActOnTheFirst)
{
    // Stored out of date order: the 30 March visit comes after the 1 April one.
    visit("https://old.example/", "Old", kMarch30Evening);
    visit("https://d.example/", "D", kApril1Night);
    visit("https://late.example/", "Late", kMarch30Evening + 60);
    open();
    // A group is a run of neighbouring entries of one day. The 1 April visit splits those of 30
    // March, so that title appears twice.
    EXPECT_EQ(rows(), (std::vector { dayTitle(kMarch30Evening), dayTitle(kApril1Night), dayTitle(kMarch30Evening) }));

    m_driver->tapRow(dayTitle(kMarch30Evening));
    ASSERT_TRUE(dayList());
    EXPECT_EQ(dayList()->day(), 0);
    m_driver->goBack();

    // Row 2 is the group of "Old", but the day is looked up by title and the first match is group
    // 0, that of "Late". So "Late" goes and "Old" stays.
    ASSERT_TRUE(m_driver->table()->userDeleteRow({ 0, 2 }));
    m_driver->settle();
    EXPECT_EQ(historyURLs(), (std::vector<std::string> { "https://old.example/", "https://d.example/" }))
        << "the first group of that title went";
    EXPECT_EQ(m_screen->days(), (std::vector { dayTitle(kApril1Night), dayTitle(kMarch30Evening) }));
}

TEST_F(HistoryScreenTest, SearchKeepsTheDaysWhosePagesHoldTheText)
{
    visit("https://a.example/deep/page", "Start", kMarch30Evening);
    visit("https://wiki.example/", "Some WIKI Article", kMarch31Morning);
    visit("https://d.example/", "D", kApril1Night);
    open();
    struct SearchCase {
        std::string text;
        std::vector<std::string> days;
    };
    // In turn: a match in an address, one in a title regardless of case, one in every day, one on
    // the day's own title, and none.
    const SearchCase cases[] = {
        { "deep/page", { dayTitle(kMarch30Evening) } },
        { "wiki article", { dayTitle(kMarch31Morning) } },
        { "example", { dayTitle(kApril1Night), dayTitle(kMarch31Morning), dayTitle(kMarch30Evening) } },
        { dayTitle(kApril1Night), { dayTitle(kApril1Night) } },
        { "nowhere", {} },
    };
    for (const auto& search : cases) {
        SCOPED_TRACE(search.text);
        // The cases share one screen, so each search must also bring back days that the one before
        // had hidden: "example" shows all three after "wiki article" left one.
        m_driver->search(search.text);
        EXPECT_EQ(rows(), search.days);
    }
}

TEST_F(HistoryScreenTest, DeletingEverythingAsksFirst)
{
    visit("https://a.example/", "A", kMarch30Evening);
    visit("https://d.example/", "D", kApril1Night);
    open();
    m_screen->deleteAllAction();
    m_driver->settle();
    ASSERT_TRUE(m_driver->alert());
    EXPECT_EQ(m_driver->alert()->title(), localizedString("Delete"));
    m_driver->chooseAlertAction(localizedString("Cancel"));
    // Cancel leaves both the stored visits and the rows as they were.
    EXPECT_EQ(history().count(), 2);
    EXPECT_EQ(rows().size(), 2u);

    m_screen->deleteAllAction();
    m_driver->settle();
    m_driver->chooseAlertAction(localizedString("OK"));
    EXPECT_EQ(history().count(), 0);
    EXPECT_TRUE(rows().empty()) << "emptied at once";
    // A fresh screen for the same user has no days either, so the history itself was emptied and
    // not just the open table.
    EXPECT_TRUE(HistoryViewController(user(), nullptr).days().empty());
}

} // namespace vu::test
