// The content-filter engine, the cookie filters and the URL rewrite rule sets of a user. User
// declares them; they live here because they belong to content filtering, which comes after the
// users.

#include "models/filters/CookieFilterManager.h"
#include "models/filters/FilterManager.h"
#include "models/filters/URLRewriteManager.h"
#include "users/User.h"

namespace vu {

FilterManager& User::filters()
{
    if (!m_filters)
        m_filters = std::make_unique<FilterManager>(*this, folder());
    return static_cast<FilterManager&>(*m_filters);
}

CookieFilterManager& User::cookieFilters()
{
    if (!m_cookieFilters)
        m_cookieFilters = std::make_unique<CookieFilterManager>(*this, folder());
    return static_cast<CookieFilterManager&>(*m_cookieFilters);
}

URLRewriteManager& User::urlRewrites()
{
    if (!m_urlRewrites)
        m_urlRewrites = ItemsCollection::create<URLRewriteManager>(this, folder());
    return static_cast<URLRewriteManager&>(*m_urlRewrites);
}

} // namespace vu
