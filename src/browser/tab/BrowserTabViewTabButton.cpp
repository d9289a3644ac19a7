// The tab's button in the tab strip, kept in step with the page.

#include "browser/tab/BrowserTabView.h"

namespace vu {

void BrowserTabView::updateTabButton() { }

void BrowserTabView::refreshTabButtonState() { }

} // namespace vu
