#pragma once

#include "models/bookmarks/History.h"
#include "ui/tables/TableViewController.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {
class BarButtonItem;
}

namespace vu {

class WebURL;

// One day of a page history: a row per visit, newest first, with the visit's time, the page
// title and a clock face. A tap closes the presentation and opens the page; a swipe deletes the
// visit and the trash button deletes the whole day after a confirmation.
//
// The screen shows a snapshot of the day taken when it is made. Deletions name their visits by
// address and visit date, never by a position in the history: other tabs add visits while the
// screen is up, which moves every position.
//
// The user's own history by default; the synced-history screens pass the history they show.
class HistoryDayViewController : public TableViewController {
public:
    using OpenURLHandler = std::function<void(const WebURL&)>;
    using Pages = std::pair<std::string, std::vector<History::Entry>>;

    static constexpr double kPreferredWidth = 450;
    static constexpr std::string_view kScrollPositionId = "history";

    // The day at `day` of the user's history (User::history); without a user the screen is empty.
    HistoryDayViewController(User*, int day, OpenURLHandler);

    // The shown day (its title and its visits), or nothing when `day` named no day.
    const std::optional<Pages>& pages() const { return m_pages; }
    int day() const { return m_day; }
    const OpenURLHandler& openURLHandler() const { return m_openURLHandler; }
    void setOpenURLHandler(OpenURLHandler handler) { m_openURLHandler = std::move(handler); }
    // The history the screen shows and deletes from; nothing when it has none.
    History* history() const { return m_history; }

    void viewDidLoad() override;
    // Asks to delete the day; a confirmation deletes its visits and leaves the screen.
    void deleteAllAction();

protected:
    // For a history other than the user's (the synced history of an account).
    HistoryDayViewController(User*, History*, int day, OpenURLHandler);

    void configure() override;
    void buildSections() override;
    std::optional<BarItems> rightBarItems() override;
    std::optional<std::string> dragWebURL(IndexPath) override;

private:
    void open(const WebURL&);
    void deleteVisit(const WebURL&);
    void deleteDay();

    std::optional<Pages> m_pages;
    int m_day { 0 };
    OpenURLHandler m_openURLHandler;
    History* m_history { nullptr };
    std::shared_ptr<platform::BarButtonItem> m_trashItem;
};

} // namespace vu
