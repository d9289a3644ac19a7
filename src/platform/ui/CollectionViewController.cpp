/*
 * Builds a collection view as the controller's view, with the controller as its data source and
 * delegate, and loads its data on first appearance.
 */
#include "platform/ui/CollectionViewController.h"

namespace platform {

// The cast is unchecked, so an override of loadView() must also set a CollectionView.
CollectionView& CollectionViewController::collectionView() { return static_cast<CollectionView&>(view()); }

void CollectionViewController::loadView()
{
    auto collectionView = std::make_shared<CollectionView>(m_layout);
    collectionView->setDataSource(this);
    collectionView->setDelegate(this);
    setView(std::move(collectionView));
}

void CollectionViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    if (!m_hasLoadedData) {
        m_hasLoadedData = true;
        collectionView().reloadData();
    }
    if (m_clearsSelectionOnViewWillAppear) {
        for (auto indexPath : collectionView().indexPathsForSelectedItems())
            collectionView().deselectItem(indexPath, animated);
    }
}

} // namespace platform
