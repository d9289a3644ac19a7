// The decision on every response the web view receives.

#include "browser/tab/BrowserTabView.h"

namespace vu {

void BrowserTabView::decidePolicyForNavigationResponse(
    platform::WebView&, const platform::NavigationResponse&, platform::NavigationResponseDecisionHandler decisionHandler)
{
    decisionHandler(platform::NavigationResponsePolicy::Allow);
}

} // namespace vu
