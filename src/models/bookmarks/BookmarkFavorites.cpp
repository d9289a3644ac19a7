/*
 * Serves the favourites bar by passing its calls on to the user's bookmarks and to the free
 * functions that build and draw nodes. Edits go through the same bookmark routines as edits made
 * elsewhere. While the bookmarks are still loading the folder is reported as absent, and one
 * notification is posted when they arrive, so the bar can ask again.
 */
#include "models/bookmarks/BookmarkFavorites.h"

#include "models/bookmarks/BookmarkItems.h"
#include "models/bookmarks/Bookmarks.h"
#include "platform/foundation/NotificationCenter.h"
#include "ui/tables/ColorLabelSelectionCell.h"

#include <limits>
#include <utility>

namespace vu {

std::optional<platform::Dictionary> BookmarkFavorites::favoritesFolder()
{
    // The bar does not wait for bookmarks still read on a worker: it shows none, and hears
    // "favoritesHaveChanged" once they are in.
    if (!m_bookmarks.isLoaded()) {
        // The exchange marks the wait as begun, so repeated calls during one load register a
        // single callback.
        if (!std::exchange(m_announcesLoad, true)) {
            m_bookmarks.whenLoaded([this] {
                m_announcesLoad = false;
                platform::NotificationCenter::defaultCenter().post(
                    std::string(Bookmarks::kFavoritesHaveChanged), m_bookmarks.user());
            });
        }
        return std::nullopt;
    }
    return m_bookmarks.favoritesFolder();
}

void BookmarkFavorites::noteFolderChanged(const std::optional<std::string>& folderId)
{
    m_bookmarks.noteFolderChanged(folderId);
}

void BookmarkFavorites::moveChild(const std::optional<std::string>& folderId, int from, int to)
{
    m_bookmarks.moveChild(folderId, true, from, to);
}

std::optional<platform::Dictionary> BookmarkFavorites::addItem(
    platform::Dictionary item, const std::string& folderId, int position)
{
    // The last argument asks for a backup with the save. Nothing comes back when the folder can't
    // be found or the item would end up inside itself.
    return m_bookmarks.addItems(std::move(item), folderId, position, true);
}

platform::Dictionary BookmarkFavorites::makeBookmarkItem(
    const std::string& url, const std::optional<std::string>& title)
{
    // The namespace qualifier is needed: without it the member of the same name would call itself
    // forever.
    return vu::makeBookmarkItem(url, title);
}

int BookmarkFavorites::bookmarkLabel(const platform::Dictionary& entry)
{
    auto label = vu::bookmarkLabel(entry);
    // A label past the colours has no colour either way; keep it outside 1 to 7.
    if (label < std::numeric_limits<int>::min() || label > std::numeric_limits<int>::max())
        return -1;
    return static_cast<int>(label);
}

std::optional<platform::Color> BookmarkFavorites::colorLabelColor(int label) { return vu::colorLabelColor(label); }

std::shared_ptr<platform::Image> BookmarkFavorites::bookmarkIcon(bool filled, const platform::Dictionary& entry)
{
    // Only zero or non-zero matters to the icon, so 1 stands for any colour.
    return vu::bookmarkIcon(filled ? 1 : 0, entry);
}

} // namespace vu
