/*
 * Edits an ordered set of selected index paths.
 */
#include "platform/ui/IndexPathSelection.h"

#include "platform/ui/IndexPathShift.h"

namespace platform {

void IndexPathSelection::eraseIf(const std::function<bool(IndexPath)>& predicate)
{
    std::erase_if(m_selected, [&](IndexPath indexPath) { return predicate(indexPath); });
}

// With delta -1, a selected path at `at` itself moves to the row before, so erase a removed row
// first.
void IndexPathSelection::shift(IndexPath at, int delta) { m_selected = shiftIndexPaths(m_selected, at, delta); }

std::optional<IndexPath> IndexPathSelection::first() const
{
    if (m_selected.empty())
        return std::nullopt;
    return *m_selected.begin();
}

} // namespace platform
