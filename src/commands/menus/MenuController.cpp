/*
 * Shows a list of commands and carries out the chosen one. The items handler supplies the commands
 * when the sections are built, and each row's tap leads to selectCommand. That tries a submenu
 * first, then a panel from the shared factory, and only then dismisses the menu and calls the
 * selection handler. Submenus are further controllers of the same class that get the same
 * handlers, so a choice at any depth ends in the same place.
 */
#include "commands/menus/MenuController.h"

#include "foundation/editors/ControllerCell.h"
#include "platform/ui/NavigationController.h"
#include "ui/controls/SeparatorCell.h"

namespace vu {

namespace {

constexpr double kMenuWidth = 380;

MenuController::PanelFactory& panelFactory()
{
    // Created on first use, so a factory can be installed no matter in which order other static
    // objects are initialised. It is empty until then, which selectCommand checks for.
    static MenuController::PanelFactory factory;
    return factory;
}

} // namespace

void MenuController::setPanelFactory(PanelFactory factory)
{
    panelFactory() = std::move(factory);
}

MenuController::MenuController(std::optional<std::string> title, BrowserTabView* webView, User& user, ToolbarItemType type,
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
    if (!m_itemsHandler)
        return;
    int section = 0;
    // The rows belong to this controller, so a strong pointer in their tap closures would keep the
    // controller alive through its own cells.
    std::weak_ptr<platform::Responder> weakSelf = weak_from_this();
    for (auto command : m_itemsHandler(m_type)) {
        // Separators become cells of their own without a tap action, in the same section 0 as the
        // commands.
        if (command == ToolbarItemType::separator || command == ToolbarItemType::separatorLine) {
            addCell(SeparatorCell::make(), section);
            continue;
        }
        // The commands' states come with the browser window; until then each shows as listed.
        auto cell = ControllerCell::make(command.listTitle(), command.icon(), std::nullopt, [weakSelf, command] {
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
        // The submenu takes over this menu's title, page, user and handlers; its command becomes
        // the type the items handler is asked for.
        auto submenu = std::make_shared<MenuController>(title(), m_webView, *user(), command, false, m_itemsHandler,
            m_selectionHandler, m_openURLHandler);
        if (navigation)
            navigation->pushViewController(submenu, true);
        return;
    }
    if (auto& factory = panelFactory()) {
        // A null panel means the command has no screen here, and control falls through to the
        // dismissal below.
        if (auto panel = factory({ user(), m_webView, m_openURLHandler, command })) {
            if (navigation)
                navigation->pushViewController(panel, true);
            return;
        }
    }
    std::weak_ptr<platform::Responder> weakSelf = weak_from_this();
    // The handler runs from the dismissal's completion, so whatever it presents does not compete
    // with the closing menu. If the controller is gone by then, nothing is called.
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
