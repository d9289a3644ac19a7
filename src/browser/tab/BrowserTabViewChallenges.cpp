// Authentication challenges of the web view's loads and servers that speak only an old TLS.

#include "browser/tab/BrowserTabView.h"

namespace vu {

void BrowserTabView::didReceiveAuthenticationChallenge(
    platform::WebView& webView, const platform::URLAuthenticationChallenge& challenge, platform::AuthChallengeCompletion completion)
{
    platform::NavigationDelegate::didReceiveAuthenticationChallenge(webView, challenge, std::move(completion));
}

void BrowserTabView::shouldAllowDeprecatedTLS(
    platform::WebView& webView, const platform::URLAuthenticationChallenge& challenge, std::function<void(bool)> decisionHandler)
{
    platform::NavigationDelegate::shouldAllowDeprecatedTLS(webView, challenge, std::move(decisionHandler));
}

} // namespace vu
