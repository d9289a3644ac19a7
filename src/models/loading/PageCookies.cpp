#include "models/loading/PageCookies.h"

#include "models/loading/LoadingStores.h"
#include "models/loading/WebStorage.h"
#include "platform/web/WebView.h"
#include "platform/web/WebViewConfiguration.h"
#include "platform/web/WebsiteDataStore.h"

namespace vu {

void collectPageCookies(
    platform::WebView* webView, User* user, std::function<void(std::vector<platform::HTTPCookie>)> completion)
{
    std::shared_ptr<platform::WebsiteDataStore> store;
    if (webView)
        store = webView->configuration().websiteDataStore();
    else if (user && LoadingStores::shared().hasWebStorage(*user))
        store = LoadingStores::shared().webStorage(*user).dataStore();
    if (!store) {
        completion({});
        return;
    }
    store->httpCookieStore().getAllCookies(std::move(completion));
}

std::vector<platform::HTTPCookie> cookiesForURL(
    const std::vector<platform::HTTPCookie>& cookies, const platform::URL& url, platform::Date now)
{
    std::vector<platform::HTTPCookie> carried;
    for (auto& cookie : cookies) {
        if (cookie.matchesURL(url) && !cookie.isExpired(now))
            carried.push_back(cookie);
    }
    return carried;
}

std::vector<RequestCookie> requestCookies(const std::vector<platform::HTTPCookie>& cookies)
{
    std::vector<RequestCookie> result;
    result.reserve(cookies.size());
    for (auto& cookie : cookies)
        result.push_back({ cookie.name(), cookie.value(), cookie.domain(), cookie.path(), cookie.isSecure(), cookie.expiresDate() });
    return result;
}

} // namespace vu
