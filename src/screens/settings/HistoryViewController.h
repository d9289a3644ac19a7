#pragma once

#include "ui/tables/TableViewController.h"
#include "ui/tables/ViewControllerPresentation.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class BarButtonItem;
}

namespace vu {

class History;
class WebURL;

// A user's page history by calendar day, newest day first: a tap opens the day's pages, a swipe
// deletes a day and the trash button the whole history. A search keeps the days whose pages
// have the text in their title or address. The day whose pages were showing when the history
// was closed opens again on top of it.
//
// Rows name their day by its title: they find the day's group in the history when they are used,
// so days added while the screen is up (a tab visits a page after midnight) never shift them.
class HistoryViewController : public TableViewController, public PopoverContent {
public:
    using OpenURLHandler = std::function<void(const WebURL&)>;

    static constexpr double kPreferredWidth = 450;

    HistoryViewController(User&, OpenURLHandler);

    // The day titles the rows show, taken when the screen was made.
    const std::vector<std::string>& days() const { return m_days; }
    const OpenURLHandler& openURLHandler() const { return m_openURLHandler; }

    // The history shown; the synced-history screens show another one.
    virtual History* history() const;
    // The list of the pages of the day at that position of the history's days.
    virtual std::shared_ptr<platform::ViewController> dayViewController(int day);
    // This screen, and on top of it the day that was showing when the history was last closed.
    std::optional<std::vector<std::shared_ptr<platform::ViewController>>> defaultViewControllers() override;

    void viewWillAppear(bool animated) override;
    // Asks first, then deletes every visit.
    void deleteAllAction();

protected:
    void configure() override;
    void buildSections() override;
    std::optional<BarItems> rightBarItems() override;
    bool matchesSearch(std::string_view text, IndexPath stored, TableViewCell*) override;

    // Fills the rows' titles from history(): a subclass whose history is its own calls it once
    // that history is set.
    void loadDays();

private:
    // The position of the first of the history's day groups with that title.
    std::optional<int> dayIndex(const std::string& title) const;
    void openDay(const std::string& title);
    void deleteDay(const std::string& title);
    void deleteAll();
    bool dayContains(int day, std::string_view lowercasedText) const;
    void historyDidLoad();

    std::vector<std::string> m_days;
    OpenURLHandler m_openURLHandler;
    std::shared_ptr<platform::BarButtonItem> m_trashItem;
    // The history was still read when the screen opened: the remembered day opens once it is in.
    bool m_opensDefaultDayWhenLoaded { false };
};

} // namespace vu
