#pragma once

#include "commands/ToolbarItemType.h"
#include "platform/foundation/URL.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vu {

class CommandAvailability;
class CommandLists;

// What a long press touched on a page.
struct PageElement {
    struct DataDetectorResult {
        std::string type; // "address", ...
        std::string value;
    };

    std::optional<platform::URL> linkURL;
    std::optional<platform::URL> imageURL;
    std::optional<platform::URL> videoURL;
    bool isMailLink { false };
    std::optional<DataDetectorResult> dataDetector;
    // A button the page can be told to click automatically.
    bool hasButton { false };
};

// The menu of a long-pressed element: `rootMenu` holds the top level, and each submenu shown
// as a submenu has its own entry. No entry, or an empty top level, shows no menu.
using ContextualMenuSections = std::map<ToolbarItemType, CommandList>;

// Whether an installed app takes addresses like the one given ("vlc://", "ghttp://").
using CanOpenURL = std::function<bool(std::string_view)>;

// Builds the contextual menu of a page element from the user's configured contextual menu,
// keeping the entries that make sense for the element and that the user and the tab can use.
class ContextualMenu {
public:
    // `tab` answers which commands the long-pressed tab can run now.
    ContextualMenu(const CommandLists&, const CommandAvailability& tab, CanOpenURL);

    ContextualMenuSections contextualMenuSections(const PageElement&) const;
    // The entries of one submenu for the element; submenus never nest.
    CommandList contextualSubmenuItems(ToolbarItemType menu, const PageElement&) const;

private:
    const CommandLists& m_lists;
    const CommandAvailability& m_tab;
    CanOpenURL m_canOpenURL;
};

// What one shown entry contributes: itself, except `openInApp`, which becomes the apps that can
// take the target address.
CommandList expandMenuItem(
    ToolbarItemType, const std::optional<platform::URL>& targetURL, bool isVideo, const CanOpenURL&);

} // namespace vu
