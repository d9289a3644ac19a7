/*
 * Stores row heights by section and finds rows by index or by position. A section whose rows share
 * one height and estimate state keeps just that pair; the first row that differs switches it to an
 * entry per row, which endSection turns into a Fenwick tree of partial sums. Build in order:
 * reset, then for each section beginSection, addRow per row and one endSection. After that,
 * setMeasuredHeight replaces estimates and moves the later sections.
 */
#include "platform/ui/TableRowGeometry.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>

namespace platform {

void TableRowGeometry::reset(double width)
{
    m_sections.clear();
    m_estimatedRows = 0;
    m_width = width;
}

void TableRowGeometry::beginSection(double top, int rowCount)
{
    m_sections.push_back({ .top = top, .expectedRowCount = rowCount });
}

void TableRowGeometry::addRow(double height, bool isEstimate)
{
    assert(!m_sections.empty() && "a row belongs to a section");
    auto& section = m_sections.back();
    if (section.rowCount == 0) {
        section.rowHeight = height;
        section.rowsEstimated = isEstimate;
    }
    // Rows already counted are written out with the shared height before the odd one is appended:
    // 44, 44, 44 and then 60 give the entries 0, 44, 44, 44, 60.
    if (section.sums.empty() && (height != section.rowHeight || isEstimate != section.rowsEstimated))
        section.keepEachRow();
    if (!section.sums.empty()) {
        // The flags start only with the first estimated row, so the rows before it are filled in
        // as measured.
        if (isEstimate && section.estimated.empty())
            section.estimated.assign(static_cast<std::size_t>(section.rowCount), false);
        section.sums.push_back(height);
        if (!section.estimated.empty())
            section.estimated.push_back(isEstimate);
    }
    ++section.rowCount;
    m_estimatedRows += isEstimate ? 1 : 0;
}

double TableRowGeometry::endSection()
{
    assert(!m_sections.empty() && "no section was begun");
    auto& section = m_sections.back();
    // Until here the entries are plain heights. Building twice would add them up again, and a row
    // appended afterwards would not fit the tree, so a section is ended once, after its last row.
    if (!section.sums.empty())
        section.buildSums();
    return section.bottom();
}

bool TableRowGeometry::isEstimated(IndexPath indexPath) const
{
    if (indexPath.section < 0 || indexPath.section >= numberOfSections())
        return false;
    auto& section = m_sections[indexPath.section];
    return indexPath.row >= 0 && indexPath.row < section.rowCount && section.isEstimated(indexPath.row);
}

// Returns how far the content below the row moves: an estimate of 44 measured as 60 gives 16. A
// row that is unknown or already measured is left alone and gives 0.
double TableRowGeometry::setMeasuredHeight(IndexPath indexPath, double height)
{
    if (!isEstimated(indexPath))
        return 0;
    auto& section = m_sections[indexPath.section];
    if (section.sums.empty()) {
        section.keepEachRow();
        section.buildSums();
    }
    // The tree holds no single heights, so the old one is the difference of two running totals.
    double delta = height - (section.rowsAbove(indexPath.row + 1) - section.rowsAbove(indexPath.row));
    // Cleared before the early return, so an estimate that proves exact also counts as measured.
    section.estimated[indexPath.row] = false;
    --m_estimatedRows;
    if (delta == 0)
        return 0;
    section.addToSums(indexPath.row, delta);
    for (auto later = m_sections.begin() + indexPath.section + 1; later != m_sections.end(); ++later)
        later->top += delta;
    return delta;
}

void TableRowGeometry::Section::keepEachRow()
{
    // The announced row count only sizes the reservation; more or fewer rows still work.
    sums.reserve(static_cast<std::size_t>(std::max(rowCount, expectedRowCount)) + 1);
    sums.assign(static_cast<std::size_t>(rowCount) + 1, rowHeight);
    // Entry 0 is a placeholder: the tree counts from 1, so row r is entry r + 1.
    sums[0] = 0;
    if (rowsEstimated)
        estimated.assign(static_cast<std::size_t>(rowCount), true);
}

void TableRowGeometry::Section::buildSums()
{
    // Each entry passes its sum on to the next entry that covers it: linear, not n log n.
    for (std::size_t index = 1; index < sums.size(); ++index) {
        // index & (~index + 1) is the lowest set bit. The heights 44, 44, 44, 60 become 44, 88,
        // 44, 192: entry 2 covers two rows and entry 4 all four.
        std::size_t parent = index + (index & (~index + 1));
        if (parent < sums.size())
            sums[parent] += sums[index];
    }
}

void TableRowGeometry::Section::addToSums(int row, double delta)
{
    // Visits just the entries that cover the row: row 2 starts at entry 3 and goes on to 4, 8 and
    // so on.
    for (auto index = static_cast<std::size_t>(row) + 1; index < sums.size(); index += index & (~index + 1))
        sums[index] += delta;
}

double TableRowGeometry::Section::rowsAbove(int row) const
{
    if (sums.empty())
        return row * rowHeight;
    double sum = 0;
    // Clearing the lowest set bit steps to the entries that make up the total: for 6 rows, entry 6
    // covers two and entry 4 the first four.
    for (auto index = static_cast<std::size_t>(row); index > 0; index &= index - 1)
        sum += sums[index];
    return sum;
}

// Gives the first row whose bottom is at y or further down, or rowCount when all end before y. The
// tree search relies on heights not being negative.
int TableRowGeometry::Section::firstRowEndingAtOrBelow(double y) const
{
    int row = 0;
    if (!sums.empty()) {
        // Descends the tree to the most rows whose heights add up to less than y - top.
        double remaining = y - top;
        std::size_t position = 0;
        for (std::size_t step = std::bit_floor(static_cast<std::size_t>(rowCount)); step > 0; step >>= 1) {
            // For 44, 44, 44, 60 from top 0 and y = 140, step 4 fails (192), step 2 takes 88 and
            // leaves 52, and step 1 takes 44: row 3, from 132 to 192. The strict comparison keeps
            // a row ending exactly at y as the answer.
            if (position + step < sums.size() && sums[position + step] < remaining) {
                position += step;
                remaining -= sums[position];
            }
        }
        row = static_cast<int>(position);
    } else if (rowHeight <= 0) {
        // Rows without height all end at top, and the division below would have no divisor.
        return top >= y ? 0 : rowCount;
    } else {
        // With top 100, height 44 and y = 188, ceil(88 / 44) - 1 = 1, the row from 144 to 188. A y
        // above the section is clamped to row 0.
        row = std::clamp(static_cast<int>(std::ceil((y - top) / rowHeight)) - 1, 0, rowCount);
    }
    // The search or the arithmetic gives the row at once; the steps after it only mend rounding.
    while (row > 0 && topOf(row) >= y)
        --row;
    while (row < rowCount && topOf(row + 1) < y)
        ++row;
    return row;
}

std::optional<Rect> TableRowGeometry::find(IndexPath indexPath) const
{
    if (indexPath.section < 0 || indexPath.section >= numberOfSections())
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
        // The callback returns nothing that could end the walk, so the first match is kept by this
        // test.
        if (!found && frame.contains(point))
            found = indexPath;
    });
    return found;
}

} // namespace platform
