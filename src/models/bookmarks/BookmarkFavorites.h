#pragma once

#include "ui/controls/FavoriteBookmarks.h"

namespace vu {

class Bookmarks;

// The favourites bar's view of a user's bookmarks: their favourites folder, its edits and how its
// entries look.
class BookmarkFavorites final : public FavoriteBookmarks {
public:
    explicit BookmarkFavorites(Bookmarks& bookmarks)
        : m_bookmarks(bookmarks)
    {
    }

    std::optional<platform::Dictionary> favoritesFolder() override;
    void noteFolderChanged(const std::optional<std::string>& folderId) override;
    void moveChild(const std::optional<std::string>& folderId, int from, int to) override;
    std::optional<platform::Dictionary> addItem(
        platform::Dictionary item, const std::string& folderId, int position) override;
    platform::Dictionary makeBookmarkItem(const std::string& url, const std::optional<std::string>& title) override;
    int bookmarkLabel(const platform::Dictionary&) override;
    std::optional<platform::Color> colorLabelColor(int label) override;
    std::shared_ptr<platform::Image> bookmarkIcon(bool filled, const platform::Dictionary&) override;

private:
    // Owned by the bookmarks, so what waits for their records never outlives it.
    Bookmarks& m_bookmarks;
    bool m_announcesLoad { false };
};

} // namespace vu
