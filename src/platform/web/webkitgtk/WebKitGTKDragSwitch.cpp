#include "platform/web/webkitgtk/WebKitGTKDragSwitch.h"

#include "platform/web/webkitgtk/WebKitGTKBackendWorld.h"

#include <webkit/webkit.h>

#include <string>

namespace platform {

namespace {

// The listener reads the switch at every drag, so that the page shown can be switched too.
constexpr const char* kListener = R"JS(
addEventListener('dragstart', event => { if (globalThis.vuDragEnabled === false) event.preventDefault(); }, true);
)JS";

std::string switchScript(bool enabled)
{
    return std::string("globalThis.vuDragEnabled = ") + (enabled ? "true" : "false") + ";";
}

} // namespace

WebKitGTKDragSwitch::WebKitGTKDragSwitch(WebKitUserContentManager* manager)
    : m_manager(manager)
{
    std::string world(kBackendWorldName);
    auto* listener = webkit_user_script_new_for_world(kListener, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), nullptr, nullptr);
    webkit_user_content_manager_add_script(m_manager, listener);
    webkit_user_script_unref(listener);
    installScript(true);
}

WebKitGTKDragSwitch::~WebKitGTKDragSwitch()
{
    if (m_script)
        webkit_user_script_unref(m_script);
}

void WebKitGTKDragSwitch::installScript(bool enabled)
{
    if (m_script) {
        webkit_user_content_manager_remove_script(m_manager, m_script);
        webkit_user_script_unref(m_script);
    }
    std::string world(kBackendWorldName);
    m_script = webkit_user_script_new_for_world(switchScript(enabled).c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), nullptr, nullptr);
    webkit_user_content_manager_add_script(m_manager, m_script);
}

void WebKitGTKDragSwitch::setEnabled(WebKitWebView* view, bool enabled)
{
    if (enabled == m_isEnabled)
        return;
    m_isEnabled = enabled;
    installScript(enabled);
    // A view that has shown no page yet gets the switch with its first one: running a script
    // now would start its page process and the script's world ahead of that page.
    if (!webkit_web_view_get_uri(view))
        return;
    // The page shown now; its frames take the switch with their next load.
    auto script = switchScript(enabled);
    std::string world(kBackendWorldName);
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), -1, world.c_str(), nullptr, nullptr, nullptr, nullptr);
}

} // namespace platform
