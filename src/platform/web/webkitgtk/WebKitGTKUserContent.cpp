/*
 * Keeps the engine's user content manager in step with a web view's user content controller: the
 * scripts it injects and the script messages it passes on. Construction copies the controller's
 * present state over, then observers repeat the matching sync on each change. Message handlers are
 * synced in two layers: registrations, which make a name callable from a script world, and
 * bindings, which connect the manager's signals to the callbacks here. A message runs from the
 * signal through its binding to the controller, and for handlers that reply, the answer goes back
 * through the engine's reply object.
 */
#include "platform/web/webkitgtk/WebKitGTKUserContent.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/web/CallOnce.h"
#include "platform/web/ScriptMessage.h"
#include "platform/web/UserContentController.h"
#include "platform/web/UserScript.h"
#include "platform/web/WebView.h"
#include "platform/web/webkitgtk/WebKitGTKConversions.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <utility>

namespace platform {

namespace {

    using Binding = WebKitGTKUserContent::Binding;

    ScriptMessage scriptMessage(const Binding& binding, JSCValue* body)
    {
        // A body that does not convert is still delivered, as an empty Value. The frame stays
        // unset while the view has no URL.
        auto value = valueFromJavaScript(body);
        std::optional<FrameInfo> frame;
        if (auto url = binding.webView->url())
            frame = FrameInfo::mainFrame(*url);
        return ScriptMessage { binding.name, value.value_or(Value()), binding.world, frame, binding.webView };
    }

    // The controller may drop the binding while it delivers (a handler that removes itself),
    // so nothing reads the binding after the delivery starts.
    void messageReceived(WebKitUserContentManager*, JSCValue* body, gpointer data)
    {
        auto& binding = *static_cast<Binding*>(data);
        auto* controller = binding.controller;
        controller->deliverScriptMessage(scriptMessage(binding, body));
    }

    gboolean messageWithReplyReceived(
        WebKitUserContentManager*, JSCValue* body, WebKitScriptMessageReply* reply, gpointer data)
    {
        auto& binding = *static_cast<Binding*>(data);
        auto* controller = binding.controller;
        // The answer may come after this signal has returned, so the reply and the script context
        // are both kept alive until then. The reference taken here is given back at the end of the
        // answer.
        webkit_script_message_reply_ref(reply);
        auto context = GObjectPtr<JSCContext>::retain(jsc_value_get_context(body));
        auto answer = once<Expected<Value>>([reply, context](Expected<Value> result) {
            if (result) {
                auto json = jsonText(*result);
                auto value = GObjectPtr<JSCValue>::adopt(jsc_value_new_from_json(context.get(), json.c_str()));
                webkit_script_message_reply_return_value(reply, value.get());
            } else
                webkit_script_message_reply_return_error_message(reply, result.error().message.c_str());
            webkit_script_message_reply_unref(reply);
        });
        // When no handler takes the message the reply is still completed, with an error, which
        // rejects the page's promise.
        if (!controller->deliverScriptMessage(scriptMessage(binding, body), answer))
            answer(std::unexpected(Error { "", 0, "No handler for this message" }));
        return TRUE;
    }

    // The caller owns the returned reference. The two null lists at the end of each call set no
    // URL filter, and a content world without a name gets the engine's default world.
    WebKitUserScript* engineScript(const UserScript& script)
    {
        auto frames = script.isForMainFrameOnly() ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                                                  : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES;
        auto time = script.injectionTime() == UserScriptInjectionTime::AtDocumentStart
            ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
            : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END;
        auto world = worldName(script.contentWorld());
        return world
            ? webkit_user_script_new_for_world(script.source().c_str(), frames, time, world->c_str(), nullptr, nullptr)
            : webkit_user_script_new(script.source().c_str(), frames, time, nullptr, nullptr);
    }

} // namespace

void WebKitGTKUserContent::ScriptDeleter::operator()(WebKitUserScript* script) const
{
    webkit_user_script_unref(script);
}

WebKitGTKUserContent::WebKitGTKUserContent(WebView& webView, GObjectPtr<WebKitUserContentManager> manager)
    : m_webView(webView)
    , m_controller(webView.configuration().userContentController())
    , m_manager(std::move(manager))
{
    // Both sync methods use the controller unchecked. Without one, neither is called here and no
    // observer is added that could call them later.
    if (!m_controller)
        return;
    syncUserScripts();
    syncScriptMessageHandlers();
    m_observers.push_back(
        m_controller->addObserver(UserContentChange::UserScripts, [this](auto&, auto) { syncUserScripts(); }));
    m_observers.push_back(m_controller->addObserver(
        UserContentChange::ScriptMessageHandlers, [this](auto&, auto) { syncScriptMessageHandlers(); }));
}

WebKitGTKUserContent::~WebKitGTKUserContent()
{
    // The observers capture this object, so they go first. The manager is reference counted and
    // may outlive this object, so its signals must also let go of the bindings they point to.
    m_observers.clear();
    for (const auto& binding : m_bindings)
        g_signal_handlers_disconnect_by_data(m_manager.get(), binding.get());
}

// The engine cannot change a script it has: all of ours go and the current ones come back, in
// the controller's order. They run from the next load on.
void WebKitGTKUserContent::syncUserScripts()
{
    // Scripts are removed one by one through the kept pointers, which leaves alone any script the
    // manager got from elsewhere. The pointers can be cleared only afterwards.
    for (const auto& script : m_scripts)
        webkit_user_content_manager_remove_script(m_manager.get(), script.get());
    m_scripts.clear();
    for (const auto& script : m_controller->userScripts()) {
        auto& added = m_scripts.emplace_back(engineScript(script));
        webkit_user_content_manager_add_script(m_manager.get(), added.get());
    }
}

void WebKitGTKUserContent::syncScriptMessageHandlers()
{
    std::vector<Registration> wanted;
    for (const auto& handler : m_controller->scriptMessageHandlers())
        wanted.push_back({ handler.name, handler.world, handler.repliesToMessages });

    // Stale registrations go before new ones are made. Unregistering knows only name and world, so
    // if "log" changes from plain to replying in the same world, doing it last would remove the
    // new handler too.
    for (const auto& registration : m_registrations) {
        if (std::ranges::find(wanted, registration) == wanted.end())
            unregister(registration);
    }
    std::vector<Registration> registered;
    for (auto& registration : wanted) {
        // A registration already in place is carried over, not made again: the engine refuses a
        // name that is taken in that world, and the refusal would drop it from the list.
        if (std::ranges::find(m_registrations, registration) != m_registrations.end()) {
            registered.push_back(std::move(registration));
            continue;
        }
        auto world = worldName(registration.world);
        const char* worldText = world ? world->c_str() : nullptr;
        bool added = registration.repliesToMessages
            ? webkit_user_content_manager_register_script_message_handler_with_reply(
                m_manager.get(), registration.name.c_str(), worldText)
            : webkit_user_content_manager_register_script_message_handler(
                m_manager.get(), registration.name.c_str(), worldText);
        // A refused registration is not recorded, so it gets no binding on its account and the
        // next sync tries it again.
        if (added)
            registered.push_back(std::move(registration));
    }
    m_registrations = std::move(registered);
    syncBindings();
}

void WebKitGTKUserContent::unregister(const Registration& registration)
{
    auto world = worldName(registration.world);
    webkit_user_content_manager_unregister_script_message_handler(
        m_manager.get(), registration.name.c_str(), world ? world->c_str() : nullptr);
}

// One binding per name and kind of signal, in the world of the first handler of that name.
void WebKitGTKUserContent::syncBindings()
{
    std::vector<Binding> wanted;
    for (const auto& registration : m_registrations) {
        // The signal's detail is the name without the world, so a second binding for the same name
        // and kind would deliver each message twice. For example, "log" in worlds A and B, both
        // plain, gives one binding with world A; a replying "log" adds a second.
        bool named = std::ranges::any_of(wanted, [&](const Binding& binding) {
            return binding.name == registration.name && binding.repliesToMessages == registration.repliesToMessages;
        });
        if (!named)
            wanted.push_back({ &m_webView, m_controller.get(), registration.name, registration.world,
                registration.repliesToMessages });
    }
    auto same = [](const Binding& one, const Binding& other) {
        return one.name == other.name && one.world == other.world && one.repliesToMessages == other.repliesToMessages;
    };
    std::erase_if(m_bindings, [&](const std::unique_ptr<Binding>& binding) {
        if (std::ranges::any_of(wanted, [&](const Binding& candidate) { return same(candidate, *binding); }))
            return false;
        // The signal handler holds a raw pointer to the binding, so it is disconnected before the
        // erase frees the binding.
        g_signal_handlers_disconnect_by_data(m_manager.get(), binding.get());
        return true;
    });
    for (auto& binding : wanted) {
        if (std::ranges::any_of(m_bindings, [&](const auto& existing) { return same(*existing, binding); }))
            continue;
        // Each binding has its own allocation, so the address given to the signal stays valid when
        // the vector grows.
        auto& added = m_bindings.emplace_back(std::make_unique<Binding>(std::move(binding)));
        auto signal = std::string(added->repliesToMessages ? "script-message-with-reply-received::"
                                                           : "script-message-received::")
            + added->name;
        auto callback = added->repliesToMessages ? G_CALLBACK(messageWithReplyReceived) : G_CALLBACK(messageReceived);
        g_signal_connect(m_manager.get(), signal.c_str(), callback, added.get());
    }
}

} // namespace platform
