// Editing, moving, deleting and multiple selection of the list screens.

#include "ui/tables/TableViewController.h"

#include "ui/menus/PopupMenuController.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/rules/ListEditing.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "ui/controls/AlertController.h"
#include "ui/controls/ViewConstraints.h"
#include "ui/tables/CellButton.h"
#include "ui/tables/TableViewCell.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>

namespace vu {

namespace {

using platform::IndexPath;

// The tags are how the selection views are found again in a cell, since no pointer to them is
// kept. No other view inside a cell's content view may use these two numbers.
constexpr int kSelectionContainerTag = 1001;
constexpr int kSelectionButtonTag = 1000;
constexpr double kSelectionContainerInset = 7;
// Divides the body font size to give the button's corner radius: at a body size of 17 points,
// about 12.1.
constexpr double kSelectionButtonRounding = 1.4;

// Null when the cell has no selection button, which is the normal state outside multiple
// selection. The button sits inside the container, so the lookup by tag has to reach nested views.
platform::Button* selectionButton(TableViewCell& cell)
{
    return dynamic_cast<platform::Button*>(cell.contentView().viewWithTag(kSelectionButtonTag));
}

// Changes state and symbol together. Selection is stored nowhere but in the button's state, so set
// it through this function or the circle will show something else than what selectedIndexPaths
// reads.
void setSelected(platform::Button& button, bool selected)
{
    button.setSelected(selected);
    configureCellButton(cellButtonImage(selected ? "checkmark.circle.fill" : "circle"), button);
}

} // namespace

// Asks whether a section has the movable value at all; which value it holds makes no difference
// here.
bool TableViewController::hasMovableSections() const
{
    return std::ranges::any_of(m_sections, [](auto& section) { return section.movable.has_value(); });
}

// Switches the cells' own edit mode, then the selection circles, then the buttons and dragging
// that depend on the editing state. The base class goes first, because later steps such as
// updateNavigationItems and selectedIndexPaths can ask isEditing.
void TableViewController::setEditing(bool editing, bool animated)
{
    KeyCommandTableViewController::setEditing(editing, animated);
    if (m_canEditCells) {
        forEachCell([editing](TableViewCell& cell) {
            if (cell.hasEditMode() || cell.hasAddMode())
                cell.setEditMode(editing);
        });
    }
    // Set while a single row is being edited by a swipe. The circles and the reload are then left
    // out, as they belong to editing the whole table.
    if (!m_didSwipeToDelete) {
        if (supportsMultiSelect()) {
            forEachCell([this, editing](TableViewCell& cell) { updateSelectionButton(editing, cell); });
            tableView().reloadData();
        } else {
            // Without multiple selection, a reload is needed only if some separator can be
            // deleted.
            bool hasEditableSeparator = false;
            forEachCell([&](TableViewCell& cell) { hasEditableSeparator = hasEditableSeparator || (cell.isSeparator() && cell.deleteHandler()); });
            if (hasEditableSeparator)
                tableView().reloadData();
        }
    }
    updateNavigationItems();
    // Dragging is off while editing, matching itemsForBeginningDragSession, and comes back only on
    // screens that set a drag delegate.
    tableView().setDragInteractionEnabled(!editing && tableView().dragDelegate());
}

// Adds the selection circle to a cell or takes it away, and can be called repeatedly: an existing
// container is kept with its selection, and leaving editing removes it together with the button
// inside. A selection therefore does not outlive the editing mode.
void TableViewController::updateSelectionButton(bool editing, TableViewCell& cell)
{
    auto* container = cell.contentView().viewWithTag(kSelectionContainerTag);
    if (!editing) {
        if (container)
            container->removeFromSuperview();
        return;
    }
    if (container)
        return;
    double bodySize = platform::Font::preferredFont(platform::Font::TextStyle::Body).pointSize;
    auto box = std::make_shared<platform::View>();
    box->setTag(kSelectionContainerTag);
    box->setBackgroundColor(platform::Color::systemBackground().withAlphaComponent(0.6));
    box->setClipsToBounds(true);
    box->setCornerRadius(bodySize);
    box->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto button = std::make_shared<platform::Button>(platform::Button::Type::Custom);
    button->setTag(kSelectionButtonTag);
    button->setClipsToBounds(true);
    button->setCornerRadius(bodySize / kSelectionButtonRounding);
    button->setBackgroundColor(platform::Color::systemBackground());
    button->setTranslatesAutoresizingMaskIntoConstraints(false);
    setSelected(*button, false);
    // Weak, because the screen owns the cells, a cell's view holds the button and the button holds
    // this action; a strong pointer would close that circle and keep the screen alive.
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    button->addAction(platform::kControlEventTouchUpInside, [weakThis](platform::Control& sender) {
        if (auto screen = std::static_pointer_cast<TableViewController>(weakThis.lock()))
            screen->toggleSelection(static_cast<platform::Button&>(sender));
    });
    box->addSubview(button);
    cell.contentView().addSubview(box);
    // Ties the button's height to its own width, so that it stays square.
    platform::LayoutConstraint::make(*button, platform::LayoutAttribute::Height, platform::LayoutRelation::Equal, button.get(),
        platform::LayoutAttribute::Width)
        ->setActive(true);
    pinVertically(*box, *button, false, kSelectionContainerInset);
    pinHorizontally(*box, *button, false, kSelectionContainerInset);
    pinRightCenteredVertically(*box, cell.contentView().layoutMarginsGuide(), false, 0);
    // The layout takes a view's size from its own constraints and its superview, never from the
    // views inside it: the square button's side (its symbol's) and the container's, which the
    // pins above would otherwise leave at nothing, so that the circle was never drawn.
    auto symbol = button->intrinsicContentSize();
    // The larger side is used for both directions, since two different lengths would contradict
    // the square constraint. A symbol of 20 by 18 gives a button of 20 and, with an inset of 7 on
    // each side, a container of 34.
    double side = std::max(symbol.width, symbol.height);
    for (auto attribute : { platform::LayoutAttribute::Width, platform::LayoutAttribute::Height }) {
        platform::LayoutConstraint::make(*button, attribute, platform::LayoutRelation::Equal, nullptr,
            platform::LayoutAttribute::NotAnAttribute, 1, side)
            ->setActive(true);
        platform::LayoutConstraint::make(*box, attribute, platform::LayoutRelation::Equal, nullptr,
            platform::LayoutAttribute::NotAnAttribute, 1, side + 2 * kSelectionContainerInset)
            ->setActive(true);
    }
}

// Reads the selection from the buttons of the displayed rows and returns stored positions. An
// empty value stands both for not editing and for nothing selected, so callers never get an empty
// list. A selected row that maps to no stored one is left out.
std::optional<std::vector<IndexPath>> TableViewController::selectedIndexPaths()
{
    if (!isEditing())
        return std::nullopt;
    std::vector<IndexPath> selected;
    int sections = numberOfSections(tableView());
    for (int section = 0; section < sections; ++section) {
        auto cells = cellsOfSection(section);
        for (int row = 0; row < static_cast<int>(cells.size()); ++row) {
            auto* button = cells[row] ? selectionButton(*cells[row]) : nullptr;
            if (!button || !button->isSelected())
                continue;
            if (auto stored = modelIndexPath({ section, row }))
                selected.push_back(*stored);
        }
    }
    if (selected.empty())
        return std::nullopt;
    return selected;
}

// Takes stored positions such as selectedIndexPaths returns and marks their buttons again, for
// instance after the cells were replaced. It only adds marks: rows not in the list keep their
// state. The circles must already be in the cells, as a cell without one is passed over.
void TableViewController::setSelectedIndexPaths(const std::optional<std::vector<IndexPath>>& stored)
{
    if (!isEditing() || !stored)
        return;
    for (auto& indexPath : *stored) {
        // Rows the search no longer shows keep no selection.
        auto displayed = m_displayed.displayedIndexPath(indexPath);
        // The position has to be mapped back to the displayed one, because cellsOfSection is
        // indexed by what the search shows.
        if (!displayed)
            continue;
        auto cells = cellsOfSection(displayed->section);
        if (displayed->row >= static_cast<int>(cells.size()) || !cells[displayed->row])
            continue;
        if (auto* button = selectionButton(*cells[displayed->row]))
            setSelected(*button, true);
    }
}

std::vector<std::map<std::string, std::string>> TableViewController::selectAllMenuItems()
{
    return {
        { { "title", localizedString("SelectAll") }, { "icon", "checkmark.circle" }, { "id", "all" } },
        { { "title", localizedString("DeselectAll") }, { "icon", "circle" }, { "id", "none" } },
    };
}

// Three answers: true selects the row, false deselects it, and empty leaves it as it is. Here the
// answer depends on the menu id alone, though selectAllRows asks for each row with its stored
// position.
std::optional<bool> TableViewController::selectionState(IndexPath, const std::optional<std::string>& menuId)
{
    if (menuId == "all")
        return true;
    if (menuId == "none")
        return false;
    return std::nullopt;
}

// Applies a menu choice to the displayed rows, so rows hidden by a search are not touched.
// Listeners hear of it once at the end, not per row, and not at all if selectionState had no
// answer for any row.
void TableViewController::selectAllRows(std::optional<std::string> menuId)
{
    int sections = numberOfSections(tableView());
    bool answered = false;
    for (int section = 0; section < sections; ++section) {
        auto cells = cellsOfSection(section);
        for (int row = 0; row < static_cast<int>(cells.size()); ++row) {
            auto stored = modelIndexPath({ section, row });
            if (!stored)
                continue;
            auto state = selectionState(*stored, menuId);
            if (!state)
                continue;
            answered = true;
            if (auto* button = cells[row] ? selectionButton(*cells[row]) : nullptr)
                setSelected(*button, *state);
        }
    }
    if (answered)
        selectionChanged(selectedIndexPaths());
}

void TableViewController::showSelectAllMenu(std::shared_ptr<platform::BarButtonItem> sender)
{
    std::vector<PopupItem> items;
    // Runs parallel to items: the menu reports a row number, and the id at the same index tells
    // what was chosen. Both lists must grow together, so an entry without an id still adds an
    // empty one.
    std::vector<std::optional<std::string>> ids;
    for (auto& entry : selectAllMenuItems()) {
        PopupItem item;
        if (auto title = entry.find("title"); title != entry.end())
            item.title = title->second;
        if (auto icon = entry.find("icon"); icon != entry.end())
            item.icon = std::vector { icon->second };
        items.push_back(std::move(item));
        auto id = entry.find("id");
        ids.push_back(id == entry.end() ? std::nullopt : std::optional(id->second));
    }
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    PopupMenuController::present(std::move(items), std::nullopt, std::nullopt, std::nullopt, std::move(sender), std::nullopt,
        *this, -1, [weakThis, ids](int row, std::optional<int>) {
            auto screen = std::static_pointer_cast<TableViewController>(weakThis.lock());
            // The row is checked against the list because it comes from the menu's callback, and
            // the screen may be gone by then.
            if (screen && row >= 0 && row < static_cast<int>(ids.size()))
                screen->selectAllRows(ids[row]);
        });
}

// Reports the whole selection after the change, not just the row that was tapped.
void TableViewController::toggleSelection(platform::Button& button)
{
    setSelected(button, !button.isSelected());
    selectionChanged(selectedIndexPaths());
}

// MARK: What the table asks while editing

bool TableViewController::canEditRow(platform::TableView& table, IndexPath indexPath)
{
    auto cell = cellAt(indexPath);
    // A delete handler is enough to make a row editable, even a separator; otherwise the row must
    // be movable and not a separator.
    if (cell->deleteHandler())
        return true;
    return canMoveRow(table, indexPath) && !cell->isSeparator();
}

bool TableViewController::canMoveRow(platform::TableView&, IndexPath indexPath)
{
    auto* section = storedSectionOfDisplayed(indexPath.section);
    auto cell = cellAt(indexPath);
    // In a movable section the rows can be moved without being marked themselves, except
    // separators. In other sections each cell decides for itself.
    if (section && section->movable)
        return !cell->isSeparator();
    return cell->isMovable();
}

// The style decides whether a row offers deletion. Rows of a movable section offer none unless the
// section is movable within itself only; those go on to the same tests as ordinary rows.
platform::TableViewCellEditingStyle TableViewController::editingStyleForRow(platform::TableView&, IndexPath indexPath)
{
    using Style = platform::TableViewCellEditingStyle;
    auto* section = storedSectionOfDisplayed(indexPath.section);
    if (section && section->movable && *section->movable != kMovableSectionOnly)
        return Style::None;
    if (!m_showsEditButton && section && section->deletable.value_or(false))
        return Style::None;
    return m_canDeleteCells ? Style::Delete : Style::None;
}

// Follows the same conditions as editingStyleForRow, but here any movable section counts,
// including one whose rows stay within it.
bool TableViewController::shouldIndentWhileEditingRow(platform::TableView&, IndexPath indexPath)
{
    auto* section = storedSectionOfDisplayed(indexPath.section);
    if (section && section->movable)
        return false;
    if (m_showsEditButton)
        return true;
    return !(section && section->deletable.value_or(false));
}

void TableViewController::willBeginEditingRow(platform::TableView& table, IndexPath indexPath)
{
    // Raised before the base class is called, so that a setEditing during that call already sees
    // it. didEndEditingRow lowers it again; without that, the next full edit would show no
    // circles.
    m_didSwipeToDelete = true;
    KeyCommandTableViewController::willBeginEditingRow(table, indexPath);
}

void TableViewController::didEndEditingRow(platform::TableView& table, std::optional<IndexPath> indexPath)
{
    m_didSwipeToDelete = false;
    KeyCommandTableViewController::didEndEditingRow(table, indexPath);
}

// MARK: Deleting

void TableViewController::commitEditingStyle(platform::TableView&, platform::TableViewCellEditingStyle style, IndexPath displayed)
{
    if (style != platform::TableViewCellEditingStyle::Delete)
        return;
    // A displayed row past the search's list stands for no stored row: nothing is deleted.
    auto stored = modelIndexPath(displayed);
    if (!stored)
        return;
    // Without a user there is nobody to confirm for, so the row goes at once, as it does when the
    // screen asks for no confirmation.
    if (!m_user || !deleteNeedsConfirmation(*stored)) {
        performDelete(*stored, displayed);
        return;
    }
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    // Both positions travel with the question: the stored one finds the cell, the displayed one
    // the row in the table. They differ when a search hides rows: the first row shown may be the
    // fifth one stored.
    AlertController::confirmDelete(m_user, false, this, [weakThis, stored = *stored, displayed](bool confirmed) {
        auto screen = std::static_pointer_cast<TableViewController>(weakThis.lock());
        if (screen && confirmed)
            screen->performDelete(stored, displayed);
    });
}

// Removes the row from the stored cells, runs its delete handler, then removes it from the
// displayed list and from the table, in that order.
void TableViewController::performDelete(IndexPath stored, IndexPath displayed)
{
    // The range is checked here because the answer to the confirmation may arrive after the
    // sections have changed.
    if (stored.section < 0 || stored.section >= static_cast<int>(m_sections.size()))
        return;
    auto& cells = m_sections[stored.section].cells;
    if (stored.row < 0 || stored.row >= static_cast<int>(cells.size()))
        return;
    // Moved out first, so the cell survives its own handler, and the handler finds the sections
    // already without the row. After the handler has run, the reference to cells is not used
    // again, since the handler may change the sections.
    auto cell = std::move(cells[stored.row]);
    cells.erase(cells.begin() + stored.row);
    if (cell) {
        if (auto handler = cell->deleteHandler())
            handler();
        // The handlers are released only after the delete handler has run.
        cell->releaseHandlers();
    }
    // The displayed list must lose the row before the table is told, so that the row counts the
    // table asks for agree with the deletion.
    m_displayed.removeDisplayedRow(displayed);
    tableView().deleteRows({ displayed }, platform::TableViewRowAnimation::Automatic);
    updateNavigationItems();
}

// MARK: Moving

IndexPath TableViewController::targetIndexPathForMove(platform::TableView&, IndexPath from, IndexPath proposed)
{
    auto storedFrom = modelIndexPath(from, true);
    auto storedProposed = modelIndexPath(proposed, true);
    auto* section = storedSectionOfDisplayed(from.section);
    // Rows of such a section may not leave it. Dragging row 2 of section 1 over section 2 returns
    // the starting position, so the row springs back.
    if (section && section->movable == kMovableSectionOnly)
        return proposed.section == from.section ? proposed : from;
    // For the other movable sections the screen's own canMoveRow for two stored positions decides.
    // A refusal does not end the matter; the cell tests below still apply.
    if (section && section->movable && storedFrom && storedProposed && canMoveRow(*storedFrom, *storedProposed))
        return proposed;
    auto sourceCells = cellsOfSection(from.section);
    if (from.row >= static_cast<int>(sourceCells.size()) || !sourceCells[from.row] || !sourceCells[from.row]->isMovable())
        return from;
    auto targetCells = cellsOfSection(proposed.section);
    // An empty section has no row to ask, so it accepts the move.
    if (targetCells.empty())
        return proposed;
    // The first cell speaks for the whole target section: if it is not movable, the row stays
    // where it was.
    return targetCells.front() && targetCells.front()->isMovable() ? proposed : from;
}

// Carries the move over to the stored cells first and then tells the screen through didMoveRow. In
// a drop the order is reversed: there the hook runs first and mirrorDroppedRow follows.
void TableViewController::moveRow(platform::TableView&, IndexPath from, IndexPath to)
{
    if (from == to)
        return;
    auto storedFrom = modelIndexPath(from);
    auto storedTo = modelIndexPath(to, true);
    if (!storedFrom || !storedTo || storedFrom->section >= static_cast<int>(m_sections.size())
        || storedTo->section >= static_cast<int>(m_sections.size()))
        return;
    // Copied for the hook, which learns from it what kind of section the row came from; a drop
    // passes an empty value instead.
    auto movable = m_sections[storedFrom->section].movable;
    auto& sourceCells = m_sections[storedFrom->section].cells;
    if (storedFrom->section == storedTo->section) {
        moveEntry(sourceCells, storedFrom->row, storedTo->row);
    } else if (storedFrom->row < static_cast<int>(sourceCells.size())) {
        auto cell = std::move(sourceCells[storedFrom->row]);
        sourceCells.erase(sourceCells.begin() + storedFrom->row);
        if (cell) {
            auto& targetCells = m_sections[storedTo->section].cells;
            // The target row is clamped to the section's length: row 4 in a section of three cells
            // inserts at index 3, the end.
            targetCells.insert(targetCells.begin() + std::clamp(storedTo->row, 0, static_cast<int>(targetCells.size())), std::move(cell));
        }
    }
    didMoveRow(*storedFrom, *storedTo, movable);
    // The stored rows moved under the search's lists: list them afresh.
    if (m_displayed.isFiltered() && m_searchController)
        applySearchFilter(m_searchController->searchBar().text().value_or(""));
}

} // namespace vu
