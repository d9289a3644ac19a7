// The events of a page load and what the tab shows when a load fails.

#include "browser/tab/BrowserTabView.h"

#include "platform/web/NavigationError.h"

namespace vu {

void BrowserTabView::didStartProvisionalNavigation(platform::WebView&, platform::Navigation*)
{
}

void BrowserTabView::didCommitNavigation(platform::WebView&, platform::Navigation*)
{
}

void BrowserTabView::didFinishNavigation(platform::WebView&, platform::Navigation*)
{
    clearLoadingFlags();
    if (m_handlers.pageLoadFinished)
        m_handlers.pageLoadFinished();
}

void BrowserTabView::didFailProvisionalNavigation(platform::WebView&, platform::Navigation*, const platform::NavigationError&)
{
    clearLoadingFlags();
}

void BrowserTabView::didFailNavigation(platform::WebView&, platform::Navigation*, const platform::NavigationError&)
{
    clearLoadingFlags();
}

void BrowserTabView::webContentProcessDidTerminate(platform::WebView&)
{
    ++m_crashCount;
}

void BrowserTabView::clearLoadingFlags()
{
    m_isLoadingMainFrame = false;
    m_isLoadingHTML = false;
    m_wasRedirected = false;
}

void BrowserTabView::showErrorPage(const platform::NavigationError&, const std::optional<platform::URL>&)
{
}

} // namespace vu
