/*
 * Moves a highlight through the rows of a table with key commands and acts on the highlighted row.
 * The arrow commands walk from the remembered index path to another row, and
 * setKeyboardSelection() moves the colour, stores the new path and scrolls to it. That stored path
 * is the shared state: cells coming on screen are coloured from it, and Return passes it to
 * didSelectRow(). Losing first responder removes the colour but keeps the path, so the highlight
 * comes back with the focus. Code that reloads rows has to drop a path that no longer exists.
 */
#include "ui/tables/KeyCommandTableViewController.h"

#include "foundation/locale/LocalizedString.h"
#include "platform/ui/KeyCommand.h"
#include "ui/tables/ViewControllerPresentation.h"

namespace vu {

namespace {

constexpr double kHiddenRowHeight = 4;

} // namespace

KeyCommandTableViewController::KeyCommandTableViewController(platform::TableViewStyle style)
    : platform::TableViewController(style)
{
}

// A negative height is not a small one, since tables use such values to ask for automatic sizing.
// Heights 0 and 3.9 count as hidden, while 4 and -1 do not.
bool KeyCommandTableViewController::isHiddenRow(platform::IndexPath indexPath)
{
    double height = heightForRow(tableView(), indexPath);
    return height >= 0 && height < kHiddenRowHeight;
}

void KeyCommandTableViewController::paint(platform::IndexPath indexPath, bool highlighted)
{
    // A row that is off screen may have no cell to colour; willDisplayCell() colours it when it
    // appears.
    if (auto* cell = tableView().cellForRow(indexPath))
        cell->setBackgroundColor(highlighted ? platform::Color::systemGray5() : platform::Color::systemBackground());
}

void KeyCommandTableViewController::selectNextRow()
{
    auto& table = tableView();
    int sections = table.numberOfSections();
    // Starts one place before the first row, so the first step lands on row 0 of section 0.
    auto position = m_selectedIndexPath.value_or(platform::IndexPath { 0, -1 });
    while (!(position.section >= sections - 1 && position.row >= table.numberOfRows(position.section) - 1)) {
        if (++position.row >= table.numberOfRows(position.section)) {
            if (++position.section >= sections)
                return;
            position.row = 0;
        }
        // In an empty section row 0 does not exist. The next pass raises it to 1, which is past
        // the end, and so moves on to the following section.
        if (table.numberOfRows(position.section) == 0)
            continue;
        if (!isHiddenRow(position))
            break;
    }
    // On a table without rows the walk ends on no row at all.
    if (position.row < 0 || position.row >= table.numberOfRows(position.section))
        return;
    setKeyboardSelection(position);
}

void KeyCommandTableViewController::selectPreviousRow()
{
    auto& table = tableView();
    int sections = table.numberOfSections();
    if (sections == 0)
        return;
    // Starts one past the last row, so the first step back lands on it: with 5 rows in the last
    // section, row 5 becomes row 4.
    auto position = m_selectedIndexPath.value_or(platform::IndexPath { sections - 1, table.numberOfRows(sections - 1) });
    while (!(position.section < 1 && position.row < 1)) {
        if (--position.row < 0) {
            if (--position.section < 0)
                return;
            // An empty section gives row -1 here, and the next pass steps back again into the
            // section before it.
            position.row = table.numberOfRows(position.section) - 1;
        }
        if (table.numberOfRows(position.section) == 0)
            continue;
        if (!isHiddenRow(position))
            break;
    }
    if (position.row < 0 || position.row >= table.numberOfRows(position.section))
        return;
    setKeyboardSelection(position);
}

void KeyCommandTableViewController::setKeyboardSelection(platform::IndexPath indexPath)
{
    if (m_selectedIndexPath == indexPath)
        return;
    // The old row has to lose its colour before the stored path is overwritten, or two rows would
    // stay highlighted.
    if (m_selectedIndexPath)
        paint(*m_selectedIndexPath, false);
    m_selectedIndexPath = indexPath;
    paint(indexPath, true);
    tableView().scrollToRow(indexPath, platform::TableViewScrollPosition::None, true);
}

// Both arguments are ignored in favour of the stored path; an override can use them, but must
// expect a null cell.
void KeyCommandTableViewController::keyboardSelectedCell(platform::TableViewCell*, platform::IndexPath)
{
    if (m_selectedIndexPath)
        didSelectRow(tableView(), *m_selectedIndexPath);
}

void KeyCommandTableViewController::activate()
{
    // With no remembered row, taking the focus highlights the first one that the downward walk
    // finds.
    becomeFirstResponder();
    if (!m_selectedIndexPath)
        selectNextRow();
    else
        paint(*m_selectedIndexPath, true);
}

bool KeyCommandTableViewController::becomeFirstResponder()
{
    if (m_selectedIndexPath)
        paint(*m_selectedIndexPath, true);
    return platform::TableViewController::becomeFirstResponder();
}

bool KeyCommandTableViewController::resignFirstResponder()
{
    if (m_selectedIndexPath)
        paint(*m_selectedIndexPath, false);
    return platform::TableViewController::resignFirstResponder();
}

void KeyCommandTableViewController::okAction()
{
    if (!m_selectedIndexPath)
        return;
    keyboardSelectedCell(tableView().cellForRow(*m_selectedIndexPath), *m_selectedIndexPath);
}

std::vector<std::shared_ptr<platform::KeyCommand>> KeyCommandTableViewController::baseKeyCommands()
{
    std::weak_ptr<platform::Responder> weakThis = weak_from_this();
    // The action is a plain function pointer, so the lambdas passed as perform cannot capture
    // anything and receive the controller as an argument. The weak reference lets a command
    // outlive the controller and then do nothing.
    auto command = [&](std::string_view input, platform::KeyModifierFlags modifiers, std::string_view titleKey,
                       std::string action, void (*perform)(KeyCommandTableViewController&)) {
        auto keyCommand = platform::KeyCommand::make(input, modifiers, localizedString(titleKey), std::move(action),
            [weakThis, perform](platform::Command&) {
                if (auto strong = std::static_pointer_cast<KeyCommandTableViewController>(weakThis.lock()))
                    perform(*strong);
            });
        // Without priority the system could use keys such as the arrows for its own scrolling or
        // focus movement.
        keyCommand->setWantsPriorityOverSystemBehavior(true);
        return keyCommand;
    };
    auto close = [](KeyCommandTableViewController& controller) { closeViewController(controller); };
    auto ok = [](KeyCommandTableViewController& controller) { controller.okAction(); };
    return {
        command(platform::kKeyInputDownArrow, 0, "NextEntry", "downAction:", [](auto& controller) { controller.selectNextRow(); }),
        command(platform::kKeyInputUpArrow, 0, "PrevEntry", "upAction:", [](auto& controller) { controller.selectPreviousRow(); }),
        command(platform::kKeyInputEscape, 0, "Cancel", "escAction:", close),
        command("w", platform::kKeyModifierCommand, "Cancel", "escAction:", close),
        command("\n", 0, "OK", "okAction:", ok),
        command("\r", 0, "OK", "okAction:", ok),
    };
}

std::vector<std::shared_ptr<platform::KeyCommand>> KeyCommandTableViewController::keyCommands() { return baseKeyCommands(); }

void KeyCommandTableViewController::willDisplayCell(platform::TableView&, platform::TableViewCell& cell, platform::IndexPath indexPath)
{
    // An empty selection equals no index path, so each cell then gets the plain background.
    // Setting both colours also clears a highlight left on a reused cell.
    cell.setBackgroundColor(indexPath == m_selectedIndexPath ? platform::Color::systemGray5() : platform::Color::systemBackground());
}

void KeyCommandTableViewController::dropStaleKeyboardSelection()
{
    if (!m_selectedIndexPath)
        return;
    auto& table = tableView();
    // The section is checked first so that the row count is not requested for a section that is
    // gone. Only the position is checked: after an insertion above, the same path stands for a
    // different row.
    if (m_selectedIndexPath->section >= table.numberOfSections() || m_selectedIndexPath->row >= table.numberOfRows(m_selectedIndexPath->section))
        m_selectedIndexPath.reset();
}

} // namespace vu
