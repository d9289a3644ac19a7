#pragma once

#include "platform/ui/Geometry.h"

#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace platform {

// The selected rows (or items) of a table or collection view, kept in index path order and
// moved along when rows are inserted or removed.
class IndexPathSelection {
public:
    bool contains(IndexPath indexPath) const { return m_selected.contains(indexPath); }
    void insert(IndexPath indexPath) { m_selected.insert(indexPath); }
    // Whether it was selected.
    bool erase(IndexPath indexPath) { return m_selected.erase(indexPath) > 0; }
    void eraseIf(const std::function<bool(IndexPath)>&);
    // After a row was inserted (delta 1) or removed (delta -1) at `at`.
    void shift(IndexPath at, int delta);

    std::vector<IndexPath> indexPaths() const { return { m_selected.begin(), m_selected.end() }; }
    std::optional<IndexPath> first() const;

private:
    std::set<IndexPath> m_selected;
};

} // namespace platform
