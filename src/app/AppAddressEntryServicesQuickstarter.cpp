// The address entry's start-page source: the user's tiles.

#include "app/AppAddressEntryServices.h"

#include "models/startpage/Quickstarter.h"
#include "users/User.h"

namespace vu {

ItemsCollection* AppAddressEntryServices::quickstarter(User& user) { return &user.quickstarter(); }

} // namespace vu
