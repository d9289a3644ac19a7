#pragma once

#include "foundation/text/CookieHeader.h"
#include "platform/foundation/URL.h"
#include "platform/web/ContentWorld.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class URLSession;
}

namespace vu {

class ScriptRequestTab;

// An HTTP request that a script of a tab asks the app to perform ("get" and "post").
struct ScriptRequest {
    std::optional<platform::URL> url;
    std::string method { "GET" };
    // Sent as UTF-8; percent-decoded first when a "Content-Type" line of the header text says JSON.
    std::optional<std::string> body;
    // "Name=Value" lines separated by "\n".
    std::optional<std::string> headerText;
    std::optional<platform::URL> referer;
    std::vector<RequestCookie> cookies;
    // The function of the asking script that receives status and body; nothing drops the answer.
    std::optional<std::string> callbackID;
    // Where the asking script runs. Only the app's own worlds (its client world and the worlds
    // of installed modules) are served; the page's own scripts never are.
    platform::ContentWorld world { platform::ContentWorld::page() };
    // The address of the page the script runs on: cookies go only to that page's site.
    std::optional<platform::URL> pageURL;
};

// Performs the request on the session (local cache bypassed, 30 s timeout) and hands body and
// status (404 without an HTTP answer) to the tab's sendScriptRequestResult on the main loop,
// when there is a callback identifier and the tab still exists. A request without a URL is
// answered at once with no body and 404. A request from the page's own world is neither
// performed nor answered. Cookies, the given ones and those of the session's store, go only
// to a URL of the page's own site.
void performScriptGetRequest(ScriptRequest, platform::URLSession&, std::weak_ptr<ScriptRequestTab>);
void performScriptPostRequest(ScriptRequest, platform::URLSession&, std::weak_ptr<ScriptRequestTab>);

} // namespace vu
