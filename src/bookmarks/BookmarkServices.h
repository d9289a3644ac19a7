#pragma once

namespace vu {

// Hands the favourites bar each user's bookmarks and gives the commands the favourites folder and
// the reading list. Run once at start.
void registerBookmarkServices();

} // namespace vu
