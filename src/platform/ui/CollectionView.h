#pragma once

#include "platform/ui/CollectionViewDataSource.h"
#include "platform/ui/CollectionViewDragDrop.h"
#include "platform/ui/CollectionViewLayout.h"
#include "platform/ui/IndexPathSelection.h"
#include "platform/ui/ReusableCellRegistry.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/VisibleCellIndex.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class CollectionViewScrollPosition { None, Top, CenteredVertically, Bottom, Left, CenteredHorizontally, Right };

// Items in sections, asked of a data source, placed by a layout and shown as cells; the
// table view's model on a grid. Only items within the visible part have cells; they are
// subviews of the collection view. Cells made from a registered factory are kept for
// dequeueReusableCell() when they scroll out. Under a layout whose items size themselves,
// each item's cell is also asked for once to measure it, and then kept the same way.
class CollectionView : public ScrollView {
public:
    using CellFactory = std::function<std::shared_ptr<CollectionViewCell>()>;

    // A flow layout when none is given.
    explicit CollectionView(std::shared_ptr<CollectionViewLayout> = nullptr);

    CollectionViewLayout& collectionViewLayout() const { return *m_layout; }
    void setCollectionViewLayout(std::shared_ptr<CollectionViewLayout>);
    CollectionViewDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(CollectionViewDataSource* dataSource) { m_dataSource = dataSource; }
    CollectionViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(CollectionViewDelegate* delegate) { m_delegate = delegate; }
    CollectionViewDragDelegate* dragDelegate() const { return m_dragDelegate; }
    void setDragDelegate(CollectionViewDragDelegate* delegate) { m_dragDelegate = delegate; }
    CollectionViewDropDelegate* dropDelegate() const { return m_dropDelegate; }
    void setDropDelegate(CollectionViewDropDelegate* delegate) { m_dropDelegate = delegate; }

    // Asks the data source again for everything and refreshes the visible cells now.
    void reloadData();
    void reloadItems(const std::vector<IndexPath>&);
    int numberOfSections() const { return static_cast<int>(m_itemCounts.size()); }
    int numberOfItems(int section) const;

    // Updates after the data source changed; the counts must match its new answers.
    void insertItems(const std::vector<IndexPath>&);
    void deleteItems(const std::vector<IndexPath>&);
    void moveItem(IndexPath from, IndexPath to);
    void performBatchUpdates(const std::function<void()>& updates, const std::function<void(bool)>& completion = {});

    // Cells.
    void registerCell(std::string reuseIdentifier, CellFactory);
    // A kept cell of that identifier, or a new one from the registered factory; nothing
    // when no factory is registered and none is kept.
    std::shared_ptr<CollectionViewCell> dequeueReusableCell(const std::string& reuseIdentifier);
    // The visible cell of an item, or nullptr when the item is off screen.
    CollectionViewCell* cellForItem(IndexPath) const;
    std::vector<CollectionViewCell*> visibleCells() const;
    // In index path order.
    std::vector<IndexPath> indexPathsForVisibleItems() const;
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell&) const;
    // The item at a point of the content.
    std::optional<IndexPath> indexPathForItem(Point) const;
    // Where the layout puts an item (empty for no item).
    Rect frameForItem(IndexPath) const;
    // The size of an item that sizes itself: the fitted size of a cell of the data source for it,
    // with the estimate as the target. Measured once and kept until the data or the item is
    // reloaded or items are inserted, deleted or moved; the estimate without a cell to measure.
    Size selfSizedItemSize(IndexPath, Size estimate);
    void scrollToItem(IndexPath, CollectionViewScrollPosition, bool animated = false);

    // Selection.
    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows) { m_allowsSelection = allows; }
    bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool allows) { m_allowsMultipleSelection = allows; }
    void selectItem(std::optional<IndexPath>, bool animated, CollectionViewScrollPosition);
    void deselectItem(IndexPath, bool animated);
    std::vector<IndexPath> indexPathsForSelectedItems() const;

    bool dragInteractionEnabled() const { return m_dragInteractionEnabled; }
    void setDragInteractionEnabled(bool enabled) { m_dragInteractionEnabled = enabled; }

    // Moving an item by hand: begin on an item the data source lets move, follow the finger
    // (a point of the content; the item under it becomes the target), then end (the data
    // source moves the item) or cancel.
    bool beginInteractiveMovementForItem(IndexPath);
    void updateInteractiveMovementTargetPosition(Point);
    void endInteractiveMovement();
    void cancelInteractiveMovement();

    // What the user does.
    // A tap on an item: asks the delegate, selects (or toggles under multiple selection) and reports.
    void userTapItem(IndexPath);
    // A long press: the item's context menu, or nothing.
    std::shared_ptr<Menu> userLongPressItem(IndexPath, Point = {});
    // Lifts an item to drag it: a session with the drag delegate's items for it, or nothing
    // when dragging is off or the item offers no items. The drag delegate hears of its end.
    std::shared_ptr<DragSession> userBeginDrag(IndexPath);
    // Taps a further item during a drag that started here; returns whether it added items.
    bool userAddToDrag(DragSession&, IndexPath, Point = {});
    // Lets go of a drag over the view, at or onto the destination item (an index equal to the
    // section's item count lies after its last item; nothing lies past all items). Returns
    // whether the drop delegate took the drop.
    bool userDrop(DropSession&, std::optional<IndexPath> destination, DropPosition = DropPosition::Between);

    void layoutSubviews() override;

protected:
    void didScroll() override { refreshVisibleCells(false); }

private:
    void recountItems();
    void computeGeometry();
    void refreshVisibleCells(bool reloadAll);
    void releaseCell(IndexPath, const std::shared_ptr<CollectionViewCell>&);
    void releaseVisibleCells();
    void applyUpdate();
    bool isValid(IndexPath) const;

    std::shared_ptr<CollectionViewLayout> m_layout;
    CollectionViewDataSource* m_dataSource { nullptr };
    CollectionViewDelegate* m_delegate { nullptr };
    CollectionViewDragDelegate* m_dragDelegate { nullptr };
    CollectionViewDropDelegate* m_dropDelegate { nullptr };
    std::vector<int> m_itemCounts;
    std::map<IndexPath, Size> m_measuredSizes;
    VisibleCellIndex<CollectionViewCell> m_cells;
    ReusableCellRegistry<CollectionViewCell> m_reusableCells;
    IndexPathSelection m_selection;
    std::optional<IndexPath> m_movingItem;
    std::optional<IndexPath> m_movementTarget;
    bool m_allowsSelection { true };
    bool m_allowsMultipleSelection { false };
    bool m_dragInteractionEnabled { false };
    bool m_loaded { false };
};

} // namespace platform
