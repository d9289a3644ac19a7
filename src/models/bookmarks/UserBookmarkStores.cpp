// The saved places and histories of a user. User declares them; they live here because the stores
// belong to this subsystem, which comes after the users.

#include "models/bookmarks/Bookmarks.h"
#include "models/bookmarks/History.h"
#include "models/bookmarks/ReadingList.h"
#include "models/bookmarks/SearchHistory.h"
#include "users/User.h"

namespace vu {

Bookmarks& User::bookmarks()
{
    if (!m_bookmarks)
        m_bookmarks = ItemsCollection::create<Bookmarks>(this, folder());
    return static_cast<Bookmarks&>(*m_bookmarks);
}

ReadingList& User::readingList()
{
    if (!m_readingList)
        m_readingList = ItemsCollection::create<ReadingList>(this, folder());
    return static_cast<ReadingList&>(*m_readingList);
}

History& User::history()
{
    if (!m_history)
        m_history = ItemsCollection::create<History>(this, folder());
    return static_cast<History&>(*m_history);
}

SearchHistory& User::searchHistory()
{
    if (!m_searchHistory)
        m_searchHistory = ItemsCollection::create<SearchHistory>(this, folder());
    return static_cast<SearchHistory&>(*m_searchHistory);
}

} // namespace vu
