#include "browser/window/ToolbarButtonLookup.h"

#include "ui/controls/BrowserToolbar.h"
#include "ui/controls/ToolbarElement.h"

namespace vu {

std::vector<ToolbarElement*> toolbarButtons(
    BrowserToolbar* top, BrowserToolbar* bottom, std::optional<ToolbarItemType> command)
{
    std::vector<ToolbarElement*> found;
    for (auto* toolbar : { top, bottom }) {
        if (!toolbar)
            continue;
        for (auto& element : toolbar->buttons()) {
            if (!command || element->type() == *command)
                found.push_back(element.get());
        }
    }
    return found;
}

void findToolbarButton(BrowserToolbar* top, BrowserToolbar* bottom, std::optional<ToolbarItemType> command,
    bool firstOnly, ToolbarElement*& button)
{
    auto treated = toolbarButtons(top, bottom, command);
    if (!treated.empty())
        button = firstOnly ? treated.front() : treated.back();
}

void setToolbarButtonsHidden(
    BrowserToolbar* top, BrowserToolbar* bottom, std::optional<ToolbarItemType> command, bool firstOnly, bool hidden)
{
    for (auto* element : toolbarButtons(top, bottom, command)) {
        BrowserToolbar::setElementHidden(*element, hidden);
        if (firstOnly)
            return;
    }
}

} // namespace vu
