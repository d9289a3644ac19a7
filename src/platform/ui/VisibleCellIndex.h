#pragma once

#include "platform/ui/FrameMap.h"
#include "platform/ui/IndexPathShift.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

// Where the rows (or items) of a table or collection view sit, and the cells of the ones on
// screen, both keyed by index path. The view decides what counts as shown and how a cell is
// made and given up; this keeps the two in step. `Frames` holds the places: a FrameMap, or
// anything with its find(), indexPathAt() and forEachReaching().
template <typename Cell, typename Frames = FrameMap> class VisibleCellIndex {
public:
    using Cells = std::map<IndexPath, std::shared_ptr<Cell>>;

    const Frames& frames() const { return m_frames; }
    Frames& frames() { return m_frames; }
    void setFrames(std::map<IndexPath, Rect> frames) { m_frames.setFrames(std::move(frames)); }
    // Empty for no row.
    Rect frameOf(IndexPath indexPath) const { return m_frames.find(indexPath).value_or(Rect {}); }
    // The row at a point of the content.
    std::optional<IndexPath> indexPathAt(Point point) const { return m_frames.indexPathAt(point); }

    const Cells& visible() const { return m_cells; }
    // nullptr when the row is off screen.
    Cell* cellAt(IndexPath indexPath) const
    {
        auto found = m_cells.find(indexPath);
        return found == m_cells.end() ? nullptr : found->second.get();
    }
    // In index path order.
    std::vector<Cell*> cells() const
    {
        std::vector<Cell*> cells;
        for (auto& [indexPath, cell] : m_cells)
            cells.push_back(cell.get());
        return cells;
    }
    std::vector<IndexPath> indexPaths() const
    {
        std::vector<IndexPath> indexPaths;
        for (auto& [indexPath, cell] : m_cells)
            indexPaths.push_back(indexPath);
        return indexPaths;
    }
    std::optional<IndexPath> indexPathOf(const Cell& cell) const
    {
        for (auto& [indexPath, visible] : m_cells) {
            if (visible.get() == &cell)
                return indexPath;
        }
        return std::nullopt;
    }

    // Takes the cell of a row off the index; nullptr when it has none.
    std::shared_ptr<Cell> take(IndexPath indexPath)
    {
        auto found = m_cells.find(indexPath);
        if (found == m_cells.end())
            return nullptr;
        auto cell = std::move(found->second);
        m_cells.erase(found);
        return cell;
    }
    // Empties the index first, then gives up every cell in index path order.
    template <typename Release> void releaseAll(const Release& release)
    {
        auto cells = std::exchange(m_cells, {});
        for (auto& [indexPath, cell] : cells)
            release(indexPath, cell);
    }
    void clear() { m_cells.clear(); }
    // Keeps cells with their rows after a row was inserted (delta 1) or removed (delta -1) at `at`.
    void shift(IndexPath at, int delta) { m_cells = shiftIndexPaths(m_cells, at, delta); }

    // Brings the cells in line with the frames: rows no longer shown give up their cells
    // first, so those can serve the rows that came in; newly shown rows get a cell from
    // makeCell(indexPath); every shown cell takes its row's frame. Only rows that reach into
    // [top, bottom] can be shown, and only those are looked at.
    template <typename IsShown, typename MakeCell, typename Release>
    void refresh(const IsShown& isShown, const MakeCell& makeCell, const Release& release, double top, double bottom)
    {
        auto previous = std::exchange(m_cells, {});
        for (auto it = previous.begin(); it != previous.end();) {
            auto frame = m_frames.find(it->first);
            if (frame && isShown(*frame)) {
                ++it;
                continue;
            }
            release(it->first, it->second);
            it = previous.erase(it);
        }
        m_frames.forEachReaching(top, bottom, [&](IndexPath indexPath, const Rect& frame) {
            if (!isShown(frame))
                return;
            std::shared_ptr<Cell> cell;
            if (auto found = previous.find(indexPath); found != previous.end())
                cell = found->second;
            else
                cell = makeCell(indexPath);
            cell->setFrame(frame);
            m_cells[indexPath] = cell;
        });
    }

private:
    Frames m_frames;
    Cells m_cells;
};

} // namespace platform
