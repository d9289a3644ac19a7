#pragma once

#include "platform/ui/CollectionView.h"
#include "platform/ui/ViewController.h"

namespace platform {

// A screen whose view is a collection view, answering as its data source and delegate.
class CollectionViewController : public ViewController, public CollectionViewDataSource, public CollectionViewDelegate {
public:
    // A flow layout when none is given.
    explicit CollectionViewController(std::shared_ptr<CollectionViewLayout> layout = nullptr)
        : m_layout(std::move(layout))
    {
    }

    CollectionView& collectionView();
    bool clearsSelectionOnViewWillAppear() const { return m_clearsSelectionOnViewWillAppear; }
    void setClearsSelectionOnViewWillAppear(bool clears) { m_clearsSelectionOnViewWillAppear = clears; }

    void loadView() override;
    void viewWillAppear(bool animated) override;

    // CollectionViewDataSource
    int numberOfItems(CollectionView&, int) override { return 0; }
    std::shared_ptr<CollectionViewCell> cellForItem(CollectionView&, IndexPath) override
    {
        return std::make_shared<CollectionViewCell>();
    }

private:
    std::shared_ptr<CollectionViewLayout> m_layout;
    bool m_clearsSelectionOnViewWillAppear { true };
    bool m_hasLoadedData { false };
};

} // namespace platform
