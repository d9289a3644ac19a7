// Downloads the web view starts from a navigation or a response.

#include "browser/tab/BrowserTabView.h"

namespace vu {

void BrowserTabView::navigationActionDidBecomeDownload(
    platform::WebView&, const platform::NavigationAction&, const std::shared_ptr<platform::Download>&)
{
}

void BrowserTabView::navigationResponseDidBecomeDownload(
    platform::WebView&, const platform::NavigationResponse&, const std::shared_ptr<platform::Download>&)
{
}

} // namespace vu
