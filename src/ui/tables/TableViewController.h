#pragma once

#include "ui/shell/ResponderLookup.h"
#include "platform/ui/SearchController.h"
#include "ui/tables/DisplayedSections.h"
#include "ui/tables/KeyCommandTableViewController.h"
#include "ui/tables/TableSection.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class BarButtonItem;
class Button;
class MenuBuilder;
class ObserverToken;
class Timer;
struct Notification;
}

namespace vu {

class ItemsCollection;
class TableViewCell;
class User;

// The base of the list screens. A screen describes its rows once, in buildSections(), as
// sections of ready-made cells; the base answers every question of the table from them and
// adds keyboard navigation, search, editing, moving, deleting and multiple selection, drag and
// drop, scroll-position memory and the navigation-bar buttons. The table shows exactly the
// cell objects of the sections; a large screen stores placeholders and has each cell made on
// demand or by a timer, one per tick.
//
// Positions are stored (a section of `sections()` and a row of its cells) or displayed (what
// the table shows); they differ only while a search is active. Each operation says which.
class TableViewController : public KeyCommandTableViewController,
                            public UserScreen,
                            public platform::TableViewDragDelegate,
                            public platform::TableViewDropDelegate,
                            public platform::SearchControllerDelegate,
                            public platform::SearchResultsUpdating {
public:
    using IndexPath = platform::IndexPath;
    using BarItems = std::vector<std::shared_ptr<platform::BarButtonItem>>;
    using Cells = std::vector<std::shared_ptr<TableViewCell>>;

    // An entry of addSections().
    struct SectionEntry {
        std::optional<std::string> header;
        std::shared_ptr<platform::View> headerView;
        std::optional<std::string> footer;
        Cells cells;
    };

    explicit TableViewController(platform::TableViewStyle = platform::TableViewStyle::Plain);
    ~TableViewController() override;

    // State.
    const std::vector<TableSection>& sections() const { return m_sections; }
    bool canDeleteCells() const { return m_canDeleteCells; }
    bool canEditCells() const { return m_canEditCells; }
    bool didSwipeToDelete() const { return m_didSwipeToDelete; }
    const DisplayedSections& displayedSections() const { return m_displayed; }
    bool isSearching() const { return m_displayed.isFiltered(); }
    const std::shared_ptr<platform::SearchController>& searchController() const { return m_searchController; }
    bool hasPlaceholderTimer() const { return m_placeholderTimer != nullptr; }
    User* user() const override { return m_user; }
    void setUser(User* user) { m_user = user; }
    const std::optional<std::string>& currentLanguage() const { return m_currentLanguage; }

    // Settings a screen makes in its constructor or configure(), before the first build.
    std::optional<double> optimalPreferredWidth() const { return m_optimalPreferredWidth; }
    void setOptimalPreferredWidth(std::optional<double> width) { m_optimalPreferredWidth = width; }
    const std::optional<std::string>& scrollPositionId() const { return m_scrollPositionId; }
    void setScrollPositionId(std::optional<std::string> id) { m_scrollPositionId = std::move(id); }
    void setCanSelectCellsDuringEditing(bool can) { m_canSelectCellsDuringEditing = can; }
    void setStandardNavigationBarAppearance(bool standard) { m_standardNavigationBarAppearance = standard; }
    bool supportsSearch() const { return m_supportsSearch; }
    void setSupportsSearch(bool supports) { m_supportsSearch = supports; }
    void setSearchKeepsEmptySections(bool keeps) { m_searchKeepsEmptySections = keeps; }
    bool showsEditButton() const { return m_showsEditButton; }
    void setShowsEditButton(bool shows) { m_showsEditButton = shows; }

    // Building the sections (stored positions), from buildSections() or later.
    // Appends a section; a header view wins over a header title. Returns its index.
    int addSection(std::optional<std::string> header = std::nullopt, std::shared_ptr<platform::View> headerView = nullptr,
        std::optional<std::string> footer = std::nullopt, std::optional<int> headerSize = std::nullopt,
        std::optional<std::string> movable = std::nullopt, std::optional<bool> deletable = std::nullopt);
    // Appends to the section; an index at or past the end appends one new section.
    void addCells(Cells, int section);
    void addCell(std::shared_ptr<TableViewCell>, int section);
    // Appends `count` placeholders, makes the first at once and starts the placeholder timer.
    void addLazyCells(int count, int section);
    // One section per entry (an untitled one with an 8-point header); the first entry's cells join
    // `section` when the first section already has rows. Returns the last section used.
    int addSections(std::vector<SectionEntry>, int section);
    // Takes out a section built before; the ones after it move up.
    void removeSection(int section);
    void startPlaceholderTimer();

    // Finding cells.
    // The cell at a displayed position, made now when it is a placeholder; an empty cell stored
    // nowhere when the position holds none.
    std::shared_ptr<TableViewCell> cellAt(IndexPath displayed);
    // The cells of a displayed section, placeholders as nullptr.
    Cells cellsOfSection(int displayedSection) const;
    std::optional<IndexPath> modelIndexPath(IndexPath displayed, bool clamp = false) const
    {
        return m_displayed.modelIndexPath(displayed, clamp);
    }
    // The stored position of a cell the table shows.
    std::optional<IndexPath> indexPathForCell(const TableViewCell&);

    // Whether the rows can be built from the collection now. While a worker still reads its
    // records, the screen is built without them (never waiting for them) and is built again once
    // they are in, after `refresh` has taken in what the screen keeps of them.
    bool waitsForRecords(ItemsCollection*, std::function<void()> refresh = {});

    // Rebuilding.
    virtual void releaseCells();
    // Rebuilds the whole screen, keeping a search and the multi-selection.
    virtual void reloadSections();

    // Search.
    void applySearchFilter(std::string_view text);
    void startSearch(std::string text);
    void refreshSearch(bool fireNow);
    // Every row the search lists, in display order (stored positions); nothing when no search
    // is active or nothing matched.
    virtual std::optional<std::vector<IndexPath>> searchResultIndexPaths() const;

    // Multiple selection (stored positions); nothing while not editing or nothing is selected.
    virtual std::optional<std::vector<IndexPath>> selectedIndexPaths();
    virtual void setSelectedIndexPaths(const std::optional<std::vector<IndexPath>>&);
    virtual void selectAllRows(std::optional<std::string> menuId);
    virtual void showSelectAllMenu(std::shared_ptr<platform::BarButtonItem> sender);
    virtual void toggleSelection(platform::Button&);
    virtual void updateSelectionButton(bool editing, TableViewCell&);
    virtual void updateNavigationItems();

    // Drag and drop.
    virtual void setDragAndDrop(bool drag, bool drop);
    static constexpr std::string_view kLocalDragContext = "vureduvaraz.tablecell";
    static constexpr std::string_view kFolderType = "BookmarkFolder";

    // Scroll memory and the interface language.
    virtual void saveScrollPosition(const std::string& id);
    virtual void restoreScrollPosition(const std::string& id);
    virtual void localeChanged(const platform::Notification&);

    // ViewController
    void viewDidLoad() override;
    void viewWillAppear(bool) override;
    void viewDidAppear(bool) override;
    void viewWillDisappear(bool) override;
    void viewDidDisappear(bool) override;
    void viewDidLayoutSubviews() override;
    void setEditing(bool editing, bool animated) override;
    std::vector<std::shared_ptr<platform::KeyCommand>> keyCommands() override;
    // A list screen searches its own rows: the menu bar's search for the selected text goes.
    void buildMenu(platform::MenuBuilder&) override;
    void keyboardSelectedCell(platform::TableViewCell*, IndexPath) override;

    // TableViewDataSource (displayed positions)
    int numberOfSections(platform::TableView&) override;
    int numberOfRows(platform::TableView&, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, IndexPath) override;
    std::optional<std::string> titleForHeader(platform::TableView&, int section) override;
    std::optional<std::string> titleForFooter(platform::TableView&, int section) override;
    bool canEditRow(platform::TableView&, IndexPath) override;
    bool canMoveRow(platform::TableView&, IndexPath) override;
    void commitEditingStyle(platform::TableView&, platform::TableViewCellEditingStyle, IndexPath) override;
    void moveRow(platform::TableView&, IndexPath from, IndexPath to) override;

    // TableViewDelegate (displayed positions)
    double heightForRow(platform::TableView&, IndexPath) override;
    double heightForHeader(platform::TableView&, int section) override;
    double heightForFooter(platform::TableView&, int section) override;
    std::shared_ptr<platform::View> viewForHeader(platform::TableView&, int section) override;
    void willDisplayCell(platform::TableView&, platform::TableViewCell&, IndexPath) override;
    void didSelectRow(platform::TableView&, IndexPath) override;
    platform::TableViewCellEditingStyle editingStyleForRow(platform::TableView&, IndexPath) override;
    bool shouldIndentWhileEditingRow(platform::TableView&, IndexPath) override;
    void willBeginEditingRow(platform::TableView&, IndexPath) override;
    void didEndEditingRow(platform::TableView&, std::optional<IndexPath>) override;
    IndexPath targetIndexPathForMove(platform::TableView&, IndexPath from, IndexPath proposed) override;

    // TableViewDragDelegate and TableViewDropDelegate (displayed positions)
    std::vector<platform::DragItem> itemsForBeginningDragSession(platform::TableView&, platform::DragSession&, IndexPath) override;
    std::vector<platform::DragItem> itemsForAddingToDragSession(platform::TableView&, platform::DragSession&, IndexPath, platform::Point) override;
    void dragSessionWillBegin(platform::TableView&, platform::DragSession&) override;
    bool canHandleDropSession(platform::TableView&, platform::DropSession&) override;
    platform::DropProposal dropSessionDidUpdate(platform::TableView&, platform::DropSession&, std::optional<IndexPath>) override;
    void performDrop(platform::TableView&, platform::DropCoordinator&) override;

    // SearchControllerDelegate and SearchResultsUpdating
    void willPresentSearchController(platform::SearchController&) override;
    void willDismissSearchController(platform::SearchController&) override;
    void updateSearchResults(platform::SearchController&) override;

protected:
    // Hooks of the screens (stored positions).
    virtual void configure() { }
    virtual void buildSections() { }
    virtual std::optional<BarItems> leftBarItems() { return std::nullopt; }
    virtual std::optional<BarItems> rightBarItems() { return std::nullopt; }
    virtual std::optional<BarItems> editingLeftBarItems() { return leftBarItems(); }
    virtual std::optional<BarItems> editingRightBarItems() { return rightBarItems(); }
    // Whether the row shows the text (already lower case); by default the cell's own test,
    // and never for a placeholder.
    virtual bool matchesSearch(std::string_view text, IndexPath stored, TableViewCell*);
    virtual std::shared_ptr<TableViewCell> makeLazyCell(IndexPath) { return nullptr; }
    virtual bool supportsMultiSelect() { return false; }
    virtual void selectionChanged(const std::optional<std::vector<IndexPath>>&) { }
    virtual void didMoveRow(IndexPath, IndexPath, const std::optional<std::string>& /* movable */) { }
    // Entries of the select-all menu: "title" (already localized), "icon" and "id".
    virtual std::vector<std::map<std::string, std::string>> selectAllMenuItems();
    virtual std::optional<bool> selectionState(IndexPath, const std::optional<std::string>& menuId);
    virtual bool deleteNeedsConfirmation(IndexPath) { return false; }
    virtual bool canMoveRow(IndexPath source, IndexPath destination) { return source.section == destination.section; }
    bool hasMovableSections() const;
    virtual std::optional<std::filesystem::path> dragFileURL(IndexPath) { return std::nullopt; }
    virtual std::optional<std::string> dragWebURL(IndexPath) { return std::nullopt; }
    virtual bool canDropInto(std::optional<IndexPath>) { return false; }
    virtual bool acceptsDataDrops() { return false; }
    virtual void moveRowInto(IndexPath, IndexPath) { }
    virtual void dropURLInto(const std::string& /* url */, const std::optional<std::string>& /* title */, IndexPath) { }
    virtual void dropURLAt(const std::string& /* url */, const std::optional<std::string>& /* title */, IndexPath) { }

private:
    struct PlaceholderFill {
        int section { 0 };
        int row { -1 };
    };

    TableViewCell* storedCell(IndexPath stored) const;
    int displayedRowCount(int displayedSection) const;
    const TableSection* storedSectionOfDisplayed(int displayedSection) const;
    void forEachCell(const std::function<void(TableViewCell&)>&) const;
    void rebuild();
    void placeholderTick();
    void performDelete(IndexPath stored, IndexPath displayed);
    void focusOtherPane();
    void installSearchController();
    std::vector<std::string> acceptedDropTypes();
    std::optional<std::string> chosenDropType(const platform::ItemProvider&);
    void loadDroppedItem(const platform::ItemProvider&, const std::string& type, bool into, IndexPath destination,
        std::shared_ptr<int> pending);
    void finishDroppedItem(std::shared_ptr<int> pending);
    void mirrorDroppedRow(const TableViewCell&, bool into, IndexPath destination);
    void scheduleRebuild();

    std::vector<TableSection> m_sections;
    bool m_canDeleteCells { false };
    bool m_canEditCells { false };
    bool m_didSwipeToDelete { false };
    DisplayedSections m_displayed;
    std::shared_ptr<platform::SearchController> m_searchController;
    std::unique_ptr<platform::Timer> m_placeholderTimer;
    PlaceholderFill m_placeholderFill;
    std::optional<double> m_optimalPreferredWidth;
    std::optional<std::string> m_scrollPositionId;
    bool m_canSelectCellsDuringEditing { false };
    bool m_standardNavigationBarAppearance { false };
    bool m_supportsSearch { false };
    bool m_searchKeepsEmptySections { false };
    std::unique_ptr<platform::Timer> m_searchUpdateTimer;
    std::unique_ptr<platform::Timer> m_searchBarTimer;
    User* m_user { nullptr };
    bool m_waitsForRecords { false };
    bool m_showsEditButton { true };
    std::optional<std::string> m_currentLanguage;
    std::unique_ptr<platform::ObserverToken> m_localeObserver;
};

} // namespace vu
