#pragma once

#include "commands/model/ToolbarItemType.h"
#include "ui/tables/TableViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vu {

class BrowserTabView;
class WebURL;

// A list screen of commands: one row per command its items handler returns for its menu type.
// A submenu command opens that menu on the same navigation stack, a command with a panel of
// its own opens the panel there, and any other command closes the menu and then goes to the
// selection handler.
class MenuController : public TableViewController {
public:
    using ItemsHandler = std::function<std::vector<ToolbarItemType>(ToolbarItemType)>;
    using SelectionHandler = std::function<void(ToolbarItemType)>;
    using OpenURLHandler = std::function<void(const WebURL&)>;

    // What a command's panel is opened with.
    struct PanelRequest {
        User* user { nullptr };
        BrowserTabView* webView { nullptr };
        OpenURLHandler openURLHandler;
        ToolbarItemType command;
    };
    // The screen a command opens inside the menu, or nothing for a command the menu hands to
    // its selection handler. The command set installs it at start.
    using PanelFactory = std::function<std::shared_ptr<platform::ViewController>(const PanelRequest&)>;
    static void setPanelFactory(PanelFactory);

    MenuController(std::optional<std::string> title, BrowserTabView* webView, User&, ToolbarItemType type,
        bool standardNavigationBarAppearance, ItemsHandler, SelectionHandler, OpenURLHandler);

    ToolbarItemType type() const { return m_type; }
    BrowserTabView* webView() const { return m_webView; }

    void configure() override;
    void buildSections() override;
    void selectCommand(ToolbarItemType);
    void callSelectionHandler(ToolbarItemType);

private:
    SelectionHandler m_selectionHandler;
    ItemsHandler m_itemsHandler;
    OpenURLHandler m_openURLHandler;
    ToolbarItemType m_type;
    BrowserTabView* m_webView { nullptr };
};

} // namespace vu
