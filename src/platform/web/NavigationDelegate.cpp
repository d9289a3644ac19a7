/*
 * Default answers for a navigation delegate that leaves these decisions out. Each one calls its
 * handler before returning, so the load need not wait for a later answer.
 */
#include "platform/web/NavigationDelegate.h"

namespace platform {

void NavigationDelegate::decidePolicyForNavigationAction(
    WebView&, const NavigationAction&, const WebpagePreferences& preferences, NavigationActionDecisionHandler decisionHandler)
{
    // The preferences go back unchanged, so the ones offered for this load stay in force.
    decisionHandler(NavigationActionPolicy::Allow, preferences);
}

void NavigationDelegate::decidePolicyForNavigationResponse(WebView&, const NavigationResponse&, NavigationResponseDecisionHandler decisionHandler)
{
    decisionHandler(NavigationResponsePolicy::Allow);
}

void NavigationDelegate::didReceiveAuthenticationChallenge(WebView&, const URLAuthenticationChallenge&, AuthChallengeCompletion completion)
{
    completion(AuthChallengeDisposition::PerformDefaultHandling, std::nullopt);
}

void NavigationDelegate::shouldAllowDeprecatedTLS(WebView&, const URLAuthenticationChallenge&, std::function<void(bool)> decisionHandler)
{
    // False refuses the connection; a delegate must override this to accept such a server.
    decisionHandler(false);
}

} // namespace platform
