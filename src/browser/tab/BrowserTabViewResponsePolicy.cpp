// The decision on every response the web view receives: keep the page's headers, hand App Store
// links on, show feeds in the feed page, and let the download rules take the rest.

#include "browser/tab/BrowserTabView.h"

#include "foundation/url/AppSchemes.h"
#include "browser/tab/FeedResource.h"
#include "ui/shell/TabServices.h"
#include "platform/net/HTTPURLResponse.h"
#include "users/Settings.h"
#include "users/User.h"

namespace vu {

void BrowserTabView::decidePolicyForNavigationResponse(
    platform::WebView&, const platform::NavigationResponse& navigationResponse, platform::NavigationResponseDecisionHandler decisionHandler)
{
    using Policy = platform::NavigationResponsePolicy;
    const auto* response = navigationResponse.response.get();
    std::optional<platform::URL> url = response ? std::optional(response->url()) : std::nullopt;
    if (navigationResponse.isForMainFrame) {
        const auto* http = response ? response->httpResponse() : nullptr;
        m_pageHTTPHeaders = http ? std::optional(http->allHeaderFields()) : std::nullopt;
    }
    if (navigationResponse.isForMainFrame && url && m_ownPageURL == url) {
        m_ownPageURL.reset();
        return decisionHandler(Policy::Allow);
    }
    auto* owner = user();
    if (url && owner && isAppStoreURL(*url)) {
        switch (owner->settings().pageCanOpenAppStoreLinks()) {
        case 1:
            openInOtherApp(*url, "CouldNotLaunchApp");
            break;
        case 2:
            showAppStoreProduct(*url);
            break;
        default:
            break;
        }
        return decisionHandler(Policy::Cancel);
    }
    auto mimeType = response ? response->mimeType() : std::nullopt;
    if (url && isFeedResource(*url, mimeType, navigationResponse.canShowMIMEType)) {
        decisionHandler(Policy::Cancel);
        // After the engine has dropped the response: a load started inside its decision is
        // dropped with it.
        scheduleAfterDelay(0, [feedURL = *url](BrowserTabView& tab) { tab.showFeedPage(feedURL, std::nullopt); });
        return;
    }
    if (!owner)
        return decisionHandler(Policy::Allow);
    bool downloads = TabServices::current().shouldDownloadResponse(*owner, url, navigationResponse.canShowMIMEType, response, false);
    decisionHandler(downloads ? Policy::Download : Policy::Allow);
}

} // namespace vu
