#pragma once

namespace vu {

// Hands the favourites bar each user's bookmarks and gives the commands the favourites folder,
// the reading list and the screens of saved places (the back-forward menu, ...). Run once at start.
void registerBookmarkServices();

} // namespace vu
