// The users' questions that content filtering answers: the ".defaults" copies of each user's
// filter engine and cookie filters, which a guest's settings save and restore with the other
// stores; the cookie filters' stamp and count; the URL rewrite rule sets as a user collection.

#include "app/AppUserServices.h"

#include "models/filters/CookieFilterManager.h"
#include "models/filters/FilterManager.h"
#include "models/filters/URLRewriteManager.h"
#include "users/User.h"

namespace vu {

void AppUserServices::saveFilterDefaults(User& user, UserStore store)
{
    if (store == UserStore::cookieFilters)
        user.cookieFilters().saveDefaults();
    else
        user.filters().saveDefaults();
}

void AppUserServices::restoreFilterDefaults(User& user, UserStore store)
{
    if (store == UserStore::cookieFilters)
        user.cookieFilters().restoreDefaults();
    else
        user.filters().restoreDefaults();
}

ItemsCollection* AppUserServices::filtersCollection(User& user, UserStore store)
{
    return store == UserStore::urlRewrites ? &user.urlRewrites() : nullptr;
}

void AppUserServices::markCookieFiltersChanged(User& user) { user.cookieFilters().markChanged(); }

std::optional<int> AppUserServices::cookieRuleCount(User& user) { return user.cookieFilters().cookieRuleCount(); }

} // namespace vu
