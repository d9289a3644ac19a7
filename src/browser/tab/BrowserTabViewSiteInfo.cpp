// What the page information sheet learns about the site of the page.

#include "browser/tab/BrowserTabView.h"

namespace vu {

void BrowserTabView::collectPageInfo(std::function<void(platform::Dictionary)>)
{
}

} // namespace vu
