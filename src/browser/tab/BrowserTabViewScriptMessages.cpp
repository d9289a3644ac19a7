// The messages the page scripts post to the app.

#include "browser/tab/BrowserTabView.h"

namespace vu {

void BrowserTabView::didReceiveScriptMessage(platform::UserContentController&, const platform::ScriptMessage&)
{
}

void BrowserTabView::sendScriptRequestResult(std::string_view callbackID, const std::optional<platform::Data>& body, int status)
{
    evaluateJavaScript(scriptRequestResultCall(callbackID, body, status), std::nullopt, platform::ContentWorld::defaultClient());
}

} // namespace vu
