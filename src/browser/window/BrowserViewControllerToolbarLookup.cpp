// The walks over the pane's toolbar buttons.
#include "browser/window/BrowserViewController.h"

#include "browser/window/ToolbarButtonLookup.h"

namespace vu {

void BrowserViewController::findToolbarButton(
    std::optional<ToolbarItemType> command, bool firstOnly, ToolbarElement*& button) const
{
    vu::findToolbarButton(m_topToolbar.get(), m_bottomToolbar.get(), command, firstOnly, button);
}

void BrowserViewController::setToolbarButtonsHidden(std::optional<ToolbarItemType> command, bool firstOnly, bool hidden)
{
    vu::setToolbarButtonsHidden(m_topToolbar.get(), m_bottomToolbar.get(), command, firstOnly, hidden);
    // A bar over the page whose commands all hid leaves the page its room; shown, it takes it back.
    updatePageInsets();
}

} // namespace vu
