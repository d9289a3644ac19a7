#pragma once

#include "platform/ui/Geometry.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace platform {

// Where the rows of a table sit: sections one below the other, each a run of rows as wide as
// the table. A section whose rows share one height keeps that height alone, so a list of
// 100,000 rows of the same height costs what a list of ten does; only rows of differing
// heights keep their tops. Finding the rows within a stretch of the content is a search, so a
// scroll step looks at the rows it shows and no others.
class TableRowGeometry {
public:
    // Forgets every section; rows are placed `width` wide.
    void reset(double width);
    // Changes the rows' width and nothing else.
    void setWidth(double width) { m_width = width; }
    double width() const { return m_width; }

    // A new last section whose first row starts at `top` and that will hold `rowCount` rows.
    void beginSection(double top, int rowCount);
    // A new last row of the last section; returns where the row below it starts.
    double addRow(double height);
    // Where the rows of the last section end.
    double sectionBottom() const;

    std::optional<Rect> find(IndexPath) const;
    // The row whose frame holds the point.
    std::optional<IndexPath> indexPathAt(Point) const;
    // Calls visit(indexPath, frame), in index path order, for every row that reaches into
    // [top, bottom]: those whose bottom is not above `top` and whose top is not below `bottom`.
    template <typename Visit> void forEachReaching(double top, double bottom, const Visit& visit) const;

private:
    struct Section {
        double top { 0 };
        int rowCount { 0 };
        // The rows it will hold, so that tops, once kept, take one allocation.
        int expectedRowCount { 0 };
        // The height every row has while `tops` is empty.
        double rowHeight { 0 };
        // The top of each row and, last, the section's bottom; only once heights differ.
        std::vector<double> tops;

        double topOf(int row) const { return tops.empty() ? top + row * rowHeight : tops[row]; }
        double bottom() const { return topOf(rowCount); }
        // The first row whose bottom is at or below y (rowCount when none).
        int firstRowEndingAtOrBelow(double y) const;
    };

    Rect frameOf(const Section& section, int row) const
    {
        double top = section.topOf(row);
        return { { 0, top }, { m_width, section.topOf(row + 1) - top } };
    }

    std::vector<Section> m_sections;
    double m_width { 0 };
};

template <typename Visit> void TableRowGeometry::forEachReaching(double top, double bottom, const Visit& visit) const
{
    // Sections go down the content in order: skip those that end above the stretch.
    auto section = std::ranges::partition_point(m_sections, [&](const Section& entry) { return entry.bottom() < top; });
    for (; section != m_sections.end() && section->top <= bottom; ++section) {
        int index = static_cast<int>(section - m_sections.begin());
        for (int row = section->firstRowEndingAtOrBelow(top); row < section->rowCount; ++row) {
            auto frame = frameOf(*section, row);
            if (frame.minY() > bottom)
                break;
            visit(IndexPath { index, row }, frame);
        }
    }
}

} // namespace platform
