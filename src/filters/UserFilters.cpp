// The content-filter engine of a user. User declares it; it lives here because the engine
// belongs to content filtering, which comes after the users.

#include "filters/FilterManager.h"
#include "users/User.h"

namespace vu {

FilterManager& User::filters()
{
    if (!m_filters)
        m_filters = std::make_unique<FilterManager>(*this, folder());
    return static_cast<FilterManager&>(*m_filters);
}

} // namespace vu
