// The universal-link rules of a user. User declares the accessor; it lives here because the
// rules belong to this subsystem, which comes after the users.

#include "models/addressbar/rules/UniversalLinksManager.h"
#include "users/User.h"

namespace vu {

UniversalLinksManager& User::universalLinkManager()
{
    if (!m_universalLinkManager)
        m_universalLinkManager = ItemsCollection::create<UniversalLinksManager>(this, folder());
    return static_cast<UniversalLinksManager&>(*m_universalLinkManager);
}

} // namespace vu
