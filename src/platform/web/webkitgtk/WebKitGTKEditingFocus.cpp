/*
 * Keeps a callback informed of whether the page's focus is in an editable text field. The
 * constructor registers a message handler and injects a script whose focusin and focusout
 * listeners post true or false to it. Each message comes back as a signal on the content manager
 * and goes from there to the stored callback. The script spells the handler's name out itself, so
 * a new name has to be set in both places.
 */
#include "platform/web/webkitgtk/WebKitGTKEditingFocus.h"

#include "platform/web/webkitgtk/WebKitGTKBackendWorld.h"

#include <webkit/webkit.h>

#include <string>

namespace platform {

namespace {

// A move of the focus from one field to another is no leaving: the field it goes to is known
// when the first one loses it.
constexpr const char* kFocusScript = R"JS((function () {
    var textInputs = ['', 'text', 'search', 'email', 'url', 'tel', 'password', 'number'];
    function isTextField(element) {
        if (!element)
            return false;
        if (element.isContentEditable || element.tagName === 'TEXTAREA')
            return !element.disabled && !element.readOnly;
        if (element.tagName !== 'INPUT')
            return false;
        return textInputs.indexOf((element.getAttribute('type') || '').toLowerCase()) >= 0
            && !element.disabled && !element.readOnly;
    }
    function report(isEditing) {
        window.webkit.messageHandlers.vuEditingFocus.postMessage(isEditing);
    }
    document.addEventListener('focusin', function (event) {
        if (isTextField(event.target))
            report(true);
    }, true);
    document.addEventListener('focusout', function (event) {
        if (isTextField(event.target) && !isTextField(event.relatedTarget))
            report(false);
    }, true);
})();)JS";

} // namespace

WebKitGTKEditingFocus::WebKitGTKEditingFocus(WebKitUserContentManager* manager, Report report)
    : m_manager(manager)
    , m_report(std::move(report))
{
    std::string world(kBackendWorldName);
    std::string name(kHandlerName);
    // The handler has to be in the same world as the script, or the script finds no vuEditingFocus
    // to post to.
    webkit_user_content_manager_register_script_message_handler(m_manager, name.c_str(), world.c_str());
    auto* script = webkit_user_script_new_for_world(kFocusScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), nullptr, nullptr);
    webkit_user_content_manager_add_script(m_manager, script);
    webkit_user_script_unref(script);
    // The signal's detail picks out this handler's messages; the manager emits the same signal for
    // its other handlers.
    auto signal = "script-message-received::" + name;
    g_signal_connect(m_manager, signal.c_str(), G_CALLBACK(messageReceived), this);
}

// The signal was connected with a bare pointer to this object, so a later message would reach
// freed memory. The manager must still be alive here.
WebKitGTKEditingFocus::~WebKitGTKEditingFocus() { g_signal_handlers_disconnect_by_data(m_manager, this); }

void WebKitGTKEditingFocus::messageReceived(WebKitUserContentManager*, JSCValue* body, void* data)
{
    if (!body || !jsc_value_is_boolean(body))
        return;
    static_cast<WebKitGTKEditingFocus*>(data)->m_report(jsc_value_to_boolean(body));
}

} // namespace platform
