// The outside links' start page: shared links and commands add tiles, the watch lists them and
// the widgets read their pictures.

#include "app/AppPageStores.h"

#include "models/startpage/Quickstarter.h"
#include "users/User.h"

namespace vu {

void AppPageStores::addQuickstarterPage(User& user, const platform::URL& url, std::optional<std::string> title)
{
    user.quickstarter().addPage(url, std::move(title), 0, true, 0, true);
}

platform::Array AppPageStores::quickstarterWatchItems(User& user) { return user.quickstarter().watchItems(); }

std::optional<std::filesystem::path> AppPageStores::quickstarterFolder(User& user)
{
    return user.quickstarter().quickstarterFolder();
}

} // namespace vu
