// The page tools that run after every load. Access keys, auto-click, text markers and hidden
// elements come with the tab's page tools; until then a load leaves the page as it is.

#include "browser/tab/BrowserTabView.h"

namespace vu {

void BrowserTabView::loadAccessKeys() { }

void BrowserTabView::runAutoClick() { }

void BrowserTabView::restoreTextMarkers() { }

void BrowserTabView::applyHiddenElements() { }

} // namespace vu
