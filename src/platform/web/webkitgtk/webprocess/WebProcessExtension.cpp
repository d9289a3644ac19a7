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

#include "platform/web/webkitgtk/webprocess/WebProcessProtocol.h"

#include <webkit/webkit-web-process-extension.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using platform::WebProcessAnswer;

struct FrameRef {
    guint64 id;
    GWeakRef frame;
};

struct PageFrames {
    std::vector<std::unique_ptr<FrameRef>> frames;

    ~PageFrames()
    {
        for (auto& frame : frames)
            g_weak_ref_clear(&frame->frame);
    }

    void forgetGone()
    {
        std::erase_if(frames, [](const std::unique_ptr<FrameRef>& entry) {
            auto* frame = g_weak_ref_get(&entry->frame);
            if (frame) {
                g_object_unref(frame);
                return false;
            }
            g_weak_ref_clear(&entry->frame);
            return true;
        });
    }

    void remember(WebKitFrame* frame)
    {
        auto id = webkit_frame_get_id(frame);
        forgetGone();
        if (std::ranges::any_of(frames, [id](const auto& entry) { return entry->id == id; }))
            return;
        auto entry = std::make_unique<FrameRef>();
        entry->id = id;
        g_weak_ref_init(&entry->frame, frame);
        frames.push_back(std::move(entry));
    }

    // A new reference, or none.
    WebKitFrame* find(guint64 id, const std::string& address)
    {
        forgetGone();
        for (auto& entry : frames) {
            if (id && entry->id != id)
                continue;
            auto* frame = static_cast<WebKitFrame*>(g_weak_ref_get(&entry->frame));
            if (!frame)
                continue;
            if (id)
                return frame;
            const char* uri = webkit_frame_get_uri(frame);
            if (uri && address == uri)
                return frame;
            g_object_unref(frame);
        }
        return nullptr;
    }
};

struct ExtensionState {
    std::map<guint64, PageFrames> pages;
    std::map<std::string, WebKitScriptWorld*> worlds;
};

ExtensionState& state()
{
    static ExtensionState* extensionState = new ExtensionState();
    return *extensionState;
}

void reply(WebKitUserMessage* message, WebProcessAnswer code, const std::string& text)
{
    auto* answer = webkit_user_message_new(
        platform::kWebProcessEvaluateMessage, g_variant_new("(us)", static_cast<guint32>(code), text.c_str()));
    webkit_user_message_send_reply(message, answer);
}

void replyWithValue(WebKitUserMessage* message, JSCValue* value)
{
    if (jsc_value_is_undefined(value) || jsc_value_is_null(value)) {
        reply(message, WebProcessAnswer::Value, "null");
        return;
    }
    if (jsc_value_is_function(value)) {
        reply(message, WebProcessAnswer::UnsupportedResult, "A function is not a result");
        return;
    }
    char* json = jsc_value_to_json(value, 0);
    if (!json) {
        reply(message, WebProcessAnswer::UnsupportedResult, "The result has no JSON form");
        return;
    }
    reply(message, WebProcessAnswer::Value, json);
    g_free(json);
}

// Takes the context's exception, if any, as a message.
bool takeException(JSCContext* context, std::string& message)
{
    auto* exception = jsc_context_get_exception(context);
    if (!exception)
        return false;
    char* report = jsc_exception_to_string(exception);
    message = report ? report : "A JavaScript exception occurred";
    g_free(report);
    jsc_context_clear_exception(context);
    return true;
}

// Answers once the promise settles; the message is held until then.
void replyWhenSettled(JSCContext* context, JSCValue* promise, WebKitUserMessage* message)
{
    struct Pending {
        WebKitUserMessage* message;
        bool answered { false };
    };
    auto pending = std::make_shared<Pending>(Pending { WEBKIT_USER_MESSAGE(g_object_ref(message)) });
    auto settle = [](std::shared_ptr<Pending> held, bool fulfilled) {
        return [held, fulfilled](JSCValue* result) {
            if (std::exchange(held->answered, true))
                return;
            if (fulfilled) {
                replyWithValue(held->message, result);
            } else {
                char* text = jsc_value_to_string(result);
                reply(held->message, WebProcessAnswer::Exception, text ? text : "The promise was rejected");
                g_free(text);
            }
            g_object_unref(held->message);
        };
    };
    auto makeFunction = [context](auto callback) {
        using Callback = decltype(callback);
        auto* heap = new Callback(std::move(callback));
        return jsc_value_new_function(context, nullptr,
            G_CALLBACK(+[](JSCValue* result, gpointer data) { (*static_cast<Callback*>(data))(result); }), heap,
            [](gpointer data) { delete static_cast<Callback*>(data); }, G_TYPE_NONE, 1, JSC_TYPE_VALUE);
    };
    auto* onFulfilled = makeFunction(settle(pending, true));
    auto* onRejected = makeFunction(settle(pending, false));
    auto* ignored = jsc_value_object_invoke_method(
        promise, "then", JSC_TYPE_VALUE, onFulfilled, JSC_TYPE_VALUE, onRejected, G_TYPE_NONE);
    if (ignored)
        g_object_unref(ignored);
    g_object_unref(onFulfilled);
    g_object_unref(onRejected);
    std::string failure;
    if (takeException(context, failure) && !std::exchange(pending->answered, true)) {
        reply(pending->message, WebProcessAnswer::Exception, failure);
        g_object_unref(pending->message);
    }
}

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
    auto* parameters = webkit_user_message_get_parameters(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(tssbs)"))) {
        reply(message, WebProcessAnswer::BadRequest, "The request does not read");
        return;
    }
    guint64 frameID = 0;
    const char* address = nullptr;
    const char* worldName = nullptr;
    gboolean awaitsPromise = FALSE;
    const char* script = nullptr;
    g_variant_get(parameters, "(t&s&sb&s)", &frameID, &address, &worldName, &awaitsPromise, &script);

    WebKitFrame* frame = nullptr;
    auto& frames = state().pages[webkit_web_page_get_id(page)];
    if (frameID || *address)
        frame = frames.find(frameID, address);
    else {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        frame = WEBKIT_FRAME(g_object_ref(webkit_web_page_get_main_frame(page)));
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    if (!frame) {
        reply(message, WebProcessAnswer::FrameGone, "The frame is gone");
        return;
    }
    auto* context = webkit_frame_get_js_context_for_script_world(frame, worldNamed(worldName));
    g_object_unref(frame);
    auto* value = jsc_context_evaluate(context, script, -1);
    std::string failure;
    if (takeException(context, failure))
        reply(message, WebProcessAnswer::Exception, failure);
    else if (awaitsPromise && jsc_value_is_object(value) && jsc_value_object_has_property(value, "then"))
        replyWhenSettled(context, value, message);
    else
        replyWithValue(message, value);
    if (value)
        g_object_unref(value);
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
    state().pages[webkit_web_page_get_id(page)].remember(frame);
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
