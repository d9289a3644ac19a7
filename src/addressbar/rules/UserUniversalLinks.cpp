#include "addressbar/rules/UniversalLinksManager.h"
#include "users/User.h"

namespace vu {

// The rules live with the user, made on first use like its other stores.
UniversalLinksManager& User::universalLinks()
{
    if (!m_universalLinks)
        m_universalLinks = ItemsCollection::create<UniversalLinksManager>(this, folder());
    return static_cast<UniversalLinksManager&>(*m_universalLinks);
}

} // namespace vu
