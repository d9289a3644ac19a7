// The outside links' start page. The start page is not built yet: until it is, the app answers
// as one without a start page: a page to add is dropped, and there are no tiles.

#include "app/AppPageStores.h"

namespace vu {

void AppPageStores::addQuickstarterPage(User&, const platform::URL&, std::optional<std::string>) { }

platform::Array AppPageStores::quickstarterWatchItems(User&) { return {}; }

std::optional<std::filesystem::path> AppPageStores::quickstarterFolder(User&) { return std::nullopt; }

} // namespace vu
