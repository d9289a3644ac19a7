// The users' questions that content filtering answers: the ".defaults" copies of each user's
// filter engine, which a guest's settings save and restore with the other stores.

#include "app/AppUserServices.h"

#include "filters/FilterManager.h"
#include "users/User.h"

namespace vu {

void AppUserServices::saveFilterDefaults(User& user) { user.filters().saveDefaults(); }

void AppUserServices::restoreFilterDefaults(User& user) { user.filters().restoreDefaults(); }

} // namespace vu
