// What a tab's touches, menus and pulls ask of its pane.
#include "browser/window/BrowserViewController.h"

#include "screens/commands/toolbar/ScrollbarControl.h"

namespace vu {

bool BrowserViewController::isAddressEntryShown() const { return addressTextField() != nullptr; }

void BrowserViewController::newTab(bool inBackground)
{
    NewTabOptions options;
    options.background = inBackground;
    newTab(std::nullopt, options);
}

platform::View* BrowserViewController::scrollbarControl() const { return m_scrollbar.get(); }

} // namespace vu
