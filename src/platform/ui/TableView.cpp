/*
 * Shows a data source's sections and rows in a scroll view, keeping cells for the rows on screen.
 * recountRows copies the counts and titles, computeGeometry turns them into positions held by
 * m_cells.frames(), and refreshVisibleCells measures estimated rows near the visible ones before
 * it asks for cells. A change of rows follows that order: shift or drop what is keyed by index
 * path, recount, then call rowsChanged. m_measuredHeights outlives a rebuilt geometry, so a
 * measured row does not fall back to its estimate until it is reloaded. The methods that carry out
 * a person's gestures ask the delegate first, while selectRow and deselectRow change the selection
 * without telling it.
 */
#include "platform/ui/TableView.h"

#include "platform/ui/IndexPathInteractions.h"
#include "platform/ui/IndexPathShift.h"
#include "platform/ui/Label.h"

#include <algorithm>
#include <cassert>
#include <map>

namespace platform {

namespace {

// Also the least height of a footer that shows its title in a label.
constexpr double kDefaultHeaderHeight = 28;
// The space of a header or footer that has neither a title nor a height from the delegate, in any
// style but Plain, which gives it none.
constexpr double kGroupedHeaderHeight = 18;
constexpr double kHeaderTitleInset = 16;
// A footer's text keeps this far from the rows above it, and further from the next section.
constexpr double kFooterTitleTop = 6;
constexpr double kFooterTitleBottom = 14;

// In a table 320 wide a title's label starts at x 16 and is 288 wide, while a delegate's view
// takes the full 320. The clamp keeps the width from going negative in a table narrower than both
// insets.
void placeHeaderView(View& header, bool isTitle, double y, double height, double width)
{
    // A title's label stands within the rows' margins.
    double inset = isTitle ? kHeaderTitleInset : 0;
    header.setFrame({ { inset, y }, { std::max(0.0, width - 2 * inset), height } });
}

// `height` is the whole space of the footer, not the label's. A space of 52 at y 100 puts the
// label at y 106 with a height of 32, leaving 14 below it.
void placeFooterView(View& footer, bool isTitle, double y, double height, double width)
{
    if (!isTitle) {
        placeHeaderView(footer, false, y, height, width);
        return;
    }
    footer.setFrame({ { kHeaderTitleInset, y + kFooterTitleTop },
        { std::max(0.0, width - 2 * kHeaderTitleInset), std::max(0.0, height - kFooterTitleTop - kFooterTitleBottom) } });
}

std::shared_ptr<Label> makeSectionTitle(const std::string& text, int numberOfLines)
{
    auto label = std::make_shared<Label>();
    label->setText(text);
    label->setFont(Font::preferredFont(Font::TextStyle::Footnote));
    label->setTextColor(Color::secondaryLabel());
    label->setNumberOfLines(numberOfLines);
    return label;
}

} // namespace

TableView::TableView(TableViewStyle style)
    : m_style(style)
{
}

// A section out of range has no rows, so callers may ask about any index path without checking its
// section first.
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

// A bad section fails as well: numberOfRows answers 0 for it and no row from 0 up is below that.
// The test is against the counts of the last recountRows, not what the data source would answer
// now.
bool TableView::isValid(IndexPath indexPath) const
{
    return indexPath.row >= 0 && indexPath.row < numberOfRows(indexPath.section);
}

// The rest of the table reads these copies, so positions and cells agree with each other until the
// next recount even if the data source has already changed. The three lists grow together, so one
// section index serves them all. A negative count is taken as zero.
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
    // Comes after the loop because a section without a delegate's view falls back to the titles
    // just stored.
    makeHeaderViews();
}

// Views are not carried over from one recount to the next: the old ones leave the table and the
// delegate is asked again for each section.
void TableView::makeHeaderViews()
{
    for (auto* views : { &m_headerViews, &m_footerViews }) {
        for (auto& view : *views) {
            // A view that has been given another parent meanwhile is left where it is.
            if (view.view && view.view->superview() == this)
                view.view->removeFromSuperview();
        }
        views->clear();
    }
    // The delegate's view, else a label of the section's title.
    auto sectionView = [this](std::shared_ptr<View> view, const std::optional<std::string>& title, int numberOfLines) {
        SectionHeader made { std::move(view) };
        // The flag says that the view is a Label made here. heightOfFooter casts the view to Label
        // on the strength of it, so it must not be set for a delegate's view.
        if (!made.view && title)
            made = { makeSectionTitle(*title, numberOfLines), true };
        if (made.view)
            addSubview(made.view);
        return made;
    };
    // A section with no view still gets an entry, which keeps the position in both lists equal to
    // the section's index.
    for (int section = 0; section < numberOfSections(); ++section) {
        m_headerViews.push_back(sectionView(m_delegate ? m_delegate->viewForHeader(*this, section) : nullptr, m_headerTitles[section], 1));
        // A footer's title explains its section: it wraps as long as it is.
        m_footerViews.push_back(sectionView(m_delegate ? m_delegate->viewForFooter(*this, section) : nullptr, m_footerTitles[section], 0));
    }
}

// The delegate's height comes first, then the table's own. A negative value means that none is
// given, while 0 is a real height. With nullopt the row has no set height, and measureRow then
// fits it to its cell.
std::optional<double> TableView::fixedHeightOfRow(IndexPath indexPath) const
{
    double height = m_delegate ? m_delegate->heightForRow(const_cast<TableView&>(*this), indexPath) : kTableViewAutomaticDimension;
    if (height >= 0)
        return height;
    if (m_rowHeight >= 0)
        return m_rowHeight;
    return std::nullopt;
}

// Used for rows without an estimate. They are never fitted to a cell, so one without a set height
// stands at the default.
double TableView::heightOfRow(IndexPath indexPath) const { return fixedHeightOfRow(indexPath).value_or(kDefaultRowHeight); }

// Fits a row to its content by laying out a real cell. A row on screen is measured by the cell it
// shows; for another one the data source makes a cell, which goes to the reuse store afterwards
// rather than being thrown away.
double TableView::fittedHeightOfRow(IndexPath indexPath)
{
    std::shared_ptr<TableViewCell> cell;
    // Because the shown cell wins, a row whose content changed must lose its cell before it is
    // measured, as reloadRows and reloadData see to.
    if (auto* shown = m_cells.cellAt(indexPath))
        cell = std::static_pointer_cast<TableViewCell>(shown->sharedView());
    else if (m_dataSource)
        cell = m_dataSource->cellForRow(*this, indexPath);
    if (!cell)
        return kDefaultRowHeight;
    // A text of several lines is as high as it wraps at the row's width: a cell that was never
    // laid out at that width would measure it as one line.
    double width = m_cells.frames().width();
    if (cell->frame().width() != width) {
        cell->setFrame({ cell->frame().origin, { width, std::max(cell->frame().height(), kDefaultRowHeight) } });
        cell->layoutIfNeeded();
    }
    auto size = cell->systemLayoutSizeFitting({ width, kDefaultRowHeight }, kLayoutPriorityRequired, kLayoutPriorityFittingSizeLevel);
    // The measuring cell waits for reuse with the others; one on screen stays where it is.
    if (!cell->superview())
        m_reusableCells.keep(cell);
    // Our rows' margins are narrower than the standard row's, so a row of one line of content
    // would come out lower than the rows around it.
    return std::max(size.height, kDefaultRowHeight);
}

// A negative answer from the delegate falls back to the table's estimate, and if that is negative
// too the result is 0. computeGeometry reads 0 as a row without an estimate, which gets its final
// height at once.
double TableView::estimatedHeightOfRow(IndexPath indexPath) const
{
    double estimate = m_delegate ? m_delegate->estimatedHeightForRow(const_cast<TableView&>(*this), indexPath) : kTableViewAutomaticDimension;
    if (estimate < 0)
        estimate = m_estimatedRowHeight;
    return std::max(estimate, 0.0);
}

// For a row that still stands at an estimate. A row estimated at 44 and measured at 60 moves all
// below it, and m_sectionsBottom, by 16. Header and footer views and the content size stay behind
// until the caller runs placeHeaderViews and placeTableFooter, so several rows can be measured for
// one placing.
void TableView::measureRow(IndexPath indexPath)
{
    // A row that waited at an estimate and has no height of its own fits its cell.
    auto fixed = fixedHeightOfRow(indexPath);
    double height = fixed ? *fixed : fittedHeightOfRow(indexPath);
    // Recorded by index path so that the next computeGeometry starts from this height and not from
    // the estimate.
    m_measuredHeights[indexPath] = height;
    m_sectionsBottom += m_cells.frames().setMeasuredHeight(indexPath, height);
}

// Gives real heights to the rows within one screen above and below the visible part, and corrects
// the offset so that what is on screen does not jump. With a height of 800 and an offset of 1000
// it looks at rows reaching into 200 to 2600.
void TableView::measureRowsNearVisible()
{
    auto& rows = m_cells.frames();
    if (!rows.hasEstimates())
        return;
    // Makes refreshVisibleCells return at once if moving the offset below leads back to it, which
    // would otherwise start measuring again inside this loop.
    m_measuringRows = true;
    // Each round measures at least one row; rows of other heights than their estimates can
    // bring further estimated rows within reach, which the next round measures.
    for (;;) {
        auto visible = bounds();
        // Rows are gathered first and measured after the walk, since measuring changes the very
        // positions that forEachReaching is reading.
        std::vector<IndexPath> pending;
        // The rows the person sees keep their place: the first one on screen that already
        // has its real height, else the first one on screen.
        std::optional<IndexPath> anchor;
        bool anchorMeasured = false;
        rows.forEachReaching(visible.minY() - visible.height(), visible.maxY() + visible.height(), [&](IndexPath indexPath, const Rect& frame) {
            bool estimated = rows.isEstimated(indexPath);
            if (estimated)
                pending.push_back(indexPath);
            bool onScreen = frame.maxY() >= visible.minY() && frame.minY() <= visible.maxY();
            // The first row on screen is taken whatever its state, and can be replaced once, by
            // the first measured one. With rows 3 and 4 estimated and 5 and 6 measured, the anchor
            // goes from 3 to 5 and stays there.
            if (onScreen && !anchorMeasured && (!anchor || !estimated)) {
                anchor = indexPath;
                anchorMeasured = !estimated;
            }
        });
        if (pending.empty())
            break;
        // A table scrolled to its end stays there.
        bool atEnd = visible.minY() > 0 && visible.maxY() >= contentSize().height;
        // Must be read before any row is measured. If the anchor's top is 500 at offset 480 and
        // the rows above it grow by 30, the offset becomes 510 and the row still stands 20 below
        // the top edge.
        double anchorTop = anchor ? rows.find(*anchor)->minY() : 0;
        for (auto indexPath : pending)
            measureRow(indexPath);
        // The views and the content size have to catch up before the new offset is worked out: the
        // case of a table at its end reads contentSize().
        placeHeaderViews();
        placeTableFooter();
        double y = visible.minY();
        if (atEnd)
            y = contentSize().height - visible.height();
        else if (anchor)
            y += rows.find(*anchor)->minY() - anchorTop;
        // The correction may not push the offset above the content's top, unless it was there
        // already: from 100 the lower limit is 0, but from a pull to -40 it is -40.
        setContentOffset({ contentOffset().x, std::max(y, std::min(visible.minY(), 0.0)) });
    }
    m_measuringRows = false;
}

// Measures the target, about a screen of rows below its top and a screen above it, so that its
// position holds once it is shown. Rows further off may stay at their estimates. The offset is not
// corrected here; both callers set it themselves afterwards.
void TableView::measureRowsAround(IndexPath target)
{
    auto& rows = m_cells.frames();
    if (!rows.hasEstimates() || !isValid(target))
        return;
    // Answers the row's height in either case, measuring it just when it still stands at an
    // estimate.
    auto measured = [&](IndexPath indexPath) {
        if (rows.isEstimated(indexPath))
            measureRow(indexPath);
        return rows.find(indexPath).value_or(Rect {}).height();
    };
    // The next or previous row, passing over empty sections. With sections of 2, 0 and 3 rows, a
    // step down from row 1 of section 0 gives row 0 of section 2, and a step up from there leads
    // back. An empty section yields row -1 on the way up, which isValid turns down, so the loop
    // goes on.
    auto step = [&](IndexPath indexPath, int delta) -> std::optional<IndexPath> {
        indexPath.row += delta;
        while (!isValid(indexPath)) {
            indexPath.section += delta;
            if (indexPath.section < 0 || indexPath.section >= numberOfSections())
                return std::nullopt;
            indexPath.row = delta > 0 ? 0 : numberOfRows(indexPath.section) - 1;
        }
        return indexPath;
    };
    double screen = bounds().height();
    double below = measured(target);
    // The target's own height counts towards the screen below. With a screen of 800 and rows of
    // 100, the target and 7 rows below it are visited, then 8 above it.
    for (auto row = step(target, 1); row && below < screen; row = step(*row, 1))
        below += measured(*row);
    double above = 0;
    for (auto row = step(target, -1); row && above < screen; row = step(*row, -1))
        above += measured(*row);
    placeHeaderViews();
    placeTableFooter();
}

// The delegate's height wins, even 0. Otherwise a title gets the default height, and a section
// without one gets the style's spacing.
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
    // The label wraps at m_geometryWidth, so computeGeometry has to store the new width before it
    // asks for this height. A text 32 high gives 6 + 32 + 14 = 52; one of 8 or less gets the
    // minimum of 28.
    if (auto& footer = m_footerViews[section]; footer.isTitle) {
        auto& title = static_cast<const Label&>(*footer.view);
        // The lower limit keeps the wrapping width positive while the table has no width yet.
        double width = std::max(1.0, m_geometryWidth - 2 * kHeaderTitleInset);
        auto text = measureText(title.text().value_or(""), title.font(), 0, width);
        return std::max(kDefaultHeaderHeight, kFooterTitleTop + text.height + kFooterTitleBottom);
    }
    if (m_footerTitles[section])
        return kDefaultHeaderHeight;
    return m_style == TableViewStyle::Plain ? 0 : kGroupedHeaderHeight;
}

// Rebuilds every position from the counts of the last recountRows, walking down the content. With
// a header of 28, three rows of 44 and no footer, the rows run from 28 to 160; a padding of 10 and
// another header of 28 put the next section's rows at 198. The first section gets no padding above
// it.
void TableView::computeGeometry()
{
    auto& rows = m_cells.frames();
    m_rowsNeedPlacing = false;
    m_geometryWidth = bounds().width();
    rows.reset(m_geometryWidth);
    m_headerHeights.assign(m_rowCounts.size(), 0);
    m_footerHeights.assign(m_rowCounts.size(), 0);
    // Walks the measured heights alongside the rows. Both go in index path order, so the iterator
    // only moves forward and the heights are passed over once, not looked up for each row.
    auto kept = m_measuredHeights.begin();
    double y = 0;
    for (int section = 0; section < numberOfSections(); ++section) {
        y += section == 0 ? 0 : m_sectionHeaderTopPadding;
        m_headerHeights[section] = heightOfHeader(section);
        y += m_headerHeights[section];
        rows.beginSection(y, m_rowCounts[section]);
        for (int row = 0; row < m_rowCounts[section]; ++row) {
            IndexPath indexPath { section, row };
            double estimate = estimatedHeightOfRow(indexPath);
            if (estimate == 0) {
                rows.addRow(heightOfRow(indexPath));
                continue;
            }
            // Rows measured before keep their height; the others wait at their estimate.
            while (kept != m_measuredHeights.end() && kept->first < indexPath)
                ++kept;
            if (kept != m_measuredHeights.end() && kept->first == indexPath)
                rows.addRow(kept->second);
            else
                rows.addRow(estimate, true);
        }
        m_footerHeights[section] = heightOfFooter(section);
        y = rows.endSection() + m_footerHeights[section];
    }
    m_sectionsBottom = y;
    placeHeaderViews();
    placeTableFooter();
}

// Relies on the heights stored by computeGeometry and on the current row positions. A header ends
// where its section's first row starts, so its top is found by going back by its height. Each loop
// stops at the shorter of the views and the placed sections.
void TableView::placeHeaderViews()
{
    auto& rows = m_cells.frames();
    for (int section = 0; section < static_cast<int>(m_headerViews.size()) && section < rows.numberOfSections(); ++section) {
        if (auto& header = m_headerViews[section]; header.view) {
            double height = m_headerHeights[section];
            placeHeaderView(*header.view, header.isTitle, rows.sectionTop(section) - height, height, rows.width());
        }
    }
    for (int section = 0; section < static_cast<int>(m_footerViews.size()) && section < rows.numberOfSections(); ++section) {
        if (auto& footer = m_footerViews[section]; footer.view)
            placeFooterView(*footer.view, footer.isTitle, rows.sectionBottom(section), m_footerHeights[section], rows.width());
    }
}

// Sets the content size as well, so it has to run after every change of m_sectionsBottom or of the
// width. The table's footer keeps the height its frame already has; its position and width are set
// here.
void TableView::placeTableFooter()
{
    double width = m_cells.frames().width();
    double y = m_sectionsBottom;
    if (m_tableFooterView) {
        double height = m_tableFooterView->frame().height();
        m_tableFooterView->setFrame({ { 0, y }, { width, height } });
        y += height;
    }
    setContentSize({ width, y });
}

// The old footer is removed only if it still belongs to this table. The rows are then placed anew,
// as the content's height depends on the footer.
void TableView::setTableFooterView(std::shared_ptr<View> footer)
{
    if (m_tableFooterView && m_tableFooterView->superview() == this)
        m_tableFooterView->removeFromSuperview();
    m_tableFooterView = std::move(footer);
    if (m_tableFooterView)
        addSubview(m_tableFooterView);
    rowsChanged(false);
}

// The delegate hears of the cell while it still stands in the table and before the reuse store can
// hand it out for another row. The caller takes the cell out of m_cells.
void TableView::releaseCell(IndexPath indexPath, const std::shared_ptr<TableViewCell>& cell)
{
    if (m_delegate)
        m_delegate->didEndDisplayingCell(*this, *cell, indexPath);
    if (cell->superview() == this)
        cell->removeFromSuperview();
    m_reusableCells.keep(cell);
}

void TableView::refreshVisibleCells(bool reloadAll)
{
    // While rows are measured the offset moves; the cells follow once they all are.
    if (!m_dataSource || !m_loaded || m_measuringRows)
        return;
    measureRowsNearVisible();
    // Read after measuring, which can move the offset; bounds taken earlier would choose the wrong
    // rows.
    auto visible = bounds();
    auto release = [&](IndexPath indexPath, auto& cell) { releaseCell(indexPath, cell); };
    if (reloadAll)
        m_cells.releaseAll(release);
    auto isShown = [&](const Rect& rect) {
        // A row of no height still counts as shown where it sits, so it keeps a cell.
        return rect.intersects(visible) || (rect.height() == 0 && rect.minY() >= visible.minY() && rect.minY() < visible.maxY());
    };
    auto makeCell = [&](IndexPath indexPath) {
        auto cell = m_dataSource->cellForRow(*this, indexPath);
        if (!cell)
            cell = std::make_shared<TableViewCell>();
        if (cell->superview() != this)
            addSubview(cell);
        // A reused cell can still carry the editing and selected state of its former row, so both
        // are set each time, before the delegate is told that the cell will show.
        applyEditing(*cell, indexPath, false);
        cell->setSelected(m_selection.contains(indexPath));
        if (m_delegate)
            m_delegate->willDisplayCell(*this, *cell, indexPath);
        return cell;
    };
    m_cells.refresh(isShown, makeCell, release, visible.minY(), visible.maxY());
}

// Expects the counts to be up to date already. With reloadAll every cell is released and asked for
// again; without it, rows that stay on screen may keep theirs.
void TableView::rowsChanged(bool reloadAll)
{
    computeGeometry();
    refreshVisibleCells(reloadAll);
    // Its screen lays out again: one sized by its rows follows them.
    setNeedsLayout();
}

void TableView::reloadData()
{
    // A reload forgets the rows' real heights; the rows above the visible ones go back to
    // their estimates, which would move the visible ones. The first of them stays where it is.
    std::optional<std::pair<IndexPath, double>> kept;
    if (!m_measuredHeights.empty() && !m_cells.visible().empty()) {
        auto first = m_cells.visible().begin()->first;
        // Keeps the distance from the offset to the row's top. A row at 500 with the offset at 520
        // gives -20; if the reload puts it at 460, the offset becomes 480 and the row looks
        // unmoved.
        kept.emplace(first, rectForRow(first).minY() - contentOffset().y);
    }
    // The cells on screen show the rows as they were: a row measured now must not be fitted
    // to the cell another row left at its place.
    m_cells.releaseAll([&](IndexPath indexPath, auto& cell) { releaseCell(indexPath, cell); });
    // Lets refreshVisibleCells do its work and stops layoutSubviews from loading a second time.
    m_loaded = true;
    m_measuredHeights.clear();
    recountRows();
    // The selection is kept by position through a reload; only rows that no longer exist lose it.
    m_selection.eraseIf([&](IndexPath indexPath) { return !isValid(indexPath); });
    computeGeometry();
    if (kept && isValid(kept->first)) {
        measureRowsAround(kept->first);
        // The cells are made once, below.
        m_measuringRows = true;
        setContentOffset({ contentOffset().x, std::max(0.0, rectForRow(kept->first).minY() - kept->second) });
        m_measuringRows = false;
    }
    refreshVisibleCells(true);
    setNeedsLayout();
}

// The counts are not asked for again, so the number of rows must be the same as before. Taking the
// cell away makes the refresh ask for a new one, and erasing the height puts a row that has an
// estimate back to it, to be fitted to its new content.
void TableView::reloadRows(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation)
{
    for (auto& indexPath : indexPaths) {
        if (auto cell = m_cells.take(indexPath))
            releaseCell(indexPath, cell);
        m_measuredHeights.erase(indexPath);
    }
    rowsChanged(false);
}

void TableView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    if (!m_loaded && m_dataSource) {
        reloadData();
        return;
    }
    // Scrolling lays the table out on every step and places no row again. Heights do not
    // follow the width, so a new width only widens the rows: every change of the rows
    // measures them at once.
    bool wrapsFooters = std::ranges::any_of(m_footerViews, [](auto& footer) { return footer.isTitle; });
    // A footer's title wraps at the table's width, so a new width can change its height.
    if (m_rowsNeedPlacing || (wrapsFooters && bounds().width() != m_geometryWidth))
        computeGeometry();
    else if (bounds().width() != m_geometryWidth) {
        m_geometryWidth = bounds().width();
        m_cells.frames().setWidth(m_geometryWidth);
        placeHeaderViews();
        placeTableFooter();
    }
    // Comes before the refresh so that cells are made for the offset the table ends up at.
    keepOffsetWithinContent();
    refreshVisibleCells(false);
}

void TableView::keepOffsetWithinContent()
{
    // A table that grew, or lost rows, past the end it was scrolled to comes back to its last
    // rows, as a person could not scroll it there; a person's drag and its glide may go past.
    if (isDragging() || isDecelerating())
        return;
    // Acts only when the offset is greater than its clamped value, so a table pulled above its top
    // is left alone here.
    double maxY = clampedOffset(contentOffset()).y;
    if (contentOffset().y > maxY)
        setContentOffset({ contentOffset().x, maxY });
}

// The index paths count rows as they are after the insertion, which is why they are applied in
// ascending order. Inserting at 1 and 3 into A, B, C first moves B to 2 and C to 3, then C to 4,
// giving A, new, B, new, C.
void TableView::insertRows(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation)
{
    auto sorted = indexPaths;
    std::ranges::sort(sorted);
    for (auto& indexPath : sorted) {
        m_cells.shift(indexPath, 1);
        m_selection.shift(indexPath, 1);
        m_measuredHeights = shiftIndexPaths(m_measuredHeights, indexPath, 1);
    }
    // The data source must already hold the new rows when this is called. A section that does not
    // exist makes at() throw.
    auto expected = m_rowCounts;
    for (auto& indexPath : sorted)
        ++expected.at(indexPath.section);
    recountRows();
    assert(expected == m_rowCounts && "inserted rows must match the data source's new counts");
    rowsChanged(false);
}

// The index paths count rows as they are before the deletion, so the last goes first. Deleting 1
// and 3 from A to E moves E to 3, then C to 1 and E to 2. In ascending order D would already have
// moved to 2 by the time row 3 was removed.
void TableView::deleteRows(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation)
{
    auto sorted = indexPaths;
    std::ranges::sort(sorted, std::greater<>());
    auto expected = m_rowCounts;
    for (auto& indexPath : sorted) {
        // The row's own entries go before the shift, which moves the next row's entries onto this
        // index path.
        if (auto cell = m_cells.take(indexPath))
            releaseCell(indexPath, cell);
        m_selection.erase(indexPath);
        m_measuredHeights.erase(indexPath);
        m_cells.shift({ indexPath.section, indexPath.row + 1 }, -1);
        m_selection.shift({ indexPath.section, indexPath.row + 1 }, -1);
        m_measuredHeights = shiftIndexPaths(m_measuredHeights, { indexPath.section, indexPath.row + 1 }, -1);
        --expected.at(indexPath.section);
    }
    recountRows();
    assert(expected == m_rowCounts && "deleted rows must match the data source's new counts");
    rowsChanged(false);
}

// `to` is the row's place once it has been taken out of `from`, and the data source must already
// have made the move, as the counts are read again here.
void TableView::moveRow(IndexPath from, IndexPath to)
{
    // Cells are keyed by position; let the moved rows be asked for again.
    for (auto& [indexPath, cell] : decltype(m_cells)::Cells(m_cells.visible()))
        releaseCell(indexPath, cell);
    m_cells.clear();
    bool wasSelected = m_selection.erase(from);
    // A measured row keeps its height where it goes.
    auto height = m_measuredHeights.extract(from);
    // Closes the gap, then opens one at the target. Moving row 1 to 3 brings the heights of rows 2
    // and 3 to 1 and 2, and those from 3 on go up by one, which leaves 3 free for the moved
    // height.
    m_measuredHeights = shiftIndexPaths(m_measuredHeights, { from.section, from.row + 1 }, -1);
    m_measuredHeights = shiftIndexPaths(m_measuredHeights, to, 1);
    if (height)
        m_measuredHeights.emplace(to, height.mapped());
    recountRows();
    if (wasSelected)
        m_selection.insert(to);
    rowsChanged(false);
}

// Each change takes effect as `updates` makes it, so the data source has to match the table after
// every single insertion or deletion, not just at the end. The completion runs before this
// returns.
void TableView::performBatchUpdates(const std::function<void()>& updates, const std::function<void(bool)>& completion)
{
    if (updates)
        updates();
    if (completion)
        completion(true);
}

void TableView::registerCell(std::string reuseIdentifier, CellFactory factory)
{
    m_reusableCells.registerFactory(std::move(reuseIdentifier), std::move(factory));
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& reuseIdentifier)
{
    return m_reusableCells.dequeue(reuseIdentifier);
}

TableViewCell* TableView::cellForRow(IndexPath indexPath) const { return m_cells.cellAt(indexPath); }

std::vector<TableViewCell*> TableView::visibleCells() const { return m_cells.cells(); }

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const { return m_cells.indexPaths(); }

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const
{
    return m_cells.indexPathOf(cell);
}

std::optional<IndexPath> TableView::indexPathForRow(Point point) const { return m_cells.indexPathAt(point); }

Rect TableView::rectForRow(IndexPath indexPath) const { return m_cells.frameOf(indexPath); }

// Rows are measured first, since a position built on estimates would shift once the rows came on
// screen. For Middle, a row from 1000 to 1044 in a table 600 high gives 1022 - 300 = 722. The
// three explicit positions are held within the content.
void TableView::scrollToRow(IndexPath indexPath, TableViewScrollPosition position, bool animated)
{
    if (!isValid(indexPath))
        return;
    measureRowsAround(indexPath);
    auto rect = rectForRow(indexPath);
    double height = bounds().height();
    // Content shorter than the table gives 0, which keeps the upper limit of the clamp from
    // falling below its lower one.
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

// While editing, the flag for multiple selection is enough on its own to allow selecting.
bool TableView::selectionAllowed() const
{
    return m_editing ? m_allowsSelectionDuringEditing || m_allowsMultipleSelectionDuringEditing : m_allowsSelection;
}

bool TableView::multipleSelectionAllowed() const
{
    return m_editing ? m_allowsMultipleSelectionDuringEditing : m_allowsMultipleSelection;
}

// No index path means clearing the selection. The delegate hears nothing from here; userTapRow
// does the telling for a person's tap.
void TableView::selectRow(std::optional<IndexPath> indexPath, bool animated, TableViewScrollPosition position)
{
    if (!indexPath) {
        for (auto selected : m_selection.indexPaths())
            deselectRow(selected, animated);
        return;
    }
    if (!isValid(*indexPath))
        return;
    if (!multipleSelectionAllowed()) {
        for (auto selected : m_selection.indexPaths()) {
            if (selected != *indexPath)
                deselectRow(selected, animated);
        }
    }
    // The selection is what remembers the row. A row without a cell gets its selected look when
    // refreshVisibleCells makes one.
    m_selection.insert(*indexPath);
    if (auto* cell = cellForRow(*indexPath))
        cell->setSelected(true, animated);
    if (position != TableViewScrollPosition::None)
        scrollToRow(*indexPath, position, animated);
}

void TableView::deselectRow(IndexPath indexPath, bool animated)
{
    m_selection.erase(indexPath);
    if (auto* cell = cellForRow(indexPath))
        cell->setSelected(false, animated);
}

std::optional<IndexPath> TableView::indexPathForSelectedRow() const
{
    return m_selection.first();
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const
{
    return m_selection.indexPaths();
}

void TableView::setEditing(bool editing, bool animated)
{
    if (editing == m_editing)
        return;
    m_editing = editing;
    // Selections made outside editing do not carry over, and the reverse.
    for (auto selected : m_selection.indexPaths())
        deselectRow(selected, animated);
    // Walks a copy, because applyEditing calls the data source and the delegate, which may change
    // the visible cells.
    for (auto& [indexPath, cell] : decltype(m_cells)::Cells(m_cells.visible()))
        applyEditing(*cell, indexPath, animated);
}

// Only a row that can be edited takes part in editing, and its content moves right for the
// editing control only where the delegate wants it: a row of settings above a list being
// reordered keeps its place under its section's header.
void TableView::applyEditing(TableViewCell& cell, IndexPath indexPath, bool animated)
{
    // Without a data source every row counts as editable while the table is editing.
    bool editable = m_editing && (!m_dataSource || m_dataSource->canEditRow(*this, indexPath));
    if (editable) {
        cell.setShouldIndentWhileEditing(!m_delegate || m_delegate->shouldIndentWhileEditingRow(*this, indexPath));
        cell.setEditingStyle(m_delegate ? m_delegate->editingStyleForRow(*this, indexPath) : TableViewCellEditingStyle::Delete);
    }
    cell.setEditing(editable, animated);
}

// Plays a tap through in order: may the row highlight, is it a second tap that deselects, which
// row does the delegate want selected, then the change itself and the news of it.
void TableView::userTapRow(IndexPath indexPath)
{
    if (!isValid(indexPath) || !selectionAllowed())
        return;
    // The callbacks may drop the last reference to the table; this one holds it until the method
    // returns. It is null, and holds nothing, for a table that no shared_ptr owns.
    auto keepAlive = weak_from_this().lock();
    if (m_delegate && !m_delegate->shouldHighlightRow(*this, indexPath))
        return;
    if (multipleSelectionAllowed() && m_selection.contains(indexPath)) {
        deselectRow(indexPath, false);
        if (m_delegate)
            m_delegate->didDeselectRow(*this, indexPath);
        return;
    }
    // The delegate may refuse with nullopt or name another row, so its answer is checked again
    // before use.
    auto target = m_delegate ? m_delegate->willSelectRow(*this, indexPath) : std::optional(indexPath);
    if (!target || !isValid(*target))
        return;
    // Done here ahead of selectRow, which would drop the other rows without the delegate hearing
    // of it.
    if (!multipleSelectionAllowed()) {
        for (auto selected : m_selection.indexPaths()) {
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

// Removes nothing itself: the data source is asked to commit the deletion and is expected to
// update the table. True means that it was asked, not that a row is gone.
bool TableView::userDeleteRow(IndexPath indexPath)
{
    if (!isValid(indexPath) || !m_dataSource || !m_dataSource->canEditRow(*this, indexPath))
        return false;
    auto style = m_delegate ? m_delegate->editingStyleForRow(*this, indexPath) : TableViewCellEditingStyle::Delete;
    if (style != TableViewCellEditingStyle::Delete)
        return false;
    auto keepAlive = weak_from_this().lock();
    // Noted before the commit, which may change the editing state, so that the begin and end calls
    // stay paired.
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
    // Within its own section the row is counted as already taken out. In a section of 5 rows it
    // may go to 0 to 4, while in another section of 5 it may also go to 5, after the last row.
    int rowsInTarget = numberOfRows(target.section) - (target.section == from.section ? 1 : 0);
    if (target.section < 0 || target.section >= numberOfSections() || target.row < 0 || target.row > rowsInTarget)
        return std::nullopt;
    // The data source moves its row first because moveRow reads the counts again. A row dropped
    // where it was leaves the data source alone but is still placed anew.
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
    return IndexPathInteractions<TableView>::contextMenu(*this, *m_delegate, indexPath, point);
}

std::shared_ptr<DragSession> TableView::userBeginDrag(IndexPath indexPath)
{
    if (!m_dragInteractionEnabled || !m_dragDelegate || !isValid(indexPath))
        return nullptr;
    return IndexPathInteractions<TableView>::beginDrag(*this, *m_dragDelegate, indexPath);
}

bool TableView::userAddToDrag(DragSession& session, IndexPath indexPath, Point point)
{
    if (!m_dragInteractionEnabled || !m_dragDelegate || !isValid(indexPath))
        return false;
    return IndexPathInteractions<TableView>::addToDrag(*this, *m_dragDelegate, session, indexPath, point);
}

bool TableView::userDrop(DropSession& session, std::optional<IndexPath> destination, DropPosition position)
{
    if (!m_dropDelegate)
        return false;
    // A drop with no destination, or one in a section that does not exist, passes a row count of
    // 0.
    int rows = destination ? numberOfRows(destination->section) : 0;
    return IndexPathInteractions<TableView>::drop(
        *this, *m_dropDelegate, session, destination, position, numberOfSections(), rows);
}

} // namespace platform
