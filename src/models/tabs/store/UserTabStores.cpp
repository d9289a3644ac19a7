// The tab stores of a user. User declares these two; they live here because the stores belong
// to this subsystem, which comes after the users.

#include "models/tabs/history/TabsHistory.h"
#include "models/tabs/store/TabSession.h"
#include "users/User.h"

namespace vu {

TabSession& User::tabSession()
{
    if (!m_tabSession)
        m_tabSession = std::make_unique<TabSession>(this, folder());
    return static_cast<TabSession&>(*m_tabSession);
}

TabsHistory& User::tabsHistory()
{
    if (!m_tabsHistory)
        m_tabsHistory = ItemsCollection::create<TabsHistory>(this, folder());
    return static_cast<TabsHistory&>(*m_tabsHistory);
}

} // namespace vu
