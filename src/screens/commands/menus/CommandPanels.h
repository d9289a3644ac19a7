#pragma once

#include "commands/ToolbarItemType.h"
#include "platform/foundation/URL.h"

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class View;
class ViewController;
}

namespace vu {

class CommandTab;
class User;
class WebURL;

// What a command's screen is built with (see ToolbarItemType::panelController).
struct CommandPanelRequest {
    using OpenURLHandler = std::function<void(const WebURL&)>;
    using SelectionHandler = std::function<void(ToolbarItemType)>;

    // Whose data the screen shows.
    User& user;
    // The tab the command was given for; its pane is the one that shows it.
    CommandTab* tab { nullptr };
    // The control the command came from; anchors a share sheet.
    std::shared_ptr<platform::View> sourceView;
    // A long press replaces the command by its long-press alternative first.
    bool isLongPress { false };
    // The address the command is about (a link, an image, or the page the caller chose).
    std::optional<platform::URL> url;
    // How the screen opens an address and performs a further command.
    OpenURLHandler openURLHandler;
    SelectionHandler selectionHandler;
};

} // namespace vu
