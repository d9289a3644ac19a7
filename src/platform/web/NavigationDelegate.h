#pragma once

#include "platform/net/URLAuthenticationChallenge.h"
#include "platform/web/NavigationAction.h"
#include "platform/web/NavigationError.h"
#include "platform/web/NavigationResponse.h"
#include "platform/web/WebpagePreferences.h"

#include <functional>
#include <memory>

namespace platform {

class Download;
class Navigation;
class WebView;

// Call once, at once or later.
using NavigationActionDecisionHandler = std::function<void(NavigationActionPolicy, WebpagePreferences)>;
using NavigationResponseDecisionHandler = std::function<void(NavigationResponsePolicy)>;

// What a web view asks and tells about its loads, in the engine's order: the action policy;
// then start, any server redirects (each put to the action policy again first), the response
// policy, commit, and finish; or a failure before the commit (provisional) or after it.
// Every method has the default the engine applies when a delegate leaves it out. The
// navigation is nullptr for loads the app did not start itself.
class NavigationDelegate {
public:
    virtual ~NavigationDelegate() = default;

    // Default: allow with the preferences given.
    virtual void decidePolicyForNavigationAction(WebView&, const NavigationAction&, const WebpagePreferences&, NavigationActionDecisionHandler);
    // Default: allow.
    virtual void decidePolicyForNavigationResponse(WebView&, const NavigationResponse&, NavigationResponseDecisionHandler);

    virtual void didStartProvisionalNavigation(WebView&, Navigation*) { }
    virtual void didReceiveServerRedirectForProvisionalNavigation(WebView&, Navigation*) { }
    virtual void didCommitNavigation(WebView&, Navigation*) { }
    virtual void didFinishNavigation(WebView&, Navigation*) { }
    virtual void didFailProvisionalNavigation(WebView&, Navigation*, const NavigationError&) { }
    virtual void didFailNavigation(WebView&, Navigation*, const NavigationError&) { }

    // Passwords, client certificates and server trust. Default: default handling.
    virtual void didReceiveAuthenticationChallenge(WebView&, const URLAuthenticationChallenge&, AuthChallengeCompletion);
    // A server that speaks only an outdated TLS version. Default: refuse.
    virtual void shouldAllowDeprecatedTLS(WebView&, const URLAuthenticationChallenge&, std::function<void(bool)>);

    virtual void webContentProcessDidTerminate(WebView&) { }
    // The engine ended the page's process because it passed the memory limit of web processes.
    // Default: as any other end of the process.
    virtual void webContentProcessDidExceedMemoryLimit(WebView& webView) { webContentProcessDidTerminate(webView); }

    // A decision of "download" turned the navigation into a download; set its delegate here.
    virtual void navigationActionDidBecomeDownload(WebView&, const NavigationAction&, const std::shared_ptr<Download>&) { }
    virtual void navigationResponseDidBecomeDownload(WebView&, const NavigationResponse&, const std::shared_ptr<Download>&) { }
};

} // namespace platform
