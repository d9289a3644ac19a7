#pragma once

#include "platform/ui/Geometry.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace platform {

// Where the rows of a table sit: sections one below the other, each a run of rows as wide as
// the table. A section whose rows share one height keeps that height alone, so a list of
// 100,000 rows of the same height costs what a list of ten does. Once heights differ the
// section keeps each row's height in a sum tree, so a row's top, the row at a point and a
// changed height each cost a logarithm of the rows. Finding the rows within a stretch of the
// content is a search, so a scroll step looks at the rows it shows and no others.
//
// A row may stand at an estimate of its height until the table measures it; giving it its
// real height moves the rows and sections below it.
class TableRowGeometry {
public:
    // Forgets every section; rows are placed `width` wide.
    void reset(double width);
    // Changes the rows' width and nothing else.
    void setWidth(double width) { m_width = width; }
    double width() const { return m_width; }

    // A new last section whose first row starts at `top` and that will hold `rowCount` rows.
    void beginSection(double top, int rowCount);
    // A new last row of the last section, at its real height or at an estimate of it.
    void addRow(double height, bool isEstimate = false);
    // Closes the last section once its rows are added; returns where its rows end.
    double endSection();

    int numberOfSections() const { return static_cast<int>(m_sections.size()); }
    // Where the first row of a section starts, and where its last row ends.
    double sectionTop(int section) const { return m_sections[section].top; }
    double sectionBottom(int section) const { return m_sections[section].bottom(); }

    // Whether any row still stands at an estimate.
    bool hasEstimates() const { return m_estimatedRows > 0; }
    bool isEstimated(IndexPath) const;
    // Gives an estimated row its real height. The rows below it and the sections after its
    // own move by the difference, which it returns.
    double setMeasuredHeight(IndexPath, double height);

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
        // The rows it will hold, so that heights, once kept, take one allocation.
        int expectedRowCount { 0 };
        // The height every row has, and whether it is an estimate, while `sums` is empty.
        double rowHeight { 0 };
        bool rowsEstimated { false };
        // Once heights differ: a Fenwick tree of the rows' heights (1-based: entry i sums the
        // heights of rows i - lowbit(i) .. i - 1), which gives the tops. While the section is
        // being filled, entry i is row i - 1's own height.
        std::vector<double> sums;
        // Which rows stand at an estimate; empty for none.
        std::vector<bool> estimated;

        double rowsAbove(int row) const;
        double topOf(int row) const { return top + rowsAbove(row); }
        double bottom() const { return topOf(rowCount); }
        bool isEstimated(int row) const { return sums.empty() ? rowsEstimated : !estimated.empty() && estimated[row]; }
        // From one shared height to a height per row, before the tree is built.
        void keepEachRow();
        // Turns the rows' own heights into the tree, in place.
        void buildSums();
        void addToSums(int row, double delta);
        // The first row whose bottom is at or below y (rowCount when none).
        int firstRowEndingAtOrBelow(double y) const;
    };

    Rect frameOf(const Section& section, int row) const
    {
        double top = section.topOf(row);
        return { { 0, top }, { m_width, section.topOf(row + 1) - top } };
    }

    std::vector<Section> m_sections;
    int m_estimatedRows { 0 };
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
