/*
 * Lists the days of the user's browsing history, opens the pages of a day and deletes single days
 * or everything. The titles in m_days feed the rows, and handlers keep a title that dayIndex turns
 * into a current position when it is needed, because positions shift as entries come and go. A
 * history may still be loading when the screen is made: buildSections then waits, and
 * historyDidLoad fills in the days and opens the default day if that was asked for. The day opened
 * last is stored in the history and cleared when this list appears again.
 */
#include "screens/settings/HistoryViewController.h"

#include "models/bookmarks/History.h"
#include "screens/bookmarks/HistoryDayViewController.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/UnicodeText.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "ui/controls/AlertController.h"
#include "ui/controls/ImageRoutines.h"
#include "ui/tables/BookmarkCell.h"
#include "users/User.h"

#include <algorithm>
#include <utility>

namespace vu {

namespace {

    constexpr std::string_view kHistoryScrollPositionId = "history";

    // Returns a shared pointer, so the screen stays alive until the handler that uses it has
    // finished.
    std::shared_ptr<HistoryViewController> historyScreen(const std::weak_ptr<platform::Responder>& weak)
    {
        return std::dynamic_pointer_cast<HistoryViewController>(weak.lock());
    }

    // Lowercases the stored value but not the searched text, which must arrive in lower case. A
    // missing value, or one that is not a string, does not match.
    bool containsLowercased(const platform::Dictionary& record, std::string_view key, std::string_view text)
    {
        auto* value = platform::find(record, key);
        auto* string = value ? value->string() : nullptr;
        return string && platform::lowercased(*string).find(text) != std::string::npos;
    }

} // namespace

HistoryViewController::HistoryViewController(User& user, OpenURLHandler openURLHandler)
    : TableViewController(platform::TableViewStyle::Plain)
    , m_openURLHandler(std::move(openURLHandler))
{
    setUser(&user);
    setTitle(localizedString("History"));
    setStandardNavigationBarAppearance(true);
    setSupportsSearch(true);
    loadDays();
}

History* HistoryViewController::history() const { return user() ? &user()->history() : nullptr; }

// Leaves the list empty when there is no user or the history is not loaded yet.
void HistoryViewController::loadDays()
{
    m_days.clear();
    auto* shown = history();
    // A history still read on a worker gives its days once it is in (buildSections waits for it).
    if (!shown || !shown->isLoaded())
        return;
    for (auto& [title, start] : shown->days())
        m_days.push_back(std::move(title));
}

// The day is a position in the history's current day index, so it should be looked up right before
// this call.
std::shared_ptr<platform::ViewController> HistoryViewController::dayViewController(int day)
{
    return std::make_shared<HistoryDayViewController>(user(), day, m_openURLHandler);
}

std::optional<std::vector<std::shared_ptr<platform::ViewController>>> HistoryViewController::defaultViewControllers()
{
    // The list lies at the bottom of the stack, so going back from a day leads to it.
    std::vector<std::shared_ptr<platform::ViewController>> stack { sharedController() };
    auto* shown = history();
    // The day opens on top once the history is in.
    if (shown && !shown->isLoaded()) {
        // historyDidLoad picks this up and pushes the day that cannot be determined yet.
        m_opensDefaultDayWhenLoaded = true;
        return stack;
    }
    if (auto day = shown ? shown->defaultDayIndex() : std::nullopt)
        stack.push_back(dayViewController(*day));
    return stack;
}

void HistoryViewController::configure()
{
    setScrollPositionId(std::string(kHistoryScrollPositionId));
    setOptimalPreferredWidth(kPreferredWidth);
}

void HistoryViewController::viewWillAppear(bool animated)
{
    TableViewController::viewWillAppear(animated);
    // The days show, so no day's pages do (whoever stacked a day's screen on this one: the
    // bookmarks bring back their own stack): the history opens at its days next time.
    auto* shown = history();
    if (shown && shown->isLoaded() && shown->defaultDayIndex())
        shown->setDefaultDay(std::nullopt);
    // A day may have been emptied from its own screen meanwhile: its row goes with it. The rows
    // stay as they are otherwise, since they find their day by title.
    auto shownDays = std::exchange(m_days, {});
    loadDays();
    // With rows A, B and C, a history that now has A and C lost B, so the rows are rebuilt. If it
    // has D, A, B and C, nothing went away and the old titles are put back, so that m_days goes on
    // matching the rows.
    bool dayWentAway = std::ranges::any_of(shownDays, [&](const auto& title) { return std::ranges::find(m_days, title) == m_days.end(); });
    if (dayWentAway)
        reloadSections();
    else
        m_days = std::move(shownDays);
}

std::optional<TableViewController::BarItems> HistoryViewController::rightBarItems()
{
    if (!m_trashItem) {
        std::weak_ptr<platform::Responder> weak = weak_from_this();
        m_trashItem = platform::BarButtonItem::make(std::nullopt, platform::Image::systemImage("trash"),
            platform::BarButtonItem::Style::Plain, "deleteAllAction:", [weak](platform::BarButtonItem&) {
                if (auto screen = historyScreen(weak))
                    screen->deleteAllAction();
            });
        // The button shows just an image, so it needs a spoken name.
        m_trashItem->setAccessibilityLabel(localizedString("Delete"));
    }
    return BarItems { m_trashItem };
}

void HistoryViewController::buildSections()
{
    // No rows are made while the history loads. historyDidLoad itself refreshes m_days and may
    // push a day, but does not rebuild the rows.
    if (waitsForRecords(history(), [this] { historyDidLoad(); }))
        return;
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    BookmarkCell::Options options { .icon = firstAvailableImage({ "folder" }) };
    for (const auto& title : m_days) {
        auto cell = BookmarkCell::make(title, std::nullopt, std::nullopt, options, [weak, title](bool) {
            if (auto screen = historyScreen(weak))
                screen->openDay(title);
        }, {});
        cell->setDeleteHandler([weak, title] {
            if (auto screen = historyScreen(weak))
                screen->deleteDay(title);
        });
        addCell(std::move(cell), 0);
    }
}

void HistoryViewController::historyDidLoad()
{
    loadDays();
    // The exchange clears the request, so the default day is opened once at most. The days above
    // are loaded in either case.
    if (!std::exchange(m_opensDefaultDayWhenLoaded, false))
        return;
    auto day = history()->defaultDayIndex();
    auto* navigation = navigationController();
    if (!day || !navigation)
        return;
    // Without animation, so it looks as if the day had been on the stack from the start.
    navigation->pushViewController(dayViewController(*day), false);
}

// The position is valid until the history changes, so callers look it up anew for each action.
// With the days "Today" and "Yesterday", "Yesterday" gives 1; a title that is gone gives nothing.
std::optional<int> HistoryViewController::dayIndex(const std::string& title) const
{
    auto* shown = history();
    if (!shown)
        return std::nullopt;
    const auto& days = shown->buildDayIndex();
    auto found = std::ranges::find(days, title, &History::Day::title);
    if (found == days.end())
        return std::nullopt;
    return static_cast<int>(found - days.begin());
}

void HistoryViewController::openDay(const std::string& title)
{
    auto day = dayIndex(title);
    auto* navigation = navigationController();
    if (!day || !navigation)
        return;
    auto pages = dayViewController(*day);
    // Remembered so that defaultViewControllers can open this day again; viewWillAppear forgets it
    // when the user returns to the list.
    history()->setDefaultDay(*day);
    navigation->pushViewController(std::move(pages), true);
}

void HistoryViewController::deleteDay(const std::string& title)
{
    auto row = std::ranges::find(m_days, title);
    if (row == m_days.end())
        return;
    if (auto day = dayIndex(title)) {
        auto* shown = history();
        // Highest position first, so that each removal leaves the ones still to go in place.
        auto positions = shown->buildDayIndex()[static_cast<std::size_t>(*day)].positions;
        // Runs over a copy of the positions, as the day index they came from may change with the
        // removals. For entries 5, 4 and 3, removing 5 first leaves 4 and 3 where they are;
        // starting with 3 would move the other two down by one.
        for (int position : positions)
            shown->removeItem(position);
    }
    // The title goes even when the history no longer has that day, so a stale row can still be
    // deleted.
    m_days.erase(row);
}

void HistoryViewController::deleteAllAction()
{
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    AlertController::confirm(localizedString("Delete"), localizedString("DeleteDataDescription"), this,
        [weak](bool confirmed) {
            // Nothing is deleted without a confirmation, or when the screen has gone while the
            // question was open.
            if (auto screen = historyScreen(weak); screen && confirmed)
                screen->deleteAll();
        });
}

void HistoryViewController::deleteAll()
{
    if (auto* shown = history())
        shown->removeAllItems();
    // Before the rebuild, since buildSections takes its rows from m_days.
    loadDays();
    reloadSections();
}

// A day matches by what its row shows or, failing that, by the title or address of one of its
// pages. The text is passed on unchanged and so must already be in lower case.
bool HistoryViewController::matchesSearch(std::string_view text, IndexPath stored, TableViewCell* cell)
{
    if (TableViewController::matchesSearch(text, stored, cell))
        return true;
    // By the row's own title: after a deletion the rows and `m_days` need not line up.
    auto* title = cell && cell->label() ? &cell->label()->text() : nullptr;
    // A cell without a label or text has no day to look into and does not match.
    auto day = title && *title ? dayIndex(**title) : std::nullopt;
    return day && dayContains(*day, text);
}

// The day must be a valid position from dayIndex; it is not checked here. The search ends at the
// first page that matches.
bool HistoryViewController::dayContains(int day, std::string_view lowercasedText) const
{
    auto* shown = history();
    const auto& records = shown->items();
    for (int position : shown->buildDayIndex()[static_cast<std::size_t>(day)].positions) {
        // A position past the end of the records, or a record that is not a dictionary, is
        // skipped.
        auto* record = position < static_cast<int>(records.size()) ? records[static_cast<std::size_t>(position)].dictionary()
                                                                    : nullptr;
        if (record && (containsLowercased(*record, "title", lowercasedText) || containsLowercased(*record, "url", lowercasedText)))
            return true;
    }
    return false;
}

} // namespace vu
