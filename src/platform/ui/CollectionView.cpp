#include "platform/ui/CollectionView.h"

#include "platform/ui/CollectionViewFlowLayout.h"

#include <algorithm>

namespace platform {

namespace {

// The selection after an item of a section was inserted (delta 1) or removed (delta -1) at `at`.
std::set<IndexPath> shiftItems(const std::set<IndexPath>& indexPaths, IndexPath at, int delta)
{
    std::set<IndexPath> shifted;
    for (auto indexPath : indexPaths) {
        if (indexPath.section == at.section && indexPath.row >= at.row)
            indexPath.row += delta;
        shifted.insert(indexPath);
    }
    return shifted;
}

} // namespace

CollectionView::CollectionView(std::shared_ptr<CollectionViewLayout> layout)
    : m_layout(layout ? std::move(layout) : std::make_shared<CollectionViewFlowLayout>())
{
}

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout)
{
    if (!layout)
        return;
    m_layout = std::move(layout);
    setNeedsLayout();
}

int CollectionView::numberOfItems(int section) const
{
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
    int sections = std::max(0, m_dataSource->numberOfSections(*this));
    for (int section = 0; section < sections; ++section)
        m_itemCounts.push_back(std::max(0, m_dataSource->numberOfItems(*this, section)));
}

void CollectionView::computeGeometry()
{
    auto geometry = m_layout->layout(*this);
    m_itemFrames = std::move(geometry.itemFrames);
    setContentSize(geometry.contentSize);
}

void CollectionView::releaseCell(IndexPath indexPath, const std::shared_ptr<CollectionViewCell>& cell)
{
    if (m_delegate)
        m_delegate->didEndDisplayingCell(*this, *cell, indexPath);
    if (cell->superview() == this)
        cell->removeFromSuperview();
    if (!cell->reuseIdentifier().empty())
        m_reusableCells[cell->reuseIdentifier()].push_back(cell);
}

void CollectionView::releaseVisibleCells()
{
    auto visible = std::exchange(m_visibleCells, {});
    for (auto& [indexPath, cell] : visible)
        releaseCell(indexPath, cell);
}

void CollectionView::refreshVisibleCells(bool reloadAll)
{
    if (!m_dataSource || !m_loaded)
        return;
    if (reloadAll)
        releaseVisibleCells();
    auto visible = bounds();
    auto isShown = [&](const Rect& rect) {
        // An item of no size still counts as shown where it sits, so it keeps a cell.
        return rect.intersects(visible) || (rect.isEmpty() && visible.contains(rect.origin));
    };
    auto previous = std::exchange(m_visibleCells, {});
    // Items that left go first, so their cells can serve the items that came in.
    for (auto it = previous.begin(); it != previous.end();) {
        auto frame = m_itemFrames.find(it->first);
        if (frame != m_itemFrames.end() && isShown(frame->second)) {
            ++it;
            continue;
        }
        releaseCell(it->first, it->second);
        it = previous.erase(it);
    }
    for (auto& [indexPath, frame] : m_itemFrames) {
        if (!isShown(frame))
            continue;
        std::shared_ptr<CollectionViewCell> cell;
        if (auto found = previous.find(indexPath); found != previous.end())
            cell = found->second;
        else {
            cell = m_dataSource->cellForItem(*this, indexPath);
            if (!cell)
                cell = std::make_shared<CollectionViewCell>();
            if (cell->superview() != this)
                addSubview(cell);
            cell->setSelected(m_selected.contains(indexPath));
            if (m_delegate)
                m_delegate->willDisplayCell(*this, *cell, indexPath);
        }
        cell->setFrame(frame);
        m_visibleCells[indexPath] = cell;
    }
}

void CollectionView::reloadData()
{
    m_loaded = true;
    m_movingItem.reset();
    m_movementTarget.reset();
    recountItems();
    std::erase_if(m_selected, [&](auto& indexPath) { return !isValid(indexPath); });
    computeGeometry();
    refreshVisibleCells(true);
}

void CollectionView::reloadItems(const std::vector<IndexPath>& indexPaths)
{
    for (auto& indexPath : indexPaths) {
        if (auto found = m_visibleCells.find(indexPath); found != m_visibleCells.end()) {
            auto cell = found->second;
            m_visibleCells.erase(found);
            releaseCell(indexPath, cell);
        }
    }
    computeGeometry();
    refreshVisibleCells(false);
}

void CollectionView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    if (!m_loaded && m_dataSource) {
        reloadData();
        return;
    }
    computeGeometry();
    refreshVisibleCells(false);
}

// Cells are keyed by position: after a change of positions every visible item is asked for again.
void CollectionView::applyUpdate()
{
    releaseVisibleCells();
    recountItems();
    std::erase_if(m_selected, [&](auto& indexPath) { return !isValid(indexPath); });
    computeGeometry();
    refreshVisibleCells(false);
}

void CollectionView::insertItems(const std::vector<IndexPath>& indexPaths)
{
    auto sorted = indexPaths;
    std::ranges::sort(sorted);
    for (auto& indexPath : sorted)
        m_selected = shiftItems(m_selected, indexPath, 1);
    applyUpdate();
}

void CollectionView::deleteItems(const std::vector<IndexPath>& indexPaths)
{
    auto sorted = indexPaths;
    std::ranges::sort(sorted, std::greater<>());
    for (auto& indexPath : sorted) {
        m_selected.erase(indexPath);
        m_selected = shiftItems(m_selected, indexPath, -1);
    }
    applyUpdate();
}

void CollectionView::moveItem(IndexPath from, IndexPath to)
{
    bool wasSelected = m_selected.erase(from) > 0;
    m_selected = shiftItems(shiftItems(m_selected, from, -1), to, 1);
    if (wasSelected)
        m_selected.insert(to);
    applyUpdate();
}

void CollectionView::performBatchUpdates(
    const std::function<void()>& updates, const std::function<void(bool)>& completion)
{
    if (updates)
        updates();
    if (completion)
        completion(true);
}

void CollectionView::registerCell(std::string reuseIdentifier, CellFactory factory)
{
    m_factories[std::move(reuseIdentifier)] = std::move(factory);
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(const std::string& reuseIdentifier)
{
    if (auto& kept = m_reusableCells[reuseIdentifier]; !kept.empty()) {
        auto cell = kept.back();
        kept.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    auto found = m_factories.find(reuseIdentifier);
    if (found == m_factories.end())
        return nullptr;
    auto cell = found->second();
    if (cell)
        cell->m_reuseIdentifier = reuseIdentifier;
    return cell;
}

CollectionViewCell* CollectionView::cellForItem(IndexPath indexPath) const
{
    auto found = m_visibleCells.find(indexPath);
    return found == m_visibleCells.end() ? nullptr : found->second.get();
}

std::vector<CollectionViewCell*> CollectionView::visibleCells() const
{
    std::vector<CollectionViewCell*> cells;
    for (auto& [indexPath, cell] : m_visibleCells)
        cells.push_back(cell.get());
    return cells;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const
{
    std::vector<IndexPath> indexPaths;
    for (auto& [indexPath, cell] : m_visibleCells)
        indexPaths.push_back(indexPath);
    return indexPaths;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell& cell) const
{
    for (auto& [indexPath, visible] : m_visibleCells) {
        if (visible.get() == &cell)
            return indexPath;
    }
    return std::nullopt;
}

std::optional<IndexPath> CollectionView::indexPathForItem(Point point) const
{
    for (auto& [indexPath, frame] : m_itemFrames) {
        if (frame.contains(point))
            return indexPath;
    }
    return std::nullopt;
}

Rect CollectionView::frameForItem(IndexPath indexPath) const
{
    auto found = m_itemFrames.find(indexPath);
    return found == m_itemFrames.end() ? Rect {} : found->second;
}

void CollectionView::scrollToItem(IndexPath indexPath, CollectionViewScrollPosition position, bool animated)
{
    if (!isValid(indexPath))
        return;
    auto frame = frameForItem(indexPath);
    auto visible = bounds();
    auto offset = contentOffset();
    switch (position) {
    case CollectionViewScrollPosition::None:
        scrollRectToVisible(frame, animated);
        return;
    case CollectionViewScrollPosition::Top:
        offset.y = frame.minY();
        break;
    case CollectionViewScrollPosition::CenteredVertically:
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
    offset.x = std::clamp(offset.x, 0.0, std::max(0.0, contentSize().width - visible.width()));
    offset.y = std::clamp(offset.y, 0.0, std::max(0.0, contentSize().height - visible.height()));
    setContentOffset(offset, animated);
}

void CollectionView::selectItem(
    std::optional<IndexPath> indexPath, bool animated, CollectionViewScrollPosition position)
{
    if (!indexPath) {
        for (auto selected : std::set(m_selected))
            deselectItem(selected, animated);
        return;
    }
    if (!isValid(*indexPath))
        return;
    if (!m_allowsMultipleSelection) {
        for (auto selected : std::set(m_selected)) {
            if (selected != *indexPath)
                deselectItem(selected, animated);
        }
    }
    m_selected.insert(*indexPath);
    if (auto* cell = cellForItem(*indexPath))
        cell->setSelected(true);
    if (position != CollectionViewScrollPosition::None)
        scrollToItem(*indexPath, position, animated);
}

void CollectionView::deselectItem(IndexPath indexPath, bool)
{
    m_selected.erase(indexPath);
    if (auto* cell = cellForItem(indexPath))
        cell->setSelected(false);
}

std::vector<IndexPath> CollectionView::indexPathsForSelectedItems() const
{
    return { m_selected.begin(), m_selected.end() };
}

bool CollectionView::beginInteractiveMovementForItem(IndexPath indexPath)
{
    if (m_movingItem || !isValid(indexPath) || !m_dataSource || !m_dataSource->canMoveItem(*this, indexPath))
        return false;
    m_movingItem = indexPath;
    m_movementTarget = indexPath;
    return true;
}

void CollectionView::updateInteractiveMovementTargetPosition(Point point)
{
    if (!m_movingItem)
        return;
    if (auto target = indexPathForItem(point))
        m_movementTarget = target;
}

void CollectionView::endInteractiveMovement()
{
    if (!m_movingItem)
        return;
    auto from = *std::exchange(m_movingItem, std::nullopt);
    auto to = *std::exchange(m_movementTarget, std::nullopt);
    if (from == to || !m_dataSource)
        return;
    auto keepAlive = weak_from_this().lock();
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
    if (m_allowsMultipleSelection && m_selected.contains(indexPath)) {
        deselectItem(indexPath, false);
        if (m_delegate)
            m_delegate->didDeselectItem(*this, indexPath);
        return;
    }
    if (m_delegate && !m_delegate->shouldSelectItem(*this, indexPath))
        return;
    if (!m_allowsMultipleSelection) {
        for (auto selected : std::set(m_selected)) {
            if (selected == indexPath)
                continue;
            deselectItem(selected, false);
            if (m_delegate)
                m_delegate->didDeselectItem(*this, selected);
        }
    }
    selectItem(indexPath, false, CollectionViewScrollPosition::None);
    if (m_delegate)
        m_delegate->didSelectItem(*this, indexPath);
}

std::shared_ptr<Menu> CollectionView::userLongPressItem(IndexPath indexPath, Point point)
{
    if (!isValid(indexPath) || !m_delegate)
        return nullptr;
    auto configuration = m_delegate->contextMenuConfiguration(*this, indexPath, point);
    if (!configuration || !configuration->actionProvider)
        return nullptr;
    return configuration->actionProvider({});
}

std::shared_ptr<DragSession> CollectionView::userBeginDrag(IndexPath indexPath)
{
    if (!m_dragInteractionEnabled || !m_dragDelegate || !isValid(indexPath))
        return nullptr;
    auto keepAlive = weak_from_this().lock();
    auto session = std::make_shared<DragSession>();
    auto items = m_dragDelegate->itemsForBeginningDragSession(*this, *session, indexPath);
    if (items.empty())
        return nullptr;
    session->addItems(std::move(items), this, indexPath);
    session->setRestrictedToDraggingApplication(
        m_dragDelegate->dragSessionIsRestrictedToDraggingApplication(*this, *session));
    std::weak_ptr<Responder> weakThis = weak_from_this();
    session->setEndHandler([weakThis](DragSession& ended) {
        auto collectionView = std::static_pointer_cast<CollectionView>(weakThis.lock());
        if (collectionView && collectionView->m_dragDelegate)
            collectionView->m_dragDelegate->dragSessionDidEnd(*collectionView, ended);
    });
    m_dragDelegate->dragSessionWillBegin(*this, *session);
    return session;
}

bool CollectionView::userAddToDrag(DragSession& session, IndexPath indexPath, Point point)
{
    if (!m_dragInteractionEnabled || !m_dragDelegate || !isValid(indexPath) || session.hasEnded())
        return false;
    auto items = m_dragDelegate->itemsForAddingToDragSession(*this, session, indexPath, point);
    if (items.empty())
        return false;
    session.addItems(std::move(items), this, indexPath);
    return true;
}

bool CollectionView::userDrop(DropSession& session, std::optional<IndexPath> destination, DropPosition position)
{
    if (!m_dropDelegate)
        return false;
    if (destination) {
        int items = numberOfItems(destination->section);
        int last = position == DropPosition::Onto ? items - 1 : items;
        if (destination->section < 0 || destination->section >= numberOfSections() || destination->row < 0
            || destination->row > last)
            return false;
    }
    auto keepAlive = weak_from_this().lock();
    if (!m_dropDelegate->canHandleDropSession(*this, session))
        return false;
    auto proposal = m_dropDelegate->dropSessionDidUpdate(*this, session, destination);
    if (proposal.operation == DropOperation::Cancel || proposal.operation == DropOperation::Forbidden)
        return false;
    DropCoordinator coordinator(session, *this, destination, proposal, position);
    m_dropDelegate->performDrop(*this, coordinator);
    return true;
}

} // namespace platform
