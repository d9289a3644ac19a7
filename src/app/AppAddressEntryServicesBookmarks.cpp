// The address entry's sources that the bookmarks subsystem answers: each user's page history,
// search history and bookmarks.

#include "app/AppAddressEntryServices.h"

#include "models/bookmarks/Bookmarks.h"
#include "models/bookmarks/History.h"
#include "models/bookmarks/SearchHistory.h"
#include "users/User.h"

namespace vu {

ItemsCollection* AppAddressEntryServices::history(User& user) { return &user.history(); }

ItemsCollection* AppAddressEntryServices::searchHistory(User& user) { return &user.searchHistory(); }

ItemsCollection* AppAddressEntryServices::bookmarks(User& user) { return &user.bookmarks(); }

void AppAddressEntryServices::addSearchTerm(User& user, std::string_view term) { user.searchHistory().addTerm(term); }

void AppAddressEntryServices::removeHistoryURL(User& user, std::string_view url) { user.history().removeURL(url); }

} // namespace vu
