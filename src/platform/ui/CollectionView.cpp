/*
 * Shows a data source's items as cells placed by a layout, and handles their selection,
 * reordering, dragging and dropping. The first layout pass with a data source loads everything
 * through reloadData; later passes compute the geometry, then refresh the visible cells. Counts
 * are cached by recountItems, and validity checks use that cache rather than the data source.
 * Inserts, deletes and moves first shift the selection and then go through applyUpdate, so the
 * data source must already hold the new items when they are called.
 */
#include "platform/ui/CollectionView.h"

#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/IndexPathInteractions.h"

#include <algorithm>

namespace platform {

CollectionView::CollectionView(std::shared_ptr<CollectionViewLayout> layout)
    : m_layout(layout ? std::move(layout) : std::make_shared<CollectionViewFlowLayout>())
{
}

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout)
{
    // Null is ignored here and replaced by a flow layout in the constructor, because
    // computeGeometry uses m_layout without a check.
    if (!layout)
        return;
    m_layout = std::move(layout);
    // Another layout may ask for other targets.
    m_measuredSizes.clear();
    setNeedsLayout();
}

int CollectionView::numberOfItems(int section) const
{
    // The answer dates from the last recount. A section out of range has 0 items, which makes
    // every index path in it invalid.
    return section >= 0 && section < numberOfSections() ? m_itemCounts[section] : 0;
}

bool CollectionView::isValid(IndexPath indexPath) const
{
    return indexPath.row >= 0 && indexPath.row < numberOfItems(indexPath.section);
}

void CollectionView::recountItems()
{
    m_itemCounts.clear();
    if (!m_dataSource)
        return;
    // Negative answers count as 0. A section that answers -1 still gets its entry, so the sections
    // after it keep their numbers.
    int sections = std::max(0, m_dataSource->numberOfSections(*this));
    for (int section = 0; section < sections; ++section)
        m_itemCounts.push_back(std::max(0, m_dataSource->numberOfItems(*this, section)));
}

void CollectionView::computeGeometry()
{
    auto geometry = m_layout->layout(*this);
    m_cells.setFrames(std::move(geometry.itemFrames));
    setContentSize(geometry.contentSize);
    // An offset that the content no longer reaches (a strip scrolled while it was narrower, or
    // that lost items) comes back within it, as a collection's layout settles it; else the items
    // stand off their place, the first under whatever is left of the view.
    if (!isDragging() && !isDecelerating()) {
        // The offset is written only when it differs, so an ordinary layout pass does not touch
        // it. A drag or deceleration in progress is left to finish first.
        auto settled = clampedOffset(contentOffset());
        if (settled != contentOffset())
            setContentOffset(settled);
    }
}

void CollectionView::releaseCell(IndexPath indexPath, const std::shared_ptr<CollectionViewCell>& cell)
{
    // The delegate hears of the end before the cell leaves the view, and the cell is kept for
    // reuse only after both.
    if (m_delegate)
        m_delegate->didEndDisplayingCell(*this, *cell, indexPath);
    // A cell that has meanwhile been placed in another view is not pulled out of it.
    if (cell->superview() == this)
        cell->removeFromSuperview();
    m_reusableCells.keep(cell);
}

void CollectionView::releaseVisibleCells()
{
    m_cells.releaseAll([&](IndexPath indexPath, auto& cell) { releaseCell(indexPath, cell); });
}

void CollectionView::refreshVisibleCells(bool reloadAll)
{
    if (!m_dataSource || !m_loaded)
        return;
    // Releasing the cells first makes the data source supply every visible one again.
    if (reloadAll)
        releaseVisibleCells();
    auto visible = bounds();
    auto isShown = [&](const Rect& rect) {
        // An item of no size still counts as shown where it sits, so it keeps a cell.
        return rect.intersects(visible) || (rect.isEmpty() && visible.contains(rect.origin));
    };
    auto makeCell = [&](IndexPath indexPath) {
        auto cell = m_dataSource->cellForItem(*this, indexPath);
        // A data source that returns nothing gets a blank cell, so the steps below need no null
        // check.
        if (!cell)
            cell = std::make_shared<CollectionViewCell>();
        if (cell->superview() != this)
            addSubview(cell);
        // A reused cell may still carry the selected look of its earlier item, so it is set both
        // ways from m_selection. This comes before willDisplayCell, which lets the delegate see
        // the cell with its selection in place.
        cell->setSelected(m_selection.contains(indexPath));
        if (m_delegate)
            m_delegate->willDisplayCell(*this, *cell, indexPath);
        return cell;
    };
    m_cells.refresh(isShown, makeCell, [&](IndexPath indexPath, auto& cell) { releaseCell(indexPath, cell); }, visible.minY(), visible.maxY());
}

void CollectionView::reloadData()
{
    // Set before the refresh below, which does nothing until the view counts as loaded.
    m_loaded = true;
    // A reorder under way is dropped, since its index paths may name other items after the reload.
    m_movingItem.reset();
    m_movementTarget.reset();
    recountItems();
    // Selection survives by position, not by item: if 5 rows remain, a selected row 3 stays
    // selected and a selected row 7 is dropped.
    m_selection.eraseIf([&](IndexPath indexPath) { return !isValid(indexPath); });
    m_measuredSizes.clear();
    computeGeometry();
    refreshVisibleCells(true);
}

void CollectionView::reloadItems(const std::vector<IndexPath>& indexPaths)
{
    for (auto& indexPath : indexPaths) {
        // The measured size goes along with the cell, so changed content is measured anew. Counts
        // are not read again here: this is for items whose number and order are unchanged.
        m_measuredSizes.erase(indexPath);
        if (auto cell = m_cells.take(indexPath))
            releaseCell(indexPath, cell);
    }
    computeGeometry();
    refreshVisibleCells(false);
}

void CollectionView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    if (!m_loaded && m_dataSource) {
        reloadData();
        // reloadData has already computed the geometry and refreshed the cells.
        return;
    }
    computeGeometry();
    refreshVisibleCells(false);
}

// Cells are keyed by position: after a change of positions every visible item is asked for again.
void CollectionView::applyUpdate()
{
    // Released before the recount, so the delegate gets the index paths under which the cells were
    // shown.
    releaseVisibleCells();
    recountItems();
    m_selection.eraseIf([&](IndexPath indexPath) { return !isValid(indexPath); });
    m_measuredSizes.clear();
    computeGeometry();
    refreshVisibleCells(false);
}

void CollectionView::insertItems(const std::vector<IndexPath>& indexPaths)
{
    auto sorted = indexPaths;
    // Ascending, because the paths name places after the insertion. Inserting rows 1 and 2 takes a
    // selected row 1 to 2 and then to 3; in the opposite order it would stop at 2.
    std::ranges::sort(sorted);
    for (auto& indexPath : sorted)
        m_selection.shift(indexPath, 1);
    applyUpdate();
}

void CollectionView::deleteItems(const std::vector<IndexPath>& indexPaths)
{
    auto sorted = indexPaths;
    // Descending, because the paths name places before the deletion. Deleting rows 1 and 3 takes a
    // selected row 4 to 3 and then to 2; in ascending order it would already be at 3 when row 3 is
    // erased, and lose its selection.
    std::ranges::sort(sorted, std::greater<>());
    for (auto& indexPath : sorted) {
        m_selection.erase(indexPath);
        m_selection.shift(indexPath, -1);
    }
    applyUpdate();
}

void CollectionView::moveItem(IndexPath from, IndexPath to)
{
    // The move is a removal followed by an insertion, so the destination counts without the moved
    // item. Moving row 1 to row 3 takes a selected row 2 to 1, and the moved item gets its own
    // selection back at 3.
    bool wasSelected = m_selection.erase(from);
    m_selection.shift(from, -1);
    m_selection.shift(to, 1);
    if (wasSelected)
        m_selection.insert(to);
    applyUpdate();
}

void CollectionView::performBatchUpdates(
    const std::function<void()>& updates, const std::function<void(bool)>& completion)
{
    // Nothing is collected: each insert, delete or move made inside takes effect at once, and the
    // completion runs before this returns.
    if (updates)
        updates();
    if (completion)
        completion(true);
}

void CollectionView::registerCell(std::string reuseIdentifier, CellFactory factory)
{
    m_reusableCells.registerFactory(std::move(reuseIdentifier), std::move(factory));
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(const std::string& reuseIdentifier)
{
    auto cell = m_reusableCells.dequeue(reuseIdentifier);
    // A cell from a factory learns its identifier here; a kept one already has it.
    if (cell)
        cell->m_reuseIdentifier = reuseIdentifier;
    return cell;
}

CollectionViewCell* CollectionView::cellForItem(IndexPath indexPath) const { return m_cells.cellAt(indexPath); }

std::vector<CollectionViewCell*> CollectionView::visibleCells() const { return m_cells.cells(); }

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const { return m_cells.indexPaths(); }

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell& cell) const
{
    return m_cells.indexPathOf(cell);
}

std::optional<IndexPath> CollectionView::indexPathForItem(Point point) const { return m_cells.indexPathAt(point); }

Rect CollectionView::frameForItem(IndexPath indexPath) const { return m_cells.frameOf(indexPath); }

// Every item is measured when the layout first asks, not only those near the visible part: the
// layout places all items at once, and an item measured only when it scrolls in would move every
// item after it under the person's finger. Screens of many items keep a zero estimate.
Size CollectionView::selfSizedItemSize(IndexPath indexPath, Size estimate)
{
    if (auto found = m_measuredSizes.find(indexPath); found != m_measuredSizes.end())
        return found->second;
    auto cell = m_dataSource ? m_dataSource->cellForItem(*this, indexPath) : nullptr;
    // The estimate is not cached, so the item is asked for again the next time.
    if (!cell)
        return estimate;
    auto size = cell->systemLayoutSizeFitting(estimate, kLayoutPriorityFittingSizeLevel, kLayoutPriorityFittingSizeLevel);
    // The measuring cell waits for reuse with the others; one on screen stays where it is.
    if (!cell->superview())
        m_reusableCells.keep(cell);
    // Kept until the item or all data is reloaded, positions change or another layout is set.
    m_measuredSizes.emplace(indexPath, size);
    return size;
}

void CollectionView::scrollToItem(IndexPath indexPath, CollectionViewScrollPosition position, bool animated)
{
    if (!isValid(indexPath))
        return;
    auto frame = frameForItem(indexPath);
    auto visible = bounds();
    auto offset = contentOffset();
    switch (position) {
    // Without a position the work is left to scrollRectToVisible; the other cases change one axis
    // and keep the other.
    case CollectionViewScrollPosition::None:
        scrollRectToVisible(frame, animated);
        return;
    case CollectionViewScrollPosition::Top:
        offset.y = frame.minY();
        break;
    case CollectionViewScrollPosition::CenteredVertically:
        // For an item from 400 to 500 in a view 300 high, this gives 450 - 150 = 300.
        offset.y = frame.midY() - visible.height() / 2;
        break;
    case CollectionViewScrollPosition::Bottom:
        offset.y = frame.maxY() - visible.height();
        break;
    case CollectionViewScrollPosition::Left:
        offset.x = frame.minX();
        break;
    case CollectionViewScrollPosition::CenteredHorizontally:
        offset.x = frame.midX() - visible.width() / 2;
        break;
    case CollectionViewScrollPosition::Right:
        offset.x = frame.maxX() - visible.width();
        break;
    }
    // Keeps the target within the content: an item from 0 to 100 aligned to the bottom of a view
    // 300 high would ask for -200 and gets 0. The inner max matters when the content is smaller
    // than the view, as std::clamp needs an upper bound no lower than the first.
    offset.x = std::clamp(offset.x, 0.0, std::max(0.0, contentSize().width - visible.width()));
    offset.y = std::clamp(offset.y, 0.0, std::max(0.0, contentSize().height - visible.height()));
    setContentOffset(offset, animated);
}

void CollectionView::selectItem(
    std::optional<IndexPath> indexPath, bool animated, CollectionViewScrollPosition position)
{
    // No index path means clearing the whole selection. Neither this method nor deselectItem asks
    // or tells the delegate; userTapItem does that for selections made by the user.
    if (!indexPath) {
        for (auto selected : m_selection.indexPaths())
            deselectItem(selected, animated);
        return;
    }
    if (!isValid(*indexPath))
        return;
    if (!m_allowsMultipleSelection) {
        for (auto selected : m_selection.indexPaths()) {
            if (selected != *indexPath)
                deselectItem(selected, animated);
        }
    }
    m_selection.insert(*indexPath);
    // An item out of view has no cell to update; it gets its selected state when its cell is made.
    if (auto* cell = cellForItem(*indexPath))
        cell->setSelected(true);
    if (position != CollectionViewScrollPosition::None)
        scrollToItem(*indexPath, position, animated);
}

void CollectionView::deselectItem(IndexPath indexPath, bool)
{
    m_selection.erase(indexPath);
    if (auto* cell = cellForItem(indexPath))
        cell->setSelected(false);
}

std::vector<IndexPath> CollectionView::indexPathsForSelectedItems() const
{
    return m_selection.indexPaths();
}

bool CollectionView::beginInteractiveMovementForItem(IndexPath indexPath)
{
    if (m_movingItem || !isValid(indexPath) || !m_dataSource || !m_dataSource->canMoveItem(*this, indexPath))
        return false;
    m_movingItem = indexPath;
    // The target starts at the item itself, so ending without an update moves nothing.
    m_movementTarget = indexPath;
    return true;
}

void CollectionView::updateInteractiveMovementTargetPosition(Point point)
{
    if (!m_movingItem)
        return;
    // Over a gap between items the last target stays in force.
    if (auto target = indexPathForItem(point))
        m_movementTarget = target;
}

void CollectionView::endInteractiveMovement()
{
    if (!m_movingItem)
        return;
    // Both values are set and cleared together, so the target is there whenever the moving item
    // is. They are emptied before the data source is called, which then finds no movement in
    // progress.
    auto from = *std::exchange(m_movingItem, std::nullopt);
    auto to = *std::exchange(m_movementTarget, std::nullopt);
    if (from == to || !m_dataSource)
        return;
    // Holds the view through the calls below, in case the data source lets go of its last owner.
    // If no shared pointer owns the view, this is just null.
    auto keepAlive = weak_from_this().lock();
    // The data source reorders first, because moveItem then recounts and asks it for the cells in
    // their new order.
    m_dataSource->moveItem(*this, from, to);
    moveItem(from, to);
}

void CollectionView::cancelInteractiveMovement()
{
    m_movingItem.reset();
    m_movementTarget.reset();
}

void CollectionView::userTapItem(IndexPath indexPath)
{
    if (!isValid(indexPath) || !m_allowsSelection)
        return;
    auto keepAlive = weak_from_this().lock();
    // Only with multiple selection does a second tap deselect. With single selection, tapping the
    // selected item goes on to shouldSelectItem and didSelectItem again.
    if (m_allowsMultipleSelection && m_selection.contains(indexPath)) {
        deselectItem(indexPath, false);
        if (m_delegate)
            m_delegate->didDeselectItem(*this, indexPath);
        return;
    }
    // Asked before the others are deselected, so a refusal leaves the selection as it was.
    if (m_delegate && !m_delegate->shouldSelectItem(*this, indexPath))
        return;
    if (!m_allowsMultipleSelection) {
        for (auto selected : m_selection.indexPaths()) {
            if (selected == indexPath)
                continue;
            deselectItem(selected, false);
            if (m_delegate)
                m_delegate->didDeselectItem(*this, selected);
        }
    }
    // A tapped item is already under the finger, so nothing is scrolled.
    selectItem(indexPath, false, CollectionViewScrollPosition::None);
    if (m_delegate)
        m_delegate->didSelectItem(*this, indexPath);
}

std::shared_ptr<Menu> CollectionView::userLongPressItem(IndexPath indexPath, Point point)
{
    if (!isValid(indexPath) || !m_delegate)
        return nullptr;
    return IndexPathInteractions<CollectionView>::contextMenu(*this, *m_delegate, indexPath, point);
}

std::shared_ptr<DragSession> CollectionView::userBeginDrag(IndexPath indexPath)
{
    if (!m_dragInteractionEnabled || !m_dragDelegate || !isValid(indexPath))
        return nullptr;
    return IndexPathInteractions<CollectionView>::beginDrag(*this, *m_dragDelegate, indexPath);
}

bool CollectionView::userAddToDrag(DragSession& session, IndexPath indexPath, Point point)
{
    if (!m_dragInteractionEnabled || !m_dragDelegate || !isValid(indexPath))
        return false;
    return IndexPathInteractions<CollectionView>::addToDrag(*this, *m_dragDelegate, session, indexPath, point);
}

bool CollectionView::userDrop(DropSession& session, std::optional<IndexPath> destination, DropPosition position)
{
    if (!m_dropDelegate)
        return false;
    // The count of the destination's section goes along with the number of sections; without a
    // destination it is 0.
    int rows = destination ? numberOfItems(destination->section) : 0;
    return IndexPathInteractions<CollectionView>::drop(
        *this, *m_dropDelegate, session, destination, position, numberOfSections(), rows);
}

} // namespace platform
