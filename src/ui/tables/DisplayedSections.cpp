/*
 * Translates row positions between a filtered list on screen and the full stored list, and keeps
 * the filter in step when a shown row is deleted. The filter holds stored row numbers, so a
 * position is looked up by index in one direction and by search in the other.
 */
#include "ui/tables/DisplayedSections.h"

#include <algorithm>

namespace vu {

std::optional<platform::IndexPath> DisplayedSections::modelIndexPath(platform::IndexPath displayed, bool clamp) const
{
    if (!m_filtered || displayed.section < 0 || displayed.section >= static_cast<int>(m_filtered->size()))
        return displayed;
    auto& listed = (*m_filtered)[displayed.section];
    int count = static_cast<int>(listed.rows.size());
    if (displayed.row >= 0 && displayed.row < count)
        return platform::IndexPath { listed.section, listed.rows[displayed.row] };
    // With stored section 4 listing rows 1, 3 and 6, displayed row 3 gives row 3 of section 4: the
    // list's length, not the stored row after 6.
    if (clamp)
        return platform::IndexPath { listed.section, count };
    return std::nullopt;
}

std::optional<platform::IndexPath> DisplayedSections::displayedIndexPath(platform::IndexPath stored) const
{
    if (!m_filtered)
        return stored;
    for (int section = 0; section < static_cast<int>(m_filtered->size()); ++section) {
        auto& listed = (*m_filtered)[section];
        if (listed.section != stored.section)
            continue;
        auto found = std::ranges::find(listed.rows, stored.row);
        if (found == listed.rows.end())
            return std::nullopt;
        return platform::IndexPath { section, static_cast<int>(found - listed.rows.begin()) };
    }
    return std::nullopt;
}

void DisplayedSections::removeDisplayedRow(platform::IndexPath displayed)
{
    if (!m_filtered || displayed.section < 0 || displayed.section >= static_cast<int>(m_filtered->size()))
        return;
    auto& rows = (*m_filtered)[displayed.section].rows;
    if (displayed.row < 0 || displayed.row >= static_cast<int>(rows.size()))
        return;
    // With rows 2, 5 and 7 listed, removing displayed row 1 takes out 5 and turns 7 into 6, while
    // 2 stays.
    int removed = rows[displayed.row];
    rows.erase(rows.begin() + displayed.row);
    // The stored rows after it moved up; other displayed sections never list the same stored
    // section, so only this list changes.
    for (auto& row : rows) {
        if (row > removed)
            --row;
    }
}

} // namespace vu
