/*
 * Keeps a list screen as a vector of sections with their cell objects and answers the table's data
 * source and delegate calls from it. Table calls come in with displayed positions, which the
 * search filter in `m_displayed` translates to stored ones before a cell is looked up. A null cell
 * is a placeholder, filled through the makeLazyCell() hook either by cellAt() or by a repeating
 * timer that walks the sections. reloadSections() drops the sections, has the screen build them
 * again and puts the search and selection back. Both fill paths check their indexes again after
 * the hook, because it may replace the sections they were reading.
 */
#include "ui/tables/TableViewController.h"

#include "ui/menus/MenuCommandHelpers.h"
#include "foundation/locale/LocaleManager.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/TextField.h"
#include "ui/tables/TableViewCell.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/collections/ItemsCollection.h"

#include <algorithm>

namespace vu {

namespace {

using platform::IndexPath;

// One tick makes at most one cell, so 300 placeholders left to the timer need at least 3 seconds.
constexpr std::chrono::milliseconds kPlaceholderInterval { 10 };
constexpr double kUntitledSectionHeaderSize = 8;
constexpr double kMaximumPopoverHeight = 1000;
constexpr double kInitialPopoverHeight = 88;
// Added to the scroll offset when the top row is looked for: at an offset of 100, the row saved is
// the first visible one whose upper edge is at 131.5 or lower.
constexpr double kScrollTopTolerance = 31.5;
constexpr std::string_view kScrollStackPrefix = "tableViewScrollStack_";
constexpr std::string_view kSystemLanguage = "system";

// A user with no stored choice counts as "system", so callers can compare the result without
// handling a missing value.
std::string uiLanguage(User& user) { return user.settings().stringForKey("uiLanguage").value_or(std::string(kSystemLanguage)); }

} // namespace

TableViewController::TableViewController(platform::TableViewStyle style)
    : KeyCommandTableViewController(style)
{
}

TableViewController::~TableViewController()
{
    // A virtual call in a destructor reaches this class's own version. An override of
    // releaseCells() in a screen does not run here, as that part of the object is already gone.
    releaseCells();
    m_placeholderTimer.reset();
}

// MARK: Building the sections

int TableViewController::addSection(std::optional<std::string> header, std::shared_ptr<platform::View> headerView,
    std::optional<std::string> footer, std::optional<int> headerSize, std::optional<std::string> movable, std::optional<bool> deletable)
{
    TableSection section;
    if (!headerView)
        section.header = std::move(header);
    section.headerView = std::move(headerView);
    section.footer = std::move(footer);
    section.headerSize = headerSize;
    section.movable = std::move(movable);
    section.deletable = deletable;
    m_sections.push_back(std::move(section));
    // The index stays right only until a section before it is removed or the sections are rebuilt.
    return static_cast<int>(m_sections.size()) - 1;
}

void TableViewController::addCells(Cells cells, int section)
{
    // With a negative index the cells are dropped without a message.
    if (section < 0)
        return;
    // The new section lands at the end, whatever the index was: with 2 sections, index 7 creates
    // section 2. A caller that goes on adding to 7 would get another section each time.
    if (section >= static_cast<int>(m_sections.size())) {
        m_sections.push_back(TableSection { .cells = std::move(cells) });
        return;
    }
    auto& stored = m_sections[section].cells;
    stored.insert(stored.end(), std::make_move_iterator(cells.begin()), std::make_move_iterator(cells.end()));
}

void TableViewController::addCell(std::shared_ptr<TableViewCell> cell, int section) { addCells({ std::move(cell) }, section); }

void TableViewController::addLazyCells(int count, int section)
{
    if (count < 1 || section < 0)
        return;
    // Worked out before addCells() can grow the list, and gives the index where the placeholders
    // really land. With 2 sections, a request for section 7 gives 2.
    int target = std::min(section, static_cast<int>(m_sections.size()));
    addCells(Cells(count, nullptr), section);
    // The placeholders sit at the end of the section: 3 earlier rows and 5 new ones make 8, so the
    // first new row is 8 - 5 = 3.
    int firstRow = static_cast<int>(m_sections[target].cells.size()) - count;
    // cellAt() takes a displayed position, so the stored one is translated first. When an active
    // search does not list the row, there is no such position and the row stays a placeholder. The
    // returned cell can be ignored because cellAt() has stored it.
    if (auto stored = m_displayed.displayedIndexPath({ target, firstRow }))
        cellAt(*stored);
    startPlaceholderTimer();
}

int TableViewController::addSections(std::vector<SectionEntry> entries, int section)
{
    int last = section;
    bool first = true;
    for (auto& entry : entries) {
        // Only the first entry can join, and the test looks at section 0, not at `section`. A
        // joining entry gives just its cells; its titles and header view are not used.
        bool joinsSection = first && !m_sections.empty() && !m_sections.front().cells.empty();
        first = false;
        if (joinsSection) {
            addCells(std::move(entry.cells), section);
            last = section;
            continue;
        }
        auto headerSize = entry.header ? std::nullopt : std::optional<int>(kUntitledSectionHeaderSize);
        last = addSection(std::move(entry.header), std::move(entry.headerView), std::move(entry.footer), headerSize);
        addCells(std::move(entry.cells), last);
    }
    // With no entries this is still the `section` passed in.
    return last;
}

void TableViewController::removeSection(int section)
{
    if (section >= 0 && section < static_cast<int>(m_sections.size()))
        m_sections.erase(m_sections.begin() + section);
}

// MARK: Placeholders

void TableViewController::startPlaceholderTimer()
{
    // A running timer goes on from where it stands. Starting over would walk again through the
    // rows it has already passed.
    if (m_placeholderTimer)
        return;
    m_placeholderFill = {};
    // The screen owns the timer and the timer owns this callback, so a strong reference would keep
    // the screen alive for good.
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    m_placeholderTimer = platform::RunLoop::main().scheduleRepeatingTimer(kPlaceholderInterval, [weakThis] {
        if (auto screen = std::static_pointer_cast<TableViewController>(weakThis.lock()))
            screen->placeholderTick();
    });
}

// Moves the fill one step. For one section holding a cell and two placeholders, the first tick
// finds row 1 and makes it, the second makes row 2, the third moves past the section, and the
// fourth finds no section left and stops the timer.
void TableViewController::placeholderTick()
{
    auto& fill = m_placeholderFill;
    if (fill.section >= static_cast<int>(m_sections.size())) {
        // Cleared before the last refresh, so hasPlaceholderTimer() is already false there and a
        // later addLazyCells() starts a new pass.
        m_placeholderTimer.reset();
        refreshSearch(true);
        return;
    }
    // This reference must not be used after makeLazyCell() below: a hook that rebuilds the
    // sections destroys the vector it refers to.
    auto& cells = m_sections[fill.section].cells;
    // A row of -1 means the section has just been entered. The search jumps over its leading
    // ready-made cells; if it has no placeholder, the row becomes the cell count and the next test
    // leaves the section in the same tick.
    if (fill.row < 0) {
        auto placeholder = std::ranges::find(cells, nullptr);
        fill.row = static_cast<int>(placeholder - cells.begin());
    }
    if (fill.row >= static_cast<int>(cells.size())) {
        ++fill.section;
        fill.row = -1;
        return;
    }
    // The row may have been made by cellAt() since the last tick, for instance because it scrolled
    // into view. It is then only stepped over.
    if (!cells[fill.row]) {
        IndexPath stored { fill.section, fill.row };
        // When the hook returns null the slot stays a placeholder. The row still advances below,
        // so this pass does not ask for it again.
        auto cell = makeLazyCell(stored);
        // reloadSections() updates the selection buttons of the cells that exist at that moment. A
        // cell made later, during editing, has to be brought into line here.
        if (cell && isEditing() && supportsMultiSelect())
            updateSelectionButton(true, *cell);
        // The hook may have rebuilt the sections; write back only where the row still is.
        if (fill.section < static_cast<int>(m_sections.size()) && fill.row < static_cast<int>(m_sections[fill.section].cells.size()))
            m_sections[fill.section].cells[fill.row] = std::move(cell);
        refreshSearch(false);
    }
    ++fill.row;
}

// MARK: Finding cells

TableViewCell* TableViewController::storedCell(IndexPath stored) const
{
    // Unlike cellAt(), this makes nothing. Null stands both for a position outside the sections
    // and for a placeholder.
    if (stored.section < 0 || stored.section >= static_cast<int>(m_sections.size()))
        return nullptr;
    auto& cells = m_sections[stored.section].cells;
    return stored.row >= 0 && stored.row < static_cast<int>(cells.size()) ? cells[stored.row].get() : nullptr;
}

// Never returns null, so callers use the result unchecked. A call can run the makeLazyCell() hook
// and change the sections, so references into them should not be held across it.
std::shared_ptr<TableViewCell> TableViewController::cellAt(IndexPath displayed)
{
    auto stored = modelIndexPath(displayed);
    if (!stored || stored->section < 0 || stored->section >= static_cast<int>(m_sections.size()))
        return std::make_shared<TableViewCell>();
    auto& cells = m_sections[stored->section].cells;
    if (stored->row < 0 || stored->row >= static_cast<int>(cells.size()))
        return std::make_shared<TableViewCell>();
    if (cells[stored->row])
        return cells[stored->row];
    auto cell = makeLazyCell(*stored);
    if (cell && isEditing() && supportsMultiSelect())
        updateSelectionButton(true, *cell);
    // The hook may have rebuilt the sections, so the old bounds checks no longer count. If the
    // slot is gone, the cell is still returned but not stored.
    if (stored->section < static_cast<int>(m_sections.size()) && stored->row < static_cast<int>(m_sections[stored->section].cells.size()))
        m_sections[stored->section].cells[stored->row] = cell;
    return cell ? cell : std::make_shared<TableViewCell>();
}

// Translates through the filter when there is one: if the search lists only stored section 3,
// displayed section 0 returns that section and displayed section 1 returns null. The pointer is
// valid only until the sections change.
const TableSection* TableViewController::storedSectionOfDisplayed(int displayedSection) const
{
    auto& filtered = m_displayed.filteredSections();
    int section = displayedSection;
    if (filtered) {
        if (displayedSection < 0 || displayedSection >= static_cast<int>(filtered->size()))
            return nullptr;
        section = (*filtered)[displayedSection].section;
    }
    return section >= 0 && section < static_cast<int>(m_sections.size()) ? &m_sections[section] : nullptr;
}

int TableViewController::displayedRowCount(int displayedSection) const
{
    if (auto& filtered = m_displayed.filteredSections()) {
        if (displayedSection < 0 || displayedSection >= static_cast<int>(filtered->size()))
            return 0;
        // Counts the rows the filter lists, not the cells of the stored section, which may be
        // more.
        return static_cast<int>((*filtered)[displayedSection].rows.size());
    }
    auto* section = storedSectionOfDisplayed(displayedSection);
    return section ? static_cast<int>(section->cells.size()) : 0;
}

TableViewController::Cells TableViewController::cellsOfSection(int displayedSection) const
{
    auto* section = storedSectionOfDisplayed(displayedSection);
    if (!section)
        return {};
    auto& filtered = m_displayed.filteredSections();
    if (!filtered)
        return section->cells;
    Cells cells;
    // The displayed index was checked by storedSectionOfDisplayed(). Each listed row gives one
    // entry, null if the section has become too short, so the result keeps the length and order of
    // the rows on screen.
    for (int row : (*filtered)[displayedSection].rows)
        cells.push_back(row >= 0 && row < static_cast<int>(section->cells.size()) ? section->cells[row] : nullptr);
    return cells;
}

std::optional<IndexPath> TableViewController::indexPathForCell(const TableViewCell& cell)
{
    // The table knows the cell only by where it shows it; under a search that position has to be
    // translated back.
    auto displayed = tableView().indexPathForCell(cell);
    return displayed ? modelIndexPath(*displayed) : std::nullopt;
}

// Placeholders are skipped, not made. What is worked out from this walk, such as whether anything
// can be deleted, covers only the cells made so far. The visitor must not add or remove sections,
// as that would break the loops.
void TableViewController::forEachCell(const std::function<void(TableViewCell&)>& visit) const
{
    for (auto& section : m_sections) {
        for (auto& cell : section.cells) {
            if (cell)
                visit(*cell);
        }
    }
}

// MARK: Rebuilding

void TableViewController::releaseCells()
{
    forEachCell([](TableViewCell& cell) { cell.releaseHandlers(); });
    m_sections.clear();
    // The filter holds indexes into the sections just cleared, so it cannot outlive them.
    m_displayed.setFilteredSections(std::nullopt);
}

bool TableViewController::waitsForRecords(ItemsCollection* collection, std::function<void()> refresh)
{
    if (!collection || collection->isLoaded())
        return false;
    // One wait is enough, since its end rebuilds the whole screen. The `refresh` of a call that
    // comes in the meantime is dropped.
    if (m_waitsForRecords)
        return true;
    m_waitsForRecords = true;
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    collection->whenLoaded([weak, refresh = std::move(refresh)] {
        auto screen = std::dynamic_pointer_cast<TableViewController>(weak.lock());
        if (!screen)
            return;
        // Cleared before the rebuild, because buildSections() may ask again and must then be able
        // to register a new wait.
        screen->m_waitsForRecords = false;
        if (refresh)
            refresh();
        screen->reloadSections();
    });
    return true;
}

void TableViewController::reloadSections()
{
    // The search text and the selection are read first, since releaseCells() clears the filter and
    // the cells they depend on. An absent text means no search was active; an empty one is still
    // applied again.
    std::optional<std::string> searchText;
    if (m_displayed.isFiltered() && m_searchController)
        searchText = m_searchController->searchBar().text().value_or("");
    auto selection = selectedIndexPaths();
    releaseCells();
    buildSections();
    // Needs the new cells: the Edit button depends on what they can do.
    updateNavigationItems();
    if (supportsMultiSelect()) {
        bool editing = isEditing();
        forEachCell([&](TableViewCell& cell) { updateSelectionButton(editing, cell); });
    }
    // Has to follow buildSections(), as the filter is worked out from the rows that exist now.
    if (searchText)
        applySearchFilter(*searchText);
    if (selection)
        setSelectedIndexPaths(selection);
    tableView().reloadData();
    dropStaleKeyboardSelection();
}

void TableViewController::rebuild() { reloadSections(); }

void TableViewController::scheduleRebuild()
{
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    // Posted to the run loop, so the caller finishes with the present sections and cells before
    // they are released.
    platform::RunLoop::main().post([weakThis] {
        if (auto screen = std::static_pointer_cast<TableViewController>(weakThis.lock()))
            screen->rebuild();
    });
}

// MARK: Lifecycle

void TableViewController::viewDidLoad()
{
    KeyCommandTableViewController::viewDidLoad();
    navigationItem().setLeftItemsSupplementBackButton(true);
    if (LocaleManager::shared().language() != kSystemLanguage)
        navigationItem().setBackButtonDisplayMode(platform::NavigationItem::BackButtonDisplayMode::Minimal);
    auto& table = tableView();
    table.setEstimatedRowHeight(22);
    table.setRowHeight(platform::kTableViewAutomaticDimension);
    if (table.style() == platform::TableViewStyle::Plain) {
        table.setSectionHeaderTopPadding(0);
        table.setEstimatedSectionFooterHeight(0);
        table.setEstimatedSectionHeaderHeight(0);
    } else {
        table.setEstimatedSectionHeaderHeight(18);
        table.setEstimatedSectionFooterHeight(18);
    }
    // The settings read below, such as the preferred width and search support, are taken once
    // here. A screen has to make them by the end of configure() for them to count.
    configure();
    table.setAllowsSelectionDuringEditing(m_canSelectCellsDuringEditing);
    table.setAllowsFocus(false);
    // Only a starting height; viewDidLayoutSubviews() replaces it once the content has been
    // measured.
    if (m_optimalPreferredWidth)
        setPreferredContentSize({ *m_optimalPreferredWidth, kInitialPopoverHeight });
    if (m_standardNavigationBarAppearance) {
        if (auto* navigation = navigationController()) {
            navigation->setCompactAppearance(navigation->standardAppearance());
            navigation->setScrollEdgeAppearance(navigation->standardAppearance());
        }
    }
    if (m_supportsSearch)
        installSearchController();
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    m_localeObserver = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(LocaleManager::kLocaleHasChanged), [weakThis](const platform::Notification& notification) {
            if (auto screen = std::static_pointer_cast<TableViewController>(weakThis.lock()))
                screen->localeChanged(notification);
        });
}

void TableViewController::viewWillAppear(bool animated)
{
    KeyCommandTableViewController::viewWillAppear(animated);
    updateNavigationItems();
    reloadSections();
    becomeFirstResponder();
}

void TableViewController::viewDidAppear(bool animated)
{
    KeyCommandTableViewController::viewDidAppear(animated);
    // The saved number is a row of the whole list, so it would point at a different row while a
    // search is shown.
    if (m_scrollPositionId && !m_displayed.isFiltered())
        restoreScrollPosition(*m_scrollPositionId);
}

void TableViewController::viewWillDisappear(bool animated)
{
    KeyCommandTableViewController::viewWillDisappear(animated);
    if (m_scrollPositionId)
        saveScrollPosition(*m_scrollPositionId);
}

void TableViewController::viewDidDisappear(bool animated)
{
    KeyCommandTableViewController::viewDidDisappear(animated);
    FirstResponderFinder finder;
    finder.checkForFirstResponder();
    if (auto* field = dynamic_cast<platform::TextField*>(finder.firstResponder.lock().get()))
        field->endEditing(true);
}

void TableViewController::viewDidLayoutSubviews()
{
    KeyCommandTableViewController::viewDidLayoutSubviews();
    if (!m_optimalPreferredWidth)
        return;
    // Follows the content up to the limit: 612 points of rows give 612, 1240 give 1000. The size
    // is set only when the height differs, so an unchanged layout does not set it again.
    double height = std::min(tableView().contentSize().height, kMaximumPopoverHeight);
    if (height != preferredContentSize().height)
        setPreferredContentSize({ *m_optimalPreferredWidth, height });
}

void TableViewController::localeChanged(const platform::Notification& notification)
{
    // A notification that names a user concerns only the screens of that user. One with some other
    // object is ignored by a screen that has a user, and one with no object goes on to the
    // language check.
    if (auto* id = notification.object.identifier()) {
        if (!m_user || m_user->id() != *id)
            return;
    } else if (!notification.object.isNone() && m_user) {
        return;
    }
    // The texts on screen are already in the user's language. A screen without a user never
    // records a language, so it rebuilds on each notification that gets this far.
    if (m_currentLanguage && m_user && uiLanguage(*m_user) == *m_currentLanguage)
        return;
    // The language is taken as shown only once its texts are: a notification that comes while it
    // still loads (that of a load that ended before it) leaves the next one to rebuild the screen.
    m_currentLanguage.reset();
    if (m_user && uiLanguage(*m_user) == LocaleManager::shared().languageInUse())
        m_currentLanguage = uiLanguage(*m_user);
    reloadSections();
}

void TableViewController::updateNavigationItems()
{
    auto& item = navigationItem();
    BarItems left;
    // The whole left list is replaced at the end, so a Done button that is already there has to be
    // carried over. It is the only old button that is.
    for (auto& button : item.leftBarButtonItems()) {
        if (button->actionName() == "doneAction:") {
            left.push_back(button);
            break;
        }
    }
    BarItems right;
    auto append = [](BarItems& list, const std::optional<BarItems>& items) {
        if (items)
            list.insert(list.end(), items->begin(), items->end());
    };
    if (isEditing()) {
        append(right, editingRightBarItems());
        if (supportsMultiSelect()) {
            auto image = platform::Image::systemImage("checklist");
            if (!image)
                image = platform::Image::systemImage("checkmark.circle");
            // Made without an action first, because the action needs a reference to the button
            // itself. That reference is weak, as a button owning itself through its action would
            // never be freed.
            auto selectAll = platform::BarButtonItem::make(std::nullopt, std::move(image), platform::BarButtonItem::Style::Plain, "", {});
            std::weak_ptr<platform::Responder> weakThis = weak_from_this();
            std::weak_ptr<platform::BarButtonItem> weakItem = selectAll;
            selectAll->setAction("selectAllAction:", [weakThis, weakItem](platform::BarButtonItem&) {
                auto screen = std::static_pointer_cast<TableViewController>(weakThis.lock());
                if (auto item = weakItem.lock(); screen && item)
                    screen->showSelectAllMenu(item);
            });
            left.push_back(std::move(selectAll));
        }
        append(left, editingLeftBarItems());
    } else {
        append(right, rightBarItems());
        append(left, leftBarItems());
    }
    bool canDelete = false;
    bool canEdit = false;
    forEachCell([&](TableViewCell& cell) {
        canDelete = canDelete || cell.deleteHandler();
        canEdit = canEdit || cell.hasEditMode() || cell.hasAddMode();
    });
    if (canDelete || canEdit) {
        auto& editButton = editButtonItem();
        editButton->setTitle(localizedString(isEditing() ? "Done" : "Edit"));
        editButton->setStyle(isEditing() ? platform::BarButtonItem::Style::Done : platform::BarButtonItem::Style::Plain);
        if (m_showsEditButton)
            right.insert(right.begin(), editButton);
    } else if (isEditing() && !hasMovableSections()) {
        setEditing(false, true);
    }
    m_canDeleteCells = canDelete;
    m_canEditCells = canEdit;
    item.setRightBarButtonItems(std::move(right));
    item.setLeftBarButtonItems(std::move(left));
    // Reported on every update, even if the selection is the same, because the bar buttons a
    // screen adjusts to it may have just been replaced.
    selectionChanged(selectedIndexPaths());
}

void TableViewController::saveScrollPosition(const std::string& id)
{
    auto* navigation = navigationController();
    if (!navigation)
        return;
    std::vector<std::int64_t> old;
    if (m_user)
        old = m_user->settings().tableViewScrollStack(id).value_or(std::vector<std::int64_t> {});
    // One number per controller of the navigation stack. If the saved stack is 4, 9 and this
    // screen is at level 1 with row 12 on top, the result is 4, 12: other list screens keep their
    // saved row, and controllers of other kinds get 0.
    platform::Array stack;
    auto& controllers = navigation->viewControllers();
    for (std::size_t level = 0; level < controllers.size(); ++level) {
        auto* controller = controllers[level].get();
        std::int64_t row = 0;
        if (controller == this) {
            auto& table = tableView();
            double top = table.contentOffset().y + kScrollTopTolerance;
            for (auto indexPath : table.indexPathsForVisibleRows()) {
                if (table.rectForRow(indexPath).minY() >= top) {
                    row = indexPath.row;
                    break;
                }
            }
        } else if (dynamic_cast<TableViewController*>(controller) && level < old.size()) {
            row = old[level];
        }
        stack.push_back(row);
    }
    if (m_user)
        m_user->settings().setValue(std::move(stack), std::string(kScrollStackPrefix) + id);
}

void TableViewController::restoreScrollPosition(const std::string& id)
{
    auto* navigation = navigationController();
    if (!m_user || !navigation)
        return;
    auto stack = m_user->settings().tableViewScrollStack(id);
    if (!stack)
        return;
    auto& controllers = navigation->viewControllers();
    auto level = std::ranges::find_if(controllers, [this](auto& controller) { return controller.get() == this; });
    auto index = static_cast<std::size_t>(level - controllers.begin());
    // The saved stack may be shorter than the present one, in which case this level has no row to
    // restore.
    if (level == controllers.end() || index >= stack->size())
        return;
    auto row = (*stack)[index];
    // The list may have become shorter since the row was saved; a row past its end is left alone.
    if (row < tableView().numberOfRows(0))
        tableView().scrollToRow({ 0, static_cast<int>(row) }, platform::TableViewScrollPosition::Top, false);
}

// MARK: Keyboard

std::vector<std::shared_ptr<platform::KeyCommand>> TableViewController::keyCommands()
{
    auto commands = baseKeyCommands();
    auto* split = splitViewController();
    // Tab switches between the panes, so it is offered only while the split view shows them side
    // by side.
    if (split && !split->isCollapsed()) {
        std::weak_ptr<platform::Responder> weakThis = weak_from_this();
        auto tab = platform::KeyCommand::make("\t", 0, localizedString("ToggleTwin"), "detailAction:", [weakThis](platform::Command&) {
            if (auto screen = std::static_pointer_cast<TableViewController>(weakThis.lock()))
                screen->focusOtherPane();
        });
        tab->setWantsPriorityOverSystemBehavior(true);
        commands.push_back(std::move(tab));
    }
    return commands;
}

void TableViewController::buildMenu(platform::MenuBuilder& builder)
{
    removeFindSelectedCommands(builder);
    KeyCommandTableViewController::buildMenu(builder);
}

void TableViewController::focusOtherPane()
{
    auto* split = splitViewController();
    if (!split || split->viewControllers().empty())
        return;
    // For a navigation controller the screen in question is the top one of its stack, or none if
    // the stack is empty. Other panes are taken as they are.
    auto screenOf = [](platform::ViewController* pane) -> KeyCommandControllerProtocol* {
        if (auto* navigation = dynamic_cast<platform::NavigationController*>(pane))
            pane = navigation->viewControllers().empty() ? nullptr : navigation->viewControllers().back().get();
        return dynamic_cast<KeyCommandControllerProtocol*>(pane);
    };
    auto* first = screenOf(split->viewControllers().front().get());
    auto* second = screenOf(split->viewControllers().back().get());
    // With a single pane, front and back are the same screen and there is nothing to switch to.
    if (!first || !second || first == second)
        return;
    // If neither pane is active, the first one is activated.
    if (first->isActive())
        second->activate();
    else
        first->activate();
}

void TableViewController::keyboardSelectedCell(platform::TableViewCell* cell, IndexPath)
{
    if (auto* tableCell = dynamic_cast<TableViewCell*>(cell))
        tableCell->keyboardSelect(*this, tableView().isEditing());
}

// MARK: Data source and delegate

int TableViewController::numberOfSections(platform::TableView&)
{
    auto& filtered = m_displayed.filteredSections();
    return static_cast<int>(filtered ? filtered->size() : m_sections.size());
}

int TableViewController::numberOfRows(platform::TableView&, int section) { return displayedRowCount(section); }

std::shared_ptr<platform::TableViewCell> TableViewController::cellForRow(platform::TableView&, IndexPath indexPath)
{
    return cellAt(indexPath);
}

std::optional<std::string> TableViewController::titleForHeader(platform::TableView&, int section)
{
    auto* stored = storedSectionOfDisplayed(section);
    return stored ? stored->header : std::nullopt;
}

std::optional<std::string> TableViewController::titleForFooter(platform::TableView&, int section)
{
    auto* stored = storedSectionOfDisplayed(section);
    return stored ? stored->footer : std::nullopt;
}

double TableViewController::heightForRow(platform::TableView& table, IndexPath indexPath)
{
    // A placeholder is never made here, nor for the table to fit it: a row of a long lazy list
    // stands at the standard height, and only the rows on screen cost a cell. A made cell is
    // fitted to its content, and only a made cell can be a separator.
    auto stored = modelIndexPath(indexPath);
    auto* cell = stored ? storedCell(*stored) : nullptr;
    if (!cell)
        return platform::TableView::kDefaultRowHeight;
    if (!cell->isSeparator())
        return platform::kTableViewAutomaticDimension;
    // A separator is 1 point high, and 28 while editing if it can be deleted.
    return table.isEditing() && cell->deleteHandler() ? 28 : 1;
}

double TableViewController::heightForHeader(platform::TableView&, int section)
{
    auto* stored = storedSectionOfDisplayed(section);
    return stored && stored->headerSize ? *stored->headerSize : platform::kTableViewAutomaticDimension;
}

// The footer takes the header height of the section after it, so both sides of the gap match:
// before an untitled section from addSections() it is 8 points. The last section has no successor
// and is sized automatically.
double TableViewController::heightForFooter(platform::TableView& table, int section)
{
    if (section + 1 >= numberOfSections(table))
        return platform::kTableViewAutomaticDimension;
    auto* next = storedSectionOfDisplayed(section + 1);
    return next && next->headerSize ? *next->headerSize : platform::kTableViewAutomaticDimension;
}

std::shared_ptr<platform::View> TableViewController::viewForHeader(platform::TableView&, int section)
{
    auto* stored = storedSectionOfDisplayed(section);
    return stored ? stored->headerView : nullptr;
}

void TableViewController::willDisplayCell(platform::TableView&, platform::TableViewCell& cell, IndexPath indexPath)
{
    // Looks one row ahead, which also makes that row's cell if it was a placeholder. The last row
    // of a section has no next row and keeps its inset.
    if (indexPath.row + 1 < displayedRowCount(indexPath.section) && cellAt({ indexPath.section, indexPath.row + 1 })->isSeparator())
        cell.setSeparatorInset({});
}

void TableViewController::didSelectRow(platform::TableView& table, IndexPath indexPath)
{
    table.deselectRow(indexPath, true);
    // Held by a shared pointer, so the cell outlives a rebuild that its own selection may set off.
    auto cell = cellAt(indexPath);
    if (cell->isSeparator())
        return;
    // A screen that hides its Edit button has its cells selected as if it were not editing.
    cell->select(*this, table.isEditing() && m_showsEditButton);
}

} // namespace vu
