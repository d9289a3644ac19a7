#pragma once

#include "platform/ui/IndexPathSelection.h"
#include "platform/ui/ReusableCellRegistry.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableRowGeometry.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDragDrop.h"
#include "platform/ui/VisibleCellIndex.h"

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace platform {

enum class TableViewStyle { Plain, Grouped, InsetGrouped };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };
enum class TableViewRowAnimation { None, Automatic, Fade };

// Rows in sections, asked of a data source and shown as cells. Only the rows within the
// visible part of the table have cells; they are subviews of the table, so a cell's
// responder chain leads to the table and its controller. Cells with a reuse identifier are
// kept for dequeueReusableCell() when they scroll out.
class TableView : public ScrollView {
public:
    using CellFactory = std::function<std::shared_ptr<TableViewCell>()>;
    static constexpr double kDefaultRowHeight = 44;

    explicit TableView(TableViewStyle = TableViewStyle::Plain);

    TableViewStyle style() const { return m_style; }
    TableViewDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(TableViewDataSource* dataSource) { m_dataSource = dataSource; }
    TableViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(TableViewDelegate* delegate) { m_delegate = delegate; }
    TableViewDragDelegate* dragDelegate() const { return m_dragDelegate; }
    void setDragDelegate(TableViewDragDelegate* delegate) { m_dragDelegate = delegate; }
    TableViewDropDelegate* dropDelegate() const { return m_dropDelegate; }
    void setDropDelegate(TableViewDropDelegate* delegate) { m_dropDelegate = delegate; }

    // Asks the data source again for everything and refreshes the visible cells now.
    void reloadData();
    // A view below the last section, as wide as the table and as high as its frame says.
    const std::shared_ptr<View>& tableFooterView() const { return m_tableFooterView; }
    void setTableFooterView(std::shared_ptr<View>);
    void reloadRows(const std::vector<IndexPath>&, TableViewRowAnimation = TableViewRowAnimation::Automatic);
    int numberOfSections() const { return static_cast<int>(m_rowCounts.size()); }
    int numberOfRows(int section) const;
    std::optional<std::string> headerTitle(int section) const;
    std::optional<std::string> footerTitle(int section) const;

    // Updates after the data source changed; the counts must match its new answers.
    void insertRows(const std::vector<IndexPath>&, TableViewRowAnimation = TableViewRowAnimation::Automatic);
    void deleteRows(const std::vector<IndexPath>&, TableViewRowAnimation = TableViewRowAnimation::Automatic);
    void moveRow(IndexPath from, IndexPath to);
    void performBatchUpdates(const std::function<void()>& updates, const std::function<void(bool)>& completion = {});

    // Cells.
    void registerCell(std::string reuseIdentifier, CellFactory);
    // A kept cell of that identifier, or a new one from the registered factory; nothing
    // when no factory is registered and none is kept.
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& reuseIdentifier);
    // The visible cell of a row, or nullptr when the row is off screen.
    TableViewCell* cellForRow(IndexPath) const;
    std::vector<TableViewCell*> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell&) const;
    std::optional<IndexPath> indexPathForRow(Point) const;
    Rect rectForRow(IndexPath) const;
    void scrollToRow(IndexPath, TableViewScrollPosition, bool animated = false);

    // Measures.
    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double height)
    {
        m_rowHeight = height;
        m_measuredHeights.clear();
        invalidateGeometry();
    }
    // With an estimate (this, or the delegate's estimatedHeightForRow()), a row stands at it
    // until it comes near the visible part, and only then is its height asked. The rows on
    // screen keep their place when rows above them get their real height. A row of automatic
    // height then fits its cell: the height its content's constraints ask for, at least the
    // standard row's. Without an estimate an automatic row is a standard row and no cell is
    // made to measure it.
    double estimatedRowHeight() const { return m_estimatedRowHeight; }
    void setEstimatedRowHeight(double height)
    {
        m_estimatedRowHeight = height;
        invalidateGeometry();
    }
    double estimatedSectionHeaderHeight() const { return m_estimatedSectionHeaderHeight; }
    void setEstimatedSectionHeaderHeight(double height) { m_estimatedSectionHeaderHeight = height; }
    double estimatedSectionFooterHeight() const { return m_estimatedSectionFooterHeight; }
    void setEstimatedSectionFooterHeight(double height) { m_estimatedSectionFooterHeight = height; }
    double sectionHeaderTopPadding() const { return m_sectionHeaderTopPadding; }
    void setSectionHeaderTopPadding(double padding)
    {
        m_sectionHeaderTopPadding = padding;
        invalidateGeometry();
    }

    // Selection.
    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows) { m_allowsSelection = allows; }
    bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool allows) { m_allowsMultipleSelection = allows; }
    bool allowsSelectionDuringEditing() const { return m_allowsSelectionDuringEditing; }
    void setAllowsSelectionDuringEditing(bool allows) { m_allowsSelectionDuringEditing = allows; }
    bool allowsMultipleSelectionDuringEditing() const { return m_allowsMultipleSelectionDuringEditing; }
    void setAllowsMultipleSelectionDuringEditing(bool allows) { m_allowsMultipleSelectionDuringEditing = allows; }
    bool allowsFocus() const { return m_allowsFocus; }
    void setAllowsFocus(bool allows) { m_allowsFocus = allows; }
    void selectRow(std::optional<IndexPath>, bool animated, TableViewScrollPosition);
    void deselectRow(IndexPath, bool animated);
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const;

    // Editing.
    bool isEditing() const { return m_editing; }
    void setEditing(bool editing, bool animated);
    bool dragInteractionEnabled() const { return m_dragInteractionEnabled; }
    void setDragInteractionEnabled(bool enabled) { m_dragInteractionEnabled = enabled; }

    // What the user does.
    // A tap on a row: asks the delegate, selects (or toggles under multiple selection) and reports.
    void userTapRow(IndexPath);
    // The delete control or a full swipe: commits a delete when the row can be edited.
    // Returns whether the row's editing style was delete.
    bool userDeleteRow(IndexPath);
    // Drags a row, in edit mode, to a proposed place; the delegate may redirect it.
    // Returns where it went, or nothing when the row cannot move.
    std::optional<IndexPath> userMoveRow(IndexPath from, IndexPath proposed);
    // The actions revealed by a swipe; nothing when the row offers none.
    std::shared_ptr<SwipeActionsConfiguration> userSwipeRow(IndexPath, bool leading = false);
    // A long press: the row's context menu, or nothing.
    std::shared_ptr<Menu> userLongPressRow(IndexPath, Point = {});
    // Lifts a row to drag it: a session with the drag delegate's items for the row, or nothing
    // when dragging is off or the row offers no items. The drag delegate hears of its end.
    std::shared_ptr<DragSession> userBeginDrag(IndexPath);
    // Taps a further row during a drag that started here; returns whether it added items.
    bool userAddToDrag(DragSession&, IndexPath, Point = {});
    // Lets go of a drag over the table, at or onto the destination row (a row index equal to
    // the section's row count lies below its last row; nothing lies below all rows). Returns
    // whether the drop delegate took the drop.
    bool userDrop(DropSession&, std::optional<IndexPath> destination, DropPosition = DropPosition::Between);

    void layoutSubviews() override;

protected:
    void didScroll() override { refreshVisibleCells(false); }

private:
    void invalidateGeometry()
    {
        m_rowsNeedPlacing = true;
        setNeedsLayout();
    }
    double heightOfRow(IndexPath) const;
    // The height the delegate or the table fixes for a row; nothing when it is automatic.
    std::optional<double> fixedHeightOfRow(IndexPath) const;
    // The height a row's cell asks for, never below the standard row.
    double fittedHeightOfRow(IndexPath);
    // The estimate a row stands at until it is measured; no height (an estimate of none) when
    // it is measured at once.
    double estimatedHeightOfRow(IndexPath) const;
    void measureRow(IndexPath);
    // Measures the estimated rows within a screen of the visible part, keeping the rows on
    // screen where they are.
    void measureRowsNearVisible();
    // Measures the rows that fill a screen above and below a row, before scrolling to it.
    void measureRowsAround(IndexPath);
    // Places the sections' headers and footers beside their rows.
    void placeHeaderViews();
    double heightOfHeader(int section) const;
    double heightOfFooter(int section) const;
    void recountRows();
    void makeHeaderViews();
    void computeGeometry();
    void placeTableFooter();
    void refreshVisibleCells(bool reloadAll);
    void keepOffsetWithinContent();
    void rowsChanged(bool reloadAll);
    void releaseCell(IndexPath, const std::shared_ptr<TableViewCell>&);
    // The cell shows the row's part in the table's editing: whether it edits, and indented or not.
    void applyEditing(TableViewCell&, IndexPath, bool animated);
    bool isValid(IndexPath) const;
    bool selectionAllowed() const;
    bool multipleSelectionAllowed() const;

    TableViewStyle m_style;
    TableViewDataSource* m_dataSource { nullptr };
    TableViewDelegate* m_delegate { nullptr };
    TableViewDragDelegate* m_dragDelegate { nullptr };
    TableViewDropDelegate* m_dropDelegate { nullptr };
    std::vector<int> m_rowCounts;
    std::vector<std::optional<std::string>> m_headerTitles;
    std::vector<std::optional<std::string>> m_footerTitles;
    // Each section's header as it shows: the delegate's view, or a label of its title.
    struct SectionHeader {
        std::shared_ptr<View> view;
        bool isTitle { false };
    };
    std::vector<SectionHeader> m_headerViews;
    // Each section's footer as it shows: the delegate's view, or a label of its title.
    std::vector<SectionHeader> m_footerViews;
    // The height each section's header takes above its rows, and its footer below them.
    std::vector<double> m_headerHeights;
    std::vector<double> m_footerHeights;
    // The real heights of rows that stood at an estimate, kept with their rows through
    // inserts, deletes and moves so that they are not asked again.
    std::map<IndexPath, double> m_measuredHeights;
    bool m_measuringRows { false };
    VisibleCellIndex<TableViewCell, TableRowGeometry> m_cells;
    std::shared_ptr<View> m_tableFooterView;
    ReusableCellRegistry<TableViewCell> m_reusableCells;
    IndexPathSelection m_selection;
    double m_rowHeight { kTableViewAutomaticDimension };
    double m_estimatedRowHeight { kTableViewAutomaticDimension };
    double m_estimatedSectionHeaderHeight { kTableViewAutomaticDimension };
    double m_estimatedSectionFooterHeight { kTableViewAutomaticDimension };
    double m_sectionHeaderTopPadding { 0 };
    bool m_allowsSelection { true };
    bool m_allowsMultipleSelection { false };
    bool m_allowsSelectionDuringEditing { false };
    bool m_allowsMultipleSelectionDuringEditing { false };
    bool m_allowsFocus { true };
    bool m_editing { false };
    bool m_dragInteractionEnabled { false };
    bool m_loaded { false };
    // Whether a measure changed since the rows were placed, and the width they were placed for.
    bool m_rowsNeedPlacing { true };
    double m_geometryWidth { -1 };
    // Where the last section ends: the table footer view starts there.
    double m_sectionsBottom { 0 };
};

} // namespace platform
