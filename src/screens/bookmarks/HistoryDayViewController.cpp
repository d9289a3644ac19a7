/*
 * Lists the visits of one history day and deletes them singly or together. The constructor reads
 * the day once into m_pages; the rows, the drag addresses and both kinds of deletion work from
 * that copy. A deletion must therefore update the history and m_pages alike, or rebuilt rows and
 * row numbers would no longer fit. Handlers in cells, the trash button and the alert hold the
 * screen weakly and do nothing once it is gone.
 */
#include "screens/bookmarks/HistoryDayViewController.h"

#include "foundation/url/WebURL.h"
#include "models/bookmarks/ListScreenOpening.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Locale.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "ui/controls/AlertController.h"
#include "ui/controls/ImageRoutines.h"
#include "ui/tables/BookmarkCell.h"
#include "users/Settings.h"
#include "users/User.h"

#include <fmt/format.h>

namespace vu {

namespace {

    std::shared_ptr<HistoryDayViewController> historyDayScreenOf(const std::weak_ptr<platform::Responder>& weak)
    {
        return std::dynamic_pointer_cast<HistoryDayViewController>(weak.lock());
    }

    // Gives the row text, the time in the current locale's short style followed by the page title,
    // such as "14:05 - Title". The date is left out because all rows belong to the same day.
    std::string visitText(const History::Entry& entry)
    {
        using Style = platform::DateFormatterStyle;
        auto time = platform::localizedString(platform::Date::fromTimeIntervalSinceReferenceDate(entry.date), Style::none,
            Style::shortStyle, platform::Locale::current());
        return fmt::format("{} - {}", time, entry.title);
    }

} // namespace

// Without a user the history is null too, so the screen has no rows and the title "History".
HistoryDayViewController::HistoryDayViewController(User* user, int day, OpenURLHandler openURLHandler)
    : HistoryDayViewController(user, user ? &user->history() : nullptr, day, std::move(openURLHandler))
{
}

// Keeps the history as a plain pointer without owning it, so the history must outlive the screen.
HistoryDayViewController::HistoryDayViewController(User* user, History* history, int day, OpenURLHandler openURLHandler)
    : TableViewController(platform::TableViewStyle::Plain)
    , m_day(day)
    , m_openURLHandler(std::move(openURLHandler))
    , m_history(history)
{
    setUser(user);
    setStandardNavigationBarAppearance(true);
    setSupportsSearch(true);
    if (m_history)
        m_pages = m_history->entriesOfDay(day);
    setTitle(m_pages ? m_pages->first : localizedString("History"));
}

void HistoryDayViewController::viewDidLoad()
{
    TableViewController::viewDidLoad();
    setDragAndDrop(user() && user()->settings().boolForKey("supportDragForBookmarks"), false);
}

void HistoryDayViewController::configure()
{
    setScrollPositionId(std::string(kScrollPositionId));
    setOptimalPreferredWidth(kPreferredWidth);
}

void HistoryDayViewController::buildSections()
{
    if (!m_pages)
        return;
    auto* owner = user();
    // The options are shared by the rows and only the icon is set anew for each entry. Without a
    // user, details are off.
    BookmarkCell::Options options { .showDetail = owner && owner->settings().showBookmarkDetails(),
        .hostDisplayMode = owner ? owner->settings().displayIDN2() : 2 };
    auto weak = std::weak_ptr<platform::Responder>(weak_from_this());
    for (const auto& entry : m_pages->second) {
        options.icon = squareTextImage(platform::Date::fromTimeIntervalSinceReferenceDate(entry.date));
        auto cell = BookmarkCell::make(visitText(entry), entry.url.url(), std::nullopt, options, {}, [weak](const WebURL& address) {
            if (auto screen = historyDayScreenOf(weak))
                screen->open(address);
        });
        // Captures the address and date by value: a reference into the entries would dangle once a
        // deletion shifts or destroys them.
        cell->setDeleteHandler([weak, url = entry.url, date = entry.date] {
            auto screen = historyDayScreenOf(weak);
            if (!screen || !screen->m_pages)
                return;
            auto& entries = screen->m_pages->second;
            // The date is compared as well as the address, because the same page can be visited
            // several times in a day.
            auto shown = std::ranges::find_if(entries, [&](const History::Entry& candidate) {
                return candidate.date == date && candidate.url.absoluteString() == url.absoluteString();
            });
            // A visit no longer in the snapshot was already deleted here, so the history is not
            // asked again.
            if (shown == entries.end())
                return;
            if (screen->m_history)
                screen->m_history->removeVisit(url, date);
            // Keeps the snapshot in step with the table, since dragWebURL finds an entry by its
            // row number.
            entries.erase(shown);
        });
        addCell(cell, 0);
    }
}

std::optional<TableViewController::BarItems> HistoryDayViewController::rightBarItems()
{
    // Made on first request and reused afterwards; its handler needs a weak reference to the
    // screen, which is not available during construction.
    if (!m_trashItem) {
        auto weak = std::weak_ptr<platform::Responder>(weak_from_this());
        m_trashItem = platform::BarButtonItem::make(std::nullopt, platform::Image::systemImage("trash"),
            platform::BarButtonItem::Style::Plain, "deleteAllAction:", [weak](platform::BarButtonItem&) {
                if (auto screen = historyDayScreenOf(weak))
                    screen->deleteAllAction();
            });
        m_trashItem->setAccessibilityLabel(localizedString("Delete"));
    }
    return BarItems { m_trashItem };
}

std::optional<std::string> HistoryDayViewController::dragWebURL(IndexPath path)
{
    // Rows were added in snapshot order, so the row is the index. With three entries, row 3 gives
    // no address.
    if (!m_pages || path.row < 0 || path.row >= static_cast<int>(m_pages->second.size()))
        return std::nullopt;
    return m_pages->second[static_cast<std::size_t>(path.row)].url.absoluteString();
}

void HistoryDayViewController::deleteAllAction()
{
    auto weak = std::weak_ptr<platform::Responder>(weak_from_this());
    // The answer arrives later, so the screen is looked up again, and the strong reference keeps
    // it alive while deleteDay pops it.
    AlertController::confirm(localizedString("Delete"), localizedString("DeleteDataDescription"), this, [weak](bool confirmed) {
        auto screen = historyDayScreenOf(weak);
        if (confirmed && screen)
            screen->deleteDay();
    });
}

void HistoryDayViewController::open(const WebURL& address) { openFromListScreen(*this, address, m_openURLHandler); }

void HistoryDayViewController::deleteDay()
{
    // Only the visits this screen shows: the day's position in the history may name another day
    // by now, and visits made since belong to no row here.
    if (m_history && m_pages) {
        for (const auto& entry : m_pages->second)
            m_history->removeVisit(entry.url, entry.date);
        // Cleared after the loop that reads it, so a rebuild while the screen leaves shows no
        // deleted visits.
        m_pages->second.clear();
    }
    // The screen leaves even if there was no history or day to delete from.
    if (auto* navigation = navigationController())
        navigation->popViewController(true);
}

} // namespace vu
