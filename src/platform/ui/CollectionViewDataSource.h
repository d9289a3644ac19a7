#pragma once

#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/ContextMenuConfiguration.h"
#include "platform/ui/Geometry.h"

#include <memory>
#include <optional>

namespace platform {

class CollectionView;

// The items of a collection view. Index paths are the ones the view shows.
class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfSections(CollectionView&) { return 1; }
    virtual int numberOfItems(CollectionView&, int section) = 0;
    virtual std::shared_ptr<CollectionViewCell> cellForItem(CollectionView&, IndexPath) = 0;
    virtual bool canMoveItem(CollectionView&, IndexPath) { return false; }
    // An interactive movement ended with the item at a new place.
    virtual void moveItem(CollectionView&, IndexPath, IndexPath) { }
};

// How a collection view sizes its items and what they do when the user acts on them.
class CollectionViewDelegate {
public:
    virtual ~CollectionViewDelegate() = default;
    // The size of an item under a flow layout; nothing for the layout's item size.
    virtual std::optional<Size> sizeForItem(CollectionView&, IndexPath) { return std::nullopt; }
    virtual void willDisplayCell(CollectionView&, CollectionViewCell&, IndexPath) { }
    virtual void didEndDisplayingCell(CollectionView&, CollectionViewCell&, IndexPath) { }
    virtual bool shouldSelectItem(CollectionView&, IndexPath) { return true; }
    virtual void didSelectItem(CollectionView&, IndexPath) { }
    virtual void didDeselectItem(CollectionView&, IndexPath) { }
    virtual std::shared_ptr<ContextMenuConfiguration> contextMenuConfiguration(CollectionView&, IndexPath, Point)
    {
        return nullptr;
    }
};

} // namespace platform
