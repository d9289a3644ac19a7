// The start page of a user. User declares it; it lives here because the store belongs to this
// subsystem, which comes after the users.

#include "models/startpage/Quickstarter.h"
#include "users/User.h"

namespace vu {

Quickstarter& User::quickstarter()
{
    if (!m_quickstarter)
        m_quickstarter = ItemsCollection::create<Quickstarter>(this, folder());
    return static_cast<Quickstarter&>(*m_quickstarter);
}

} // namespace vu
