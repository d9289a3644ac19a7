// The user's settings applied to the configuration and the web view, and the page tools that
// act on the shown page: text size, source view, reader, modules, dark mode, data detectors and
// find in page.

#include "browser/tab/BrowserTabView.h"

namespace vu {

void BrowserTabView::applyConfigurationSettings(platform::WebViewConfiguration&, const std::optional<platform::URL>&)
{
}

void BrowserTabView::applyWebViewSettings(platform::WebView&, const std::optional<platform::URL>&)
{
}

void BrowserTabView::applyDragSupport()
{
}

void BrowserTabView::memoryNotification(const platform::Notification&)
{
}

} // namespace vu
