/*
 * Turns a list of commands into table rows and carries out the command of a chosen row. The items
 * handler supplies the commands for the menu's type, buildSections makes a cell for each, and the
 * cell's tap leads to selectCommand. From there a command goes one of three ways, tried in order:
 * a nested menu, a panel, or the selection handler once the menu has been dismissed. Nested menus
 * get copies of the same handlers.
 */
#include "screens/commands/menus/MenuController.h"

#include "screens/commands/menus/CommandPanels.h"
#include "models/commands/CommandState.h"
#include "commands/CommandTab.h"
#include "ui/editors/ControllerCell.h"
#include "platform/ui/NavigationController.h"
#include "ui/controls/SeparatorCell.h"

#include <algorithm>

namespace vu {

namespace {

constexpr double kMenuWidth = 380;

// A command's row shows the title and icon of its state in the pane; without a state (or a
// pane) its list title and plain icon. A state past the last title shows the first, a state past
// the last icon the last one.
std::pair<std::string, std::shared_ptr<platform::Image>> rowLook(ToolbarItemType command, const BrowserPane* pane)
{
    auto state = pane ? command.stateIndex(pane) : CommandStateIndex {};
    if (state.isStateless)
        return { command.listTitle(), command.icon() };
    // Keeps the icon index within the list: with three icons, lastIcon is 2, and a state of 4
    // draws icon 2.
    int lastIcon = static_cast<int>(command.iconNames().size()) - 1;
    return { command.titleForState(state.index), command.stateIcon(std::min(state.index, lastIcon), nullptr).image };
}

} // namespace

MenuController::MenuController(std::optional<std::string> title, CommandTab* webView, User& user, ToolbarItemType type,
    bool standardNavigationBarAppearance, ItemsHandler itemsHandler, SelectionHandler selectionHandler,
    OpenURLHandler openURLHandler)
    : TableViewController(platform::TableViewStyle::Plain)
    , m_selectionHandler(std::move(selectionHandler))
    , m_itemsHandler(std::move(itemsHandler))
    , m_openURLHandler(std::move(openURLHandler))
    , m_type(type)
    , m_webView(webView)
{
    setStandardNavigationBarAppearance(standardNavigationBarAppearance);
    setUser(&user);
    setTitle(std::move(title));
}

void MenuController::configure()
{
    setOptimalPreferredWidth(kMenuWidth);
}

void MenuController::buildSections()
{
    // Calling an empty std::function throws, so a menu without an items handler stays without
    // rows.
    if (!m_itemsHandler)
        return;
    int section = 0;
    // The cells keep this closure, so a strong reference would make menu and cells hold each
    // other. weak_from_this is empty until a shared_ptr owns the menu, hence rows built earlier
    // would ignore taps.
    std::weak_ptr<platform::Responder> weakSelf = weak_from_this();
    auto tab = m_webView.lock();
    // The pane is a bare pointer reached through the tab; the local tab keeps its owner alive
    // while the rows are made.
    const BrowserPane* pane = tab ? tab->browserPane() : nullptr;
    for (auto command : m_itemsHandler(m_type)) {
        if (command == ToolbarItemType::separator || command == ToolbarItemType::separatorLine) {
            addCell(SeparatorCell::make(), section);
            continue;
        }
        auto [title, icon] = rowLook(command, pane);
        auto cell = ControllerCell::make(std::move(title), std::move(icon), std::nullopt, [weakSelf, command] {
            if (auto self = std::static_pointer_cast<MenuController>(weakSelf.lock()))
                self->selectCommand(command);
        });
        if (!command.showsDisclosure())
            cell->setAccessoryType(platform::TableViewCellAccessoryType::None);
        addCell(cell, section);
    }
}

void MenuController::selectCommand(ToolbarItemType command)
{
    auto* navigation = navigationController();
    if (command.isSubmenu()) {
        // The command becomes the submenu's type, which its buildSections passes to the shared
        // items handler. The handlers are copied, not moved, because this menu stays usable
        // underneath.
        auto submenu = std::make_shared<MenuController>(title(), m_webView.lock().get(), *user(), command, false,
            m_itemsHandler, m_selectionHandler, m_openURLHandler);
        if (navigation)
            navigation->pushViewController(submenu, true);
        return;
    }
    // The command itself, never its long-press alternative; the panel gets the tab's address.
    auto tab = m_webView.lock();
    // The request carries the tab as a bare pointer, valid during the call through the local
    // shared_ptr.
    CommandPanelRequest request { .user = *user(),
        .tab = tab.get(),
        .url = tab ? tab->pageAddress() : std::nullopt,
        .openURLHandler = m_openURLHandler };
    if (auto panel = command.panelController(request)) {
        if (navigation)
            navigation->pushViewController(panel, true);
        return;
    }
    std::weak_ptr<platform::Responder> weakSelf = weak_from_this();
    // If the menu is gone when the dismissal completes, the lock fails and the command is not
    // passed on.
    dismiss(true, [weakSelf, command] {
        if (auto self = std::static_pointer_cast<MenuController>(weakSelf.lock()))
            self->callSelectionHandler(command);
    });
}

void MenuController::callSelectionHandler(ToolbarItemType command)
{
    if (m_selectionHandler)
        m_selectionHandler(command);
}

} // namespace vu
