/*
 * Makes the history store before the base exists: the public constructor passes it to the private
 * one, which lends the base a raw pointer and then moves ownership into the member. A null user
 * gives a null store.
 */
#include "screens/accounts/FirefoxHistoryDayViewController.h"

#include "screens/accounts/SyncedFirefoxScreens.h"
#include "models/bookmarks/History.h"

namespace vu {

FirefoxHistoryDayViewController::FirefoxHistoryDayViewController(User* user, int day, OpenURLHandler handler)
    : FirefoxHistoryDayViewController(user, user ? makeSyncedFirefoxHistory(*user) : nullptr, day, std::move(handler))
{
}

FirefoxHistoryDayViewController::FirefoxHistoryDayViewController(
    User* user, std::unique_ptr<History> history, int day, OpenURLHandler handler)
    : HistoryDayViewController(user, history.get(), day, std::move(handler))
    , m_syncedHistory(std::move(history))
{
}

FirefoxHistoryDayViewController::~FirefoxHistoryDayViewController() = default;

} // namespace vu
