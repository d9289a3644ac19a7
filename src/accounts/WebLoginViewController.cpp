/*
 * Shows a login page and offers the address of each navigation to a completion handler before it
 * goes ahead. When the handler returns true the navigation is cancelled; otherwise the base class
 * decides. The handler stays set, so it may be asked again after either answer.
 */
#include "accounts/WebLoginViewController.h"

#include "platform/web/NavigationAction.h"

namespace vu {

WebLoginViewController::WebLoginViewController(CompletionHandler handler, User* user, std::string loginAddress)
    : DocumentViewController(user, std::move(loginAddress), nullptr)
    , m_completionHandler(std::move(handler))
{
}

void WebLoginViewController::decidePolicyForNavigationAction(platform::WebView& webView,
    const platform::NavigationAction& action, const platform::WebpagePreferences& preferences,
    platform::NavigationActionDecisionHandler decide)
{
    const auto& url = action.request.url();
    if (!url.absoluteString().empty() && m_completionHandler && m_completionHandler(url)) {
        decide(platform::NavigationActionPolicy::Cancel, preferences);
        return;
    }
    DocumentViewController::decidePolicyForNavigationAction(webView, action, preferences, std::move(decide));
}

} // namespace vu
