/*
 * Lists the synced history by day from a store it owns. During the base's construction a virtual
 * call can't reach this class's history(), so loadDays() has to run again once m_syncedHistory is
 * set.
 */
#include "screens/accounts/FirefoxHistoryViewController.h"

#include "screens/accounts/FirefoxHistoryDayViewController.h"
#include "screens/accounts/SyncedFirefoxScreens.h"
#include "models/bookmarks/History.h"

namespace vu {

FirefoxHistoryViewController::FirefoxHistoryViewController(User& user, OpenURLHandler handler)
    : HistoryViewController(user, std::move(handler))
    , m_syncedHistory(makeSyncedFirefoxHistory(user))
{
    // The base listed the days before this screen's own history was there.
    loadDays();
}

FirefoxHistoryViewController::~FirefoxHistoryViewController() = default;

std::shared_ptr<platform::ViewController> FirefoxHistoryViewController::dayViewController(int day)
{
    return std::make_shared<FirefoxHistoryDayViewController>(user(), day, openURLHandler());
}

} // namespace vu
