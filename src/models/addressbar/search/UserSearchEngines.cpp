// The search engines of a user. User declares the accessor; it lives here because the engines
// belong to this subsystem, which comes after the users.

#include "models/addressbar/search/SearchEngines.h"
#include "users/User.h"

namespace vu {

SearchEngines& User::searchEngines()
{
    if (!m_searchEngines)
        m_searchEngines = ItemsCollection::create<SearchEngines>(this, folder());
    return static_cast<SearchEngines&>(*m_searchEngines);
}

} // namespace vu
