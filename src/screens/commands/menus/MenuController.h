#pragma once

#include "commands/ToolbarItemType.h"
#include "ui/shell/WeakResponderRef.h"
#include "ui/tables/TableViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vu {

class CommandTab;
class WebURL;

// A list screen of commands: one row per command its items handler returns for its menu type,
// titled and drawn in the state the tab's pane gives it when the rows are built. A submenu
// command opens that menu on the same navigation stack, a command with a panel of its own opens
// the panel there, and any other command closes the menu and then goes to the selection handler.
class MenuController : public TableViewController {
public:
    using ItemsHandler = std::function<std::vector<ToolbarItemType>(ToolbarItemType)>;
    using SelectionHandler = std::function<void(ToolbarItemType)>;
    using OpenURLHandler = std::function<void(const WebURL&)>;

    // The tab is held weakly: the menu lists its commands without states once the tab is gone.
    MenuController(std::optional<std::string> title, CommandTab* webView, User&, ToolbarItemType type,
        bool standardNavigationBarAppearance, ItemsHandler, SelectionHandler, OpenURLHandler);

    ToolbarItemType type() const { return m_type; }
    std::shared_ptr<CommandTab> webView() const { return m_webView.lock(); }

    void configure() override;
    void buildSections() override;
    void selectCommand(ToolbarItemType);
    void callSelectionHandler(ToolbarItemType);

private:
    SelectionHandler m_selectionHandler;
    ItemsHandler m_itemsHandler;
    OpenURLHandler m_openURLHandler;
    ToolbarItemType m_type;
    WeakResponderRef<CommandTab> m_webView;
};

} // namespace vu
