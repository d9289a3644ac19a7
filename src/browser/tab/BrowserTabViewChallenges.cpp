// Authentication challenges of the web view's loads and servers that speak only an old TLS.

#include "browser/tab/BrowserTabView.h"

#include "browser/tab/BrowserTabController.h"
#include "models/loading/AuthenticationManager.h"
#include "users/Settings.h"
#include "users/User.h"

namespace vu {

// Hands the decision to the shared manager, with the user, the address and the private flag it may
// need; the presenting controller is null when the tab has no browser controller. The completion
// is moved along, so it must not be called here afterwards.
void BrowserTabView::didReceiveAuthenticationChallenge(
    platform::WebView&, const platform::URLAuthenticationChallenge& challenge, platform::AuthChallengeCompletion completion)
{
    auto controller = browserController();
    AuthenticationManager::Context context { user(), controller ? controller->presentingViewController() : nullptr,
        m_mainFrameURL, m_isPrivate };
    AuthenticationManager::shared().handleChallenge(std::move(context), challenge, std::move(completion));
}

// Answers at once; a tab without a user refuses.
void BrowserTabView::shouldAllowDeprecatedTLS(
    platform::WebView&, const platform::URLAuthenticationChallenge&, std::function<void(bool)> decisionHandler)
{
    auto* owner = user();
    decisionHandler(owner && owner->settings().boolForKey("allowOldTLSProtocol", false));
}

} // namespace vu
