#include "platform/ui/TableView.h"

#include <algorithm>
#include <cassert>

namespace platform {

namespace {

constexpr double kDefaultHeaderHeight = 28;
constexpr double kGroupedHeaderHeight = 18;

} // namespace

TableView::TableView(TableViewStyle style)
    : m_style(style)
{
}

int TableView::numberOfRows(int section) const
{
    return section >= 0 && section < numberOfSections() ? m_rowCounts[section] : 0;
}

std::optional<std::string> TableView::headerTitle(int section) const
{
    return section >= 0 && section < numberOfSections() ? m_headerTitles[section] : std::nullopt;
}

std::optional<std::string> TableView::footerTitle(int section) const
{
    return section >= 0 && section < numberOfSections() ? m_footerTitles[section] : std::nullopt;
}

bool TableView::isValid(IndexPath indexPath) const
{
    return indexPath.row >= 0 && indexPath.row < numberOfRows(indexPath.section);
}

void TableView::recountRows()
{
    m_rowCounts.clear();
    m_headerTitles.clear();
    m_footerTitles.clear();
    if (!m_dataSource)
        return;
    int sections = std::max(0, m_dataSource->numberOfSections(*this));
    for (int section = 0; section < sections; ++section) {
        m_rowCounts.push_back(std::max(0, m_dataSource->numberOfRows(*this, section)));
        m_headerTitles.push_back(m_dataSource->titleForHeader(*this, section));
        m_footerTitles.push_back(m_dataSource->titleForFooter(*this, section));
    }
}

double TableView::heightOfRow(IndexPath indexPath) const
{
    double height = m_delegate ? m_delegate->heightForRow(const_cast<TableView&>(*this), indexPath) : kTableViewAutomaticDimension;
    if (height >= 0)
        return height;
    return m_rowHeight >= 0 ? m_rowHeight : kDefaultRowHeight;
}

double TableView::heightOfHeader(int section) const
{
    double height = m_delegate ? m_delegate->heightForHeader(const_cast<TableView&>(*this), section) : kTableViewAutomaticDimension;
    if (height >= 0)
        return height;
    if (m_headerTitles[section])
        return kDefaultHeaderHeight;
    return m_style == TableViewStyle::Plain ? 0 : kGroupedHeaderHeight;
}

double TableView::heightOfFooter(int section) const
{
    double height = m_delegate ? m_delegate->heightForFooter(const_cast<TableView&>(*this), section) : kTableViewAutomaticDimension;
    if (height >= 0)
        return height;
    if (m_footerTitles[section])
        return kDefaultHeaderHeight;
    return m_style == TableViewStyle::Plain ? 0 : kGroupedHeaderHeight;
}

void TableView::computeGeometry()
{
    m_rowRects.clear();
    double y = 0;
    double width = bounds().width();
    for (int section = 0; section < numberOfSections(); ++section) {
        y += heightOfHeader(section) + (section == 0 ? 0 : m_sectionHeaderTopPadding);
        for (int row = 0; row < m_rowCounts[section]; ++row) {
            IndexPath indexPath { section, row };
            double height = heightOfRow(indexPath);
            m_rowRects[indexPath] = { { 0, y }, { width, height } };
            y += height;
        }
        y += heightOfFooter(section);
    }
    setContentSize({ width, y });
}

void TableView::releaseCell(IndexPath indexPath, const std::shared_ptr<TableViewCell>& cell)
{
    if (m_delegate)
        m_delegate->didEndDisplayingCell(*this, *cell, indexPath);
    if (cell->superview() == this)
        cell->removeFromSuperview();
    if (!cell->reuseIdentifier().empty())
        m_reusableCells[cell->reuseIdentifier()].push_back(cell);
}

void TableView::refreshVisibleCells(bool reloadAll)
{
    if (!m_dataSource || !m_loaded)
        return;
    auto visible = bounds();
    std::map<IndexPath, std::shared_ptr<TableViewCell>> previous;
    previous.swap(m_visibleCells);
    if (reloadAll) {
        for (auto& [indexPath, cell] : previous)
            releaseCell(indexPath, cell);
        previous.clear();
    }
    auto isShown = [&](const Rect& rect) {
        // A row of no height still counts as shown where it sits, so it keeps a cell.
        return rect.intersects(visible) || (rect.height() == 0 && rect.minY() >= visible.minY() && rect.minY() < visible.maxY());
    };
    // Rows that left go first, so their cells can serve the rows that came in.
    for (auto it = previous.begin(); it != previous.end();) {
        auto rect = m_rowRects.find(it->first);
        if (rect != m_rowRects.end() && isShown(rect->second)) {
            ++it;
            continue;
        }
        releaseCell(it->first, it->second);
        it = previous.erase(it);
    }
    for (auto& [indexPath, rect] : m_rowRects) {
        if (!isShown(rect))
            continue;
        std::shared_ptr<TableViewCell> cell;
        if (auto found = previous.find(indexPath); found != previous.end())
            cell = found->second;
        else {
            cell = m_dataSource->cellForRow(*this, indexPath);
            if (!cell)
                cell = std::make_shared<TableViewCell>();
            if (cell->superview() != this)
                addSubview(cell);
            cell->setEditing(m_editing);
            cell->setSelected(m_selected.contains(indexPath));
            if (m_delegate)
                m_delegate->willDisplayCell(*this, *cell, indexPath);
        }
        cell->setFrame(rect);
        m_visibleCells[indexPath] = cell;
    }
}

void TableView::reloadData()
{
    m_loaded = true;
    recountRows();
    std::erase_if(m_selected, [&](auto& indexPath) { return !isValid(indexPath); });
    computeGeometry();
    refreshVisibleCells(true);
}

void TableView::reloadRows(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation)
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

void TableView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    if (!m_loaded && m_dataSource) {
        reloadData();
        return;
    }
    computeGeometry();
    refreshVisibleCells(false);
}

namespace {

// Shifts the rows of a section at or after `row` by `delta`, in a map or set keyed by index path.
template<typename Container>
Container shiftRows(const Container& container, IndexPath at, int delta)
{
    Container shifted;
    for (auto entry : container) {
        IndexPath key;
        if constexpr (requires { entry.first; })
            key = entry.first;
        else
            key = entry;
        if (key.section == at.section && key.row >= at.row)
            key.row += delta;
        if constexpr (requires { entry.first; })
            shifted.emplace(key, entry.second);
        else
            shifted.insert(key);
    }
    return shifted;
}

} // namespace

void TableView::insertRows(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation)
{
    auto sorted = indexPaths;
    std::ranges::sort(sorted);
    for (auto& indexPath : sorted) {
        m_visibleCells = shiftRows(m_visibleCells, indexPath, 1);
        m_selected = shiftRows(m_selected, indexPath, 1);
    }
    auto expected = m_rowCounts;
    for (auto& indexPath : sorted)
        ++expected.at(indexPath.section);
    recountRows();
    assert(expected == m_rowCounts && "inserted rows must match the data source's new counts");
    computeGeometry();
    refreshVisibleCells(false);
}

void TableView::deleteRows(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation)
{
    auto sorted = indexPaths;
    std::ranges::sort(sorted, std::greater<>());
    auto expected = m_rowCounts;
    for (auto& indexPath : sorted) {
        if (auto found = m_visibleCells.find(indexPath); found != m_visibleCells.end()) {
            auto cell = found->second;
            m_visibleCells.erase(found);
            releaseCell(indexPath, cell);
        }
        m_selected.erase(indexPath);
        m_visibleCells = shiftRows(m_visibleCells, { indexPath.section, indexPath.row + 1 }, -1);
        m_selected = shiftRows(m_selected, { indexPath.section, indexPath.row + 1 }, -1);
        --expected.at(indexPath.section);
    }
    recountRows();
    assert(expected == m_rowCounts && "deleted rows must match the data source's new counts");
    computeGeometry();
    refreshVisibleCells(false);
}

void TableView::moveRow(IndexPath from, IndexPath to)
{
    // Cells are keyed by position; let the moved rows be asked for again.
    for (auto& [indexPath, cell] : std::map(m_visibleCells))
        releaseCell(indexPath, cell);
    m_visibleCells.clear();
    bool wasSelected = m_selected.erase(from) > 0;
    recountRows();
    if (wasSelected)
        m_selected.insert(to);
    computeGeometry();
    refreshVisibleCells(false);
}

void TableView::performBatchUpdates(const std::function<void()>& updates, const std::function<void(bool)>& completion)
{
    if (updates)
        updates();
    if (completion)
        completion(true);
}

void TableView::registerCell(std::string reuseIdentifier, CellFactory factory)
{
    m_factories[std::move(reuseIdentifier)] = std::move(factory);
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& reuseIdentifier)
{
    if (auto& kept = m_reusableCells[reuseIdentifier]; !kept.empty()) {
        auto cell = kept.back();
        kept.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    if (auto found = m_factories.find(reuseIdentifier); found != m_factories.end())
        return found->second();
    return nullptr;
}

TableViewCell* TableView::cellForRow(IndexPath indexPath) const
{
    auto found = m_visibleCells.find(indexPath);
    return found == m_visibleCells.end() ? nullptr : found->second.get();
}

std::vector<TableViewCell*> TableView::visibleCells() const
{
    std::vector<TableViewCell*> cells;
    for (auto& [indexPath, cell] : m_visibleCells)
        cells.push_back(cell.get());
    return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const
{
    std::vector<IndexPath> indexPaths;
    for (auto& [indexPath, cell] : m_visibleCells)
        indexPaths.push_back(indexPath);
    return indexPaths;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const
{
    for (auto& [indexPath, visible] : m_visibleCells) {
        if (visible.get() == &cell)
            return indexPath;
    }
    return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathForRow(Point point) const
{
    for (auto& [indexPath, rect] : m_rowRects) {
        if (rect.contains(point))
            return indexPath;
    }
    return std::nullopt;
}

Rect TableView::rectForRow(IndexPath indexPath) const
{
    auto found = m_rowRects.find(indexPath);
    return found == m_rowRects.end() ? Rect {} : found->second;
}

void TableView::scrollToRow(IndexPath indexPath, TableViewScrollPosition position, bool animated)
{
    if (!isValid(indexPath))
        return;
    auto rect = rectForRow(indexPath);
    double height = bounds().height();
    double maxOffset = std::max(0.0, contentSize().height - height);
    double y = contentOffset().y;
    switch (position) {
    case TableViewScrollPosition::None:
        scrollRectToVisible(rect, animated);
        return;
    case TableViewScrollPosition::Top:
        y = rect.minY();
        break;
    case TableViewScrollPosition::Middle:
        y = rect.midY() - height / 2;
        break;
    case TableViewScrollPosition::Bottom:
        y = rect.maxY() - height;
        break;
    }
    setContentOffset({ contentOffset().x, std::clamp(y, 0.0, maxOffset) }, animated);
}

bool TableView::selectionAllowed() const
{
    return m_editing ? m_allowsSelectionDuringEditing || m_allowsMultipleSelectionDuringEditing : m_allowsSelection;
}

bool TableView::multipleSelectionAllowed() const
{
    return m_editing ? m_allowsMultipleSelectionDuringEditing : m_allowsMultipleSelection;
}

void TableView::selectRow(std::optional<IndexPath> indexPath, bool animated, TableViewScrollPosition position)
{
    if (!indexPath) {
        for (auto selected : std::set(m_selected))
            deselectRow(selected, animated);
        return;
    }
    if (!isValid(*indexPath))
        return;
    if (!multipleSelectionAllowed()) {
        for (auto selected : std::set(m_selected)) {
            if (selected != *indexPath)
                deselectRow(selected, animated);
        }
    }
    m_selected.insert(*indexPath);
    if (auto* cell = cellForRow(*indexPath))
        cell->setSelected(true, animated);
    if (position != TableViewScrollPosition::None)
        scrollToRow(*indexPath, position, animated);
}

void TableView::deselectRow(IndexPath indexPath, bool animated)
{
    m_selected.erase(indexPath);
    if (auto* cell = cellForRow(indexPath))
        cell->setSelected(false, animated);
}

std::optional<IndexPath> TableView::indexPathForSelectedRow() const
{
    if (m_selected.empty())
        return std::nullopt;
    return *m_selected.begin();
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const
{
    return { m_selected.begin(), m_selected.end() };
}

void TableView::setEditing(bool editing, bool animated)
{
    if (editing == m_editing)
        return;
    m_editing = editing;
    // Selections made outside editing do not carry over, and the reverse.
    for (auto selected : std::set(m_selected))
        deselectRow(selected, animated);
    for (auto& [indexPath, cell] : m_visibleCells)
        cell->setEditing(editing, animated);
}

void TableView::userTapRow(IndexPath indexPath)
{
    if (!isValid(indexPath) || !selectionAllowed())
        return;
    auto keepAlive = weak_from_this().lock();
    if (m_delegate && !m_delegate->shouldHighlightRow(*this, indexPath))
        return;
    if (multipleSelectionAllowed() && m_selected.contains(indexPath)) {
        deselectRow(indexPath, false);
        if (m_delegate)
            m_delegate->didDeselectRow(*this, indexPath);
        return;
    }
    auto target = m_delegate ? m_delegate->willSelectRow(*this, indexPath) : std::optional(indexPath);
    if (!target || !isValid(*target))
        return;
    if (!multipleSelectionAllowed()) {
        for (auto selected : std::set(m_selected)) {
            if (selected == *target)
                continue;
            deselectRow(selected, false);
            if (m_delegate)
                m_delegate->didDeselectRow(*this, selected);
        }
    }
    selectRow(*target, false, TableViewScrollPosition::None);
    if (m_delegate)
        m_delegate->didSelectRow(*this, *target);
}

bool TableView::userDeleteRow(IndexPath indexPath)
{
    if (!isValid(indexPath) || !m_dataSource || !m_dataSource->canEditRow(*this, indexPath))
        return false;
    auto style = m_delegate ? m_delegate->editingStyleForRow(*this, indexPath) : TableViewCellEditingStyle::Delete;
    if (style != TableViewCellEditingStyle::Delete)
        return false;
    auto keepAlive = weak_from_this().lock();
    bool swipe = !m_editing;
    if (swipe && m_delegate)
        m_delegate->willBeginEditingRow(*this, indexPath);
    m_dataSource->commitEditingStyle(*this, TableViewCellEditingStyle::Delete, indexPath);
    if (swipe && m_delegate)
        m_delegate->didEndEditingRow(*this, indexPath);
    return true;
}

std::optional<IndexPath> TableView::userMoveRow(IndexPath from, IndexPath proposed)
{
    if (!m_editing || !isValid(from) || !m_dataSource || !m_dataSource->canMoveRow(*this, from))
        return std::nullopt;
    auto target = m_delegate ? m_delegate->targetIndexPathForMove(*this, from, proposed) : proposed;
    int rowsInTarget = numberOfRows(target.section) - (target.section == from.section ? 1 : 0);
    if (target.section < 0 || target.section >= numberOfSections() || target.row < 0 || target.row > rowsInTarget)
        return std::nullopt;
    if (target != from)
        m_dataSource->moveRow(*this, from, target);
    moveRow(from, target);
    return target;
}

std::shared_ptr<SwipeActionsConfiguration> TableView::userSwipeRow(IndexPath indexPath, bool leading)
{
    if (!isValid(indexPath) || !m_delegate)
        return nullptr;
    return leading ? m_delegate->leadingSwipeActions(*this, indexPath) : m_delegate->trailingSwipeActions(*this, indexPath);
}

std::shared_ptr<Menu> TableView::userLongPressRow(IndexPath indexPath, Point point)
{
    if (!isValid(indexPath) || !m_delegate)
        return nullptr;
    auto configuration = m_delegate->contextMenuConfiguration(*this, indexPath, point);
    if (!configuration || !configuration->actionProvider)
        return nullptr;
    return configuration->actionProvider({});
}

std::shared_ptr<DragSession> TableView::userBeginDrag(IndexPath indexPath)
{
    if (!m_dragInteractionEnabled || !m_dragDelegate || !isValid(indexPath))
        return nullptr;
    auto keepAlive = weak_from_this().lock();
    auto session = std::make_shared<DragSession>();
    auto items = m_dragDelegate->itemsForBeginningDragSession(*this, *session, indexPath);
    if (items.empty())
        return nullptr;
    session->addItems(std::move(items), this, indexPath);
    session->setRestrictedToDraggingApplication(m_dragDelegate->dragSessionIsRestrictedToDraggingApplication(*this, *session));
    std::weak_ptr<Responder> weakThis = weak_from_this();
    session->setEndHandler([weakThis](DragSession& ended) {
        auto table = std::static_pointer_cast<TableView>(weakThis.lock());
        if (table && table->m_dragDelegate)
            table->m_dragDelegate->dragSessionDidEnd(*table, ended);
    });
    m_dragDelegate->dragSessionWillBegin(*this, *session);
    return session;
}

bool TableView::userAddToDrag(DragSession& session, IndexPath indexPath, Point point)
{
    if (!m_dragInteractionEnabled || !m_dragDelegate || !isValid(indexPath) || session.hasEnded())
        return false;
    auto items = m_dragDelegate->itemsForAddingToDragSession(*this, session, indexPath, point);
    if (items.empty())
        return false;
    session.addItems(std::move(items), this, indexPath);
    return true;
}

bool TableView::userDrop(DropSession& session, std::optional<IndexPath> destination, DropPosition position)
{
    if (!m_dropDelegate)
        return false;
    if (destination) {
        int rows = numberOfRows(destination->section);
        int lastRow = position == DropPosition::Onto ? rows - 1 : rows;
        if (destination->section < 0 || destination->section >= numberOfSections() || destination->row < 0 || destination->row > lastRow)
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
