#pragma once

#include "foundation/text/CookieHeader.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/URL.h"
#include "platform/net/HTTPCookie.h"

#include <functional>
#include <vector>

namespace platform {
class WebView;
}

namespace vu {

class User;

// The cookies a download or a fetch of the window sends: those of the engine's cookie store of
// the active tab's data store, else of the user's website data store, and only those that a
// request to the address carries (domain, path, secure flag, not expired).

// Asks the store the tab's web view (else the user) browses with for all its cookies; an empty
// list at once when there is no store.
void collectPageCookies(platform::WebView*, User*, std::function<void(std::vector<platform::HTTPCookie>)>);

// The cookies of the list that a request to the URL carries, in list order.
std::vector<platform::HTTPCookie> cookiesForURL(
    const std::vector<platform::HTTPCookie>&, const platform::URL&, platform::Date now = platform::Date::now());

// The cookies as the foundation's own requests take them.
std::vector<RequestCookie> requestCookies(const std::vector<platform::HTTPCookie>&);

} // namespace vu
