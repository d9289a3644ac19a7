/*
 * Keeps the app's idea of a page's scroll position and size in step with the page, and moves the
 * page when asked. A script in the backend's world posts both after scrolling, resizing or
 * loading; messageReceived turns each message into a call of the report function. scrollTo goes
 * the other way and waits for no answer: a move shows up later as an ordinary scroll report.
 */
#include "platform/web/webkitgtk/WebKitGTKScrollSync.h"

#include "platform/web/webkitgtk/WebKitGTKBackendWorld.h"

#include <fmt/core.h>
#include <webkit/webkit.h>

#include <cmath>
#include <string>

namespace platform {

namespace {

// Reports once per turn of the page's loop, however many events came.
constexpr const char* kSyncScript = R"JS((function () {
    var pending = false;
    function report() {
        pending = false;
        var root = document.scrollingElement || document.documentElement;
        if (!root)
            return;
        window.webkit.messageHandlers.vuScrollSync.postMessage({
            x: window.scrollX, y: window.scrollY,
            width: Math.max(root.scrollWidth, window.innerWidth), height: Math.max(root.scrollHeight, window.innerHeight)
        });
    }
    function soon() {
        if (!pending) {
            pending = true;
            setTimeout(report, 0);
        }
    }
    window.addEventListener('scroll', soon, { passive: true });
    window.addEventListener('resize', soon);
    window.addEventListener('load', soon);
    document.addEventListener('DOMContentLoaded', function () {
        soon();
        if (window.ResizeObserver)
            new ResizeObserver(soon).observe(document.documentElement);
    });
})();)JS";

// A property that is missing, not a number or not finite reads as 0. The property comes with its
// own reference, which is released here.
double number(JSCValue* object, const char* name)
{
    auto* value = jsc_value_object_get_property(object, name);
    double result = value && jsc_value_is_number(value) ? jsc_value_to_double(value) : 0;
    if (value)
        g_object_unref(value);
    return std::isfinite(result) ? result : 0;
}

} // namespace

WebKitGTKScrollSync::WebKitGTKScrollSync(WebKitUserContentManager* manager, Report report)
    : m_manager(manager)
    , m_report(std::move(report))
{
    std::string world(kBackendWorldName);
    std::string name(kHandlerName);
    // Handler and script must name the same world, or the script would not find the handler under
    // window.webkit.messageHandlers.
    webkit_user_content_manager_register_script_message_handler(m_manager, name.c_str(), world.c_str());
    auto* script = webkit_user_script_new_for_world(kSyncScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), nullptr, nullptr);
    webkit_user_content_manager_add_script(m_manager, script);
    // The manager holds its own reference to the script.
    webkit_user_script_unref(script);
    auto signal = "script-message-received::" + name;
    g_signal_connect(m_manager, signal.c_str(), G_CALLBACK(messageReceived), this);
}

// The connection carries a bare this, so it must end with the object; the manager has to be alive
// at this point.
WebKitGTKScrollSync::~WebKitGTKScrollSync() { g_signal_handlers_disconnect_by_data(m_manager, this); }

void WebKitGTKScrollSync::messageReceived(WebKitUserContentManager*, JSCValue* body, void* data)
{
    if (!body || !jsc_value_is_object(body))
        return;
    auto& self = *static_cast<WebKitGTKScrollSync*>(data);
    // The numbers pass on in the page's own units, with no zoom applied.
    self.m_report({ number(body, "x"), number(body, "y") }, { number(body, "width"), number(body, "height") });
}

void WebKitGTKScrollSync::scrollTo(WebKitWebView* view, Point offset, double zoomLevel)
{
    // Avoids dividing by zero or flipping the sign. The offset is in zoomed units and the script
    // wants the page's: 300 at a zoom of 1.5 scrolls to 200.
    if (zoomLevel <= 0)
        zoomLevel = 1;
    auto script = fmt::format("window.scrollTo({}, {})", offset.x / zoomLevel, offset.y / zoomLevel);
    std::string world(kBackendWorldName);
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), world.c_str(), nullptr,
        nullptr, nullptr, nullptr);
}

} // namespace platform
