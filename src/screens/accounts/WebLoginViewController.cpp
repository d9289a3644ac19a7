/*
 * Puts the sign-in handler in front of the document viewer's own navigation policy. The handler
 * sees each address first; if it claims one, the navigation is cancelled, otherwise the base
 * decides.
 */
#include "screens/accounts/WebLoginViewController.h"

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
    if (m_completionHandler && m_completionHandler(action.request.url())) {
        // The decision is given once per navigation, so this path returns before the base could
        // decide again.
        decide(platform::NavigationActionPolicy::Cancel, preferences);
        return;
    }
    DocumentViewController::decidePolicyForNavigationAction(webView, action, preferences, std::move(decide));
}

} // namespace vu
