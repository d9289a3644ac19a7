// The backend's module inside the engine's web process. The engine's own interface runs a
// script only in a page's main frame; this module keeps every frame of each page by its id and
// runs a script in one frame and content world when the web view asks, answering with the
// script's result.
//
// Message "vu-evaluate", parameters (tssbs): frame id (0: none), frame address ("": none),
// world name ("": the page's own world), whether to wait for a promise, script. The frame is
// the one with the id, else the first live frame whose address equals the given one, else the
// main frame. Answer (us): a WebProcessAnswer code and the result's JSON text or a message.
//
// Worlds the app names must be made here before the engine makes them for the web view's
// scripts, or the two stay apart: the names come with the initialisation data (as).

#include "platform/foundation/backend/GLibPointers.h"
#include "platform/web/webkitgtk/webprocess/WebProcessFrames.h"
#include "platform/web/webkitgtk/webprocess/WebProcessScripts.h"

#include <webkit/webkit-web-process-extension.h>

#include <map>
#include <string>
#include <string_view>

namespace {

using platform::WebProcessAnswer;
using namespace platform::webprocess;

struct ExtensionState {
    std::map<guint64, WebProcessFrames> pages;
    std::map<std::string, WebKitScriptWorld*> worlds;
};

ExtensionState& state()
{
    static ExtensionState* extensionState = new ExtensionState();
    return *extensionState;
}

// Answers the message; the answer holds it until then.
EvaluateReply replyTo(WebKitUserMessage* message)
{
    return [held = platform::GObjectPtr<WebKitUserMessage>::retain(message)](WebProcessAnswer code, const std::string& text) {
        auto* answer = webkit_user_message_new(
            platform::kWebProcessEvaluateMessage, g_variant_new("(us)", static_cast<guint32>(code), text.c_str()));
        webkit_user_message_send_reply(held.get(), answer);
    };
}

const char* frameAddress(GObject* frame) { return webkit_frame_get_uri(WEBKIT_FRAME(frame)); }

WebKitScriptWorld* worldNamed(const std::string& name)
{
    if (name.empty())
        return webkit_script_world_get_default();
    auto& worlds = state().worlds;
    auto found = worlds.find(name);
    if (found != worlds.end())
        return found->second;
    auto* world = webkit_script_world_new_with_name(name.c_str());
    worlds.emplace(name, world);
    return world;
}

void evaluate(WebKitWebPage* page, WebKitUserMessage* message)
{
    auto reply = replyTo(message);
    auto request = readEvaluateRequest(webkit_user_message_get_parameters(message));
    if (!request) {
        reply(WebProcessAnswer::BadRequest, "The request does not read");
        return;
    }
    WebKitFrame* frame = nullptr;
    auto& frames = state().pages[webkit_web_page_get_id(page)];
    if (request->frameID || !request->address.empty())
        frame = WEBKIT_FRAME(frames.find(request->frameID, request->address, frameAddress));
    else {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        frame = WEBKIT_FRAME(g_object_ref(webkit_web_page_get_main_frame(page)));
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    if (!frame) {
        reply(WebProcessAnswer::FrameGone, "The frame is gone");
        return;
    }
    auto* context = webkit_frame_get_js_context_for_script_world(frame, worldNamed(request->worldName));
    g_object_unref(frame);
    evaluateScript(context, request->script, request->awaitsPromise, std::move(reply));
    g_object_unref(context);
}

gboolean messageReceived(WebKitWebPage* page, WebKitUserMessage* message, gpointer)
{
    const char* name = webkit_user_message_get_name(message);
    if (!name || std::string_view(name) != platform::kWebProcessEvaluateMessage)
        return FALSE;
    evaluate(page, message);
    return TRUE;
}

void pageCreated(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer)
{
    g_signal_connect(page, "user-message-received", G_CALLBACK(messageReceived), nullptr);
    g_object_weak_ref(
        G_OBJECT(page), [](gpointer id, GObject*) { state().pages.erase(GPOINTER_TO_SIZE(id)); },
        GSIZE_TO_POINTER(static_cast<gsize>(webkit_web_page_get_id(page))));
}

// Every frame clears the page world's window object when its document comes, which is when the
// frame is first seen.
void windowObjectCleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer)
{
    state().pages[webkit_web_page_get_id(page)].remember(G_OBJECT(frame), webkit_frame_get_id(frame));
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize_with_user_data(
    WebKitWebProcessExtension* extension, const GVariant* data)
{
    auto* names = const_cast<GVariant*>(data);
    if (names && g_variant_is_of_type(names, G_VARIANT_TYPE("as"))) {
        GVariantIter iterator;
        g_variant_iter_init(&iterator, names);
        const char* name = nullptr;
        while (g_variant_iter_next(&iterator, "&s", &name))
            worldNamed(name);
    }
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(windowObjectCleared), nullptr);
    g_signal_connect(extension, "page-created", G_CALLBACK(pageCreated), nullptr);
}
