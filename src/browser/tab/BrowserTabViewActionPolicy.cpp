// The decision on every navigation the web view asks about.

#include "browser/tab/BrowserTabView.h"

namespace vu {

void BrowserTabView::decidePolicyForNavigationAction(platform::WebView&, const platform::NavigationAction&,
    const platform::WebpagePreferences& preferences, platform::NavigationActionDecisionHandler decisionHandler)
{
    decisionHandler(platform::NavigationActionPolicy::Allow, preferences);
}

} // namespace vu
