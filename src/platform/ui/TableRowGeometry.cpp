#include "platform/ui/TableRowGeometry.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace platform {

void TableRowGeometry::reset(double width)
{
    m_sections.clear();
    m_width = width;
}

void TableRowGeometry::beginSection(double top, int rowCount)
{
    m_sections.push_back({ .top = top, .expectedRowCount = rowCount });
}

double TableRowGeometry::addRow(double height)
{
    assert(!m_sections.empty() && "a row belongs to a section");
    auto& section = m_sections.back();
    if (section.rowCount == 0)
        section.rowHeight = height;
    if (section.tops.empty() && height != section.rowHeight) {
        // The first row of another height: from here on every row keeps its top.
        section.tops.reserve(static_cast<std::size_t>(std::max(section.rowCount + 1, section.expectedRowCount)) + 1);
        for (int row = 0; row <= section.rowCount; ++row)
            section.tops.push_back(section.top + row * section.rowHeight);
    }
    ++section.rowCount;
    if (section.tops.empty())
        return section.bottom();
    section.tops.push_back(section.tops.back() + height);
    return section.tops.back();
}

double TableRowGeometry::sectionBottom() const
{
    assert(!m_sections.empty() && "no section was begun");
    return m_sections.back().bottom();
}

int TableRowGeometry::Section::firstRowEndingAtOrBelow(double y) const
{
    if (!tops.empty()) {
        // tops[row + 1] is the row's bottom.
        auto bottoms = std::ranges::subrange(tops.begin() + 1, tops.end());
        return static_cast<int>(std::ranges::partition_point(bottoms, [&](double bottom) { return bottom < y; }) - bottoms.begin());
    }
    if (rowHeight <= 0)
        return top >= y ? 0 : rowCount;
    // Arithmetic gives the row at once; the steps after it only mend rounding.
    int row = std::clamp(static_cast<int>(std::ceil((y - top) / rowHeight)) - 1, 0, rowCount);
    while (row > 0 && topOf(row) >= y)
        --row;
    while (row < rowCount && topOf(row + 1) < y)
        ++row;
    return row;
}

std::optional<Rect> TableRowGeometry::find(IndexPath indexPath) const
{
    if (indexPath.section < 0 || indexPath.section >= static_cast<int>(m_sections.size()))
        return std::nullopt;
    auto& section = m_sections[indexPath.section];
    if (indexPath.row < 0 || indexPath.row >= section.rowCount)
        return std::nullopt;
    return frameOf(section, indexPath.row);
}

std::optional<IndexPath> TableRowGeometry::indexPathAt(Point point) const
{
    std::optional<IndexPath> found;
    // A point lies in a row when it is at or below the row's top and above its bottom, so the
    // first row ending below the point is the only one that can hold it.
    forEachReaching(point.y, point.y, [&](IndexPath indexPath, const Rect& frame) {
        if (!found && frame.contains(point))
            found = indexPath;
    });
    return found;
}

} // namespace platform
