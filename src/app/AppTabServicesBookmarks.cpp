// The tab's history: the pages it visits and the terms it searches for.

#include "app/AppTabServices.h"

#include "models/bookmarks/History.h"
#include "models/bookmarks/SearchHistory.h"
#include "users/User.h"

namespace vu {

void AppTabServices::addVisit(User& user, const platform::URL& url, const std::string& title)
{
    user.history().addVisit(url, title);
}

void AppTabServices::addSearchTerm(User& user, const std::string& term) { user.searchHistory().addTerm(term); }

std::optional<std::string> AppTabServices::latestSearchTerm(User& user) { return user.searchHistory().lastTerm(); }

} // namespace vu
