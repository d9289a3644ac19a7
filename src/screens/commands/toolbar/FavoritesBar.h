#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/CollectionViewDataSource.h"
#include "platform/ui/CollectionViewDragDrop.h"
#include "platform/ui/Geometry.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class CollectionView;
class URL;
class GestureRecognizer;
class ObserverToken;
struct Notification;
}

namespace vu {

class ConstraintCollection;
class FavoriteBookmarks;
class ToolbarButton;
class User;

// The favourites bar: the form of the favourites element at its full width, one row of cells
// that scrolls sideways and shows the entries of the user's favourites folder. It keeps no
// copy of them: every count, cell and action reads the folder afresh, and it reloads when the
// bookmarks announce that the favourites changed. A tap or long press on an entry goes to the
// element's handlers with the entry.
//
// With the user's "supportDragForUI" on, entries can be dragged along the bar to reorder them or
// to other places of the app, and addresses and bookmarks dropped on it become new favourites.
class FavoritesBar final : private platform::CollectionViewDataSource,
                           private platform::CollectionViewDelegate,
                           private platform::CollectionViewDragDelegate,
                           private platform::CollectionViewDropDelegate {
public:
    // The local context of a drag that starts on the bar.
    static constexpr std::string_view kDragContext = "vureduvaraz.collectioncell";
    // The address a dragged folder carries; it names no folder.
    static constexpr std::string_view kFolderAddress = "bookmarkfolder:///";

    static constexpr const char* kCellIdentifier = "cell";
    // Subviews of a cell.
    static constexpr int kIconTag = 1;
    static constexpr int kTitleTag = 2;
    static constexpr int kColorMarkerTag = 3;

    explicit FavoritesBar(ToolbarButton&);
    ~FavoritesBar() override;

    // Builds the collection view on first use and ties it to the element again.
    void setup(ConstraintCollection&);
    void reload();
    platform::CollectionView* collectionView() const;

    // The entries: the favourites folder's "childs"; none without user, folder or list.
    int favoritesCount() const;
    std::optional<platform::Dictionary> favoriteItem(int row) const;
    // Moves an entry within the favourites folder.
    void moveFavorite(int from, int to);
    // A long press on the bar: with the entry under the finger, or without one beside them.
    void longPress(platform::GestureRecognizer&);
    // The notice "favoritesHaveChanged".
    void favoritesDidChange(const platform::Notification&);

    // The drop types in their order of preference: bookmark, URL, internet location, folder.
    static const std::vector<std::string>& favoritesDropTypes();
    // The drag items of an entry: its address, or the folder address for a folder; none for a
    // separator or an entry without a valid address.
    std::vector<platform::DragItem> favoriteDragItems(int row) const;
    // Adds a bookmark of the address to the favourites folder at the position; whether one was
    // added.
    bool addFavorite(const platform::URL&, const std::optional<std::string>& title, int position);

    // The width of an entry's title for the setting "favoritesSize".
    static double titleWidth(int favoritesSize) { return (favoritesSize + 1) * 60.0 + 20; }

private:
    int numberOfItems(platform::CollectionView&, int) override { return favoritesCount(); }
    std::shared_ptr<platform::CollectionViewCell> cellForItem(platform::CollectionView&, platform::IndexPath) override;
    bool canMoveItem(platform::CollectionView&, platform::IndexPath) override { return true; }
    void moveItem(platform::CollectionView&, platform::IndexPath from, platform::IndexPath to) override
    {
        moveFavorite(from.row, to.row);
    }
    void didSelectItem(platform::CollectionView&, platform::IndexPath) override;

    std::vector<platform::DragItem> itemsForBeginningDragSession(
        platform::CollectionView&, platform::DragSession&, platform::IndexPath path) override
    {
        return favoriteDragItems(path.row);
    }
    void dragSessionWillBegin(platform::CollectionView&, platform::DragSession&) override;
    bool dragSessionIsRestrictedToDraggingApplication(platform::CollectionView&, platform::DragSession&) override
    {
        return true;
    }
    bool canHandleDropSession(platform::CollectionView&, platform::DropSession&) override;
    platform::DropProposal dropSessionDidUpdate(
        platform::CollectionView&, platform::DropSession&, std::optional<platform::IndexPath>) override;
    void performDrop(platform::CollectionView&, platform::DropCoordinator&) override;
    void performMove(platform::CollectionView&, platform::DropCoordinator&, platform::IndexPath destination);
    void performCopy(platform::CollectionView&, platform::DropCoordinator&, platform::IndexPath destination);

    User* user() const;
    FavoriteBookmarks* bookmarks() const;

    ToolbarButton& m_element;
    std::unique_ptr<platform::ObserverToken> m_observer;
    // Marks the drag items lifted from this bar, so a drop on it is told from any other.
    std::string m_localObject;
};

// The kinds of entries of the bar.
bool isFolderEntry(const platform::Dictionary&);
bool isSmartFolderEntry(const platform::Dictionary&);
bool isSeparatorEntry(const platform::Dictionary&);

} // namespace vu
