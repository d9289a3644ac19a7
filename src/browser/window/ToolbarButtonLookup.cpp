/*
 * Applies an action to the matching buttons of two toolbars. Both public functions hand a callback
 * to one shared walk, which fixes the order and the matching; the callback's answer decides
 * whether the walk goes on.
 */
#include "browser/window/ToolbarButtonLookup.h"

#include "ui/controls/BrowserToolbar.h"
#include "ui/controls/ToolbarElement.h"

namespace vu {
namespace {

// Calls `treat` with every treated button in walk order until it answers false.
template<typename Treat>
void walkToolbarButtons(BrowserToolbar* top, BrowserToolbar* bottom, std::optional<ToolbarItemType> command, Treat treat)
{
    for (auto* toolbar : { top, bottom }) {
        if (!toolbar)
            continue;
        for (auto& element : toolbar->buttons()) {
            if (command && element->type() != *command)
                continue;
            // Returning leaves both loops, so a match in the top toolbar also keeps the bottom one
            // from being visited.
            if (!treat(*element))
                return;
        }
    }
}

} // namespace

void findToolbarButton(BrowserToolbar* top, BrowserToolbar* bottom, std::optional<ToolbarItemType> command,
    bool firstOnly, ToolbarElement*& button)
{
    walkToolbarButtons(top, bottom, command, [&](ToolbarElement& element) {
        // Each match overwrites the previous one; with firstOnly the walk stops after the first
        // write.
        button = &element;
        return !firstOnly;
    });
}

void setToolbarButtonsHidden(
    BrowserToolbar* top, BrowserToolbar* bottom, std::optional<ToolbarItemType> command, bool firstOnly, bool hidden)
{
    walkToolbarButtons(top, bottom, command, [&](ToolbarElement& element) {
        BrowserToolbar::setElementHidden(element, hidden);
        return !firstOnly;
    });
}

} // namespace vu
