// The address entry's start-page source. The start page is not built yet: until it is, the app
// answers as one without a start page, with no tiles to suggest.

#include "app/AppAddressEntryServices.h"

namespace vu {

ItemsCollection* AppAddressEntryServices::quickstarter(User&) { return nullptr; }

} // namespace vu
