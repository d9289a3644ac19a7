#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/Color.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class Image;
}

namespace vu {

class User;

// The user's bookmarks as the favourites bar uses them: the favourites folder, moving and adding
// its entries, and how an entry looks. The bookmarks implement it and install the lookup at start;
// while none is installed no user has favourites.
class FavoriteBookmarks {
public:
    using Lookup = std::function<FavoriteBookmarks*(User&)>;

    virtual ~FavoriteBookmarks() = default;

    // The bookmarks of a user (borrowed), or nothing.
    static FavoriteBookmarks* of(User&);
    static void setLookup(Lookup);

    // The favourites folder, whose "childs" are the bar's entries; nothing without bookmarks.
    virtual std::optional<platform::Dictionary> favoritesFolder() = 0;
    // A folder changed (nothing: the top level). For the favourites folder the bookmarks post
    // "favoritesHaveChanged" with the user as object 0.5 s later, once for a burst of changes.
    virtual void noteFolderChanged(const std::optional<std::string>& folderId) = 0;
    // Moves a child within a folder; a target outside the shortened children appends it, a
    // source outside changes nothing.
    virtual void moveChild(const std::optional<std::string>& folderId, int from, int to) = 0;
    // Inserts the item into the folder at the position, appending it when the position lies
    // outside the children; the stored item, or nothing when nothing was added.
    virtual std::optional<platform::Dictionary> addItem(platform::Dictionary item, const std::string& folderId, int position) = 0;

    // A bookmark of the address and title (without one, the text of "Bookmark") with a fresh id.
    virtual platform::Dictionary makeBookmarkItem(const std::string& url, const std::optional<std::string>& title) = 0;
    // The colour label number of an entry; 0 for none.
    virtual int bookmarkLabel(const platform::Dictionary&) = 0;
    // The colour of label 1 to 7; nothing for any other number.
    virtual std::optional<platform::Color> colorLabelColor(int label) = 0;
    // The icon of an entry, filled when asked; nothing for a separator.
    virtual std::shared_ptr<platform::Image> bookmarkIcon(bool filled, const platform::Dictionary&) = 0;
};

} // namespace vu
