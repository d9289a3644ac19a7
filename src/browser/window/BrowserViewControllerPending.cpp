// Operations of the pane whose concern is built in another file group. Each block is a
// placeholder that does nothing; whoever builds the concern deletes its block here and defines
// the operations in their own file.
#include "browser/window/BrowserViewController.h"

namespace vu {

// Command dispatcher and link opening
void BrowserViewController::performLinkAction(ToolbarItemType, std::optional<platform::URL>, std::optional<platform::URL>,
    std::optional<platform::URL>, std::optional<platform::Point>, std::optional<bool>, std::optional<std::string>) { }


} // namespace vu
