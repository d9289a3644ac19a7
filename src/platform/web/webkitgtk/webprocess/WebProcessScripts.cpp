/*
 * Unpacks a request to run a script, runs it in a JavaScript context and turns the outcome into a
 * reply: JSON text, an exception's message or a refusal. evaluateScript() looks for an exception
 * first, then for a promise to wait on, and otherwise replies at once with the value. A promise's
 * reply moves into state shared by two callbacks, where the first answer wins.
 */
#include "platform/web/webkitgtk/webprocess/WebProcessScripts.h"

#include <jsc/jsc.h>

#include <memory>
#include <utility>

namespace platform::webprocess {

namespace {

    void replyWithValue(const EvaluateReply& reply, JSCValue* value)
    {
        // Undefined has no JSON form of its own, so it is answered like null instead of being
        // refused.
        if (jsc_value_is_undefined(value) || jsc_value_is_null(value)) {
            reply(WebProcessAnswer::Value, "null");
            return;
        }
        if (jsc_value_is_function(value)) {
            reply(WebProcessAnswer::UnsupportedResult, "A function is not a result");
            return;
        }
        char* json = jsc_value_to_json(value, 0);
        if (!json) {
            reply(WebProcessAnswer::UnsupportedResult, "The result has no JSON form");
            return;
        }
        std::string text(json);
        g_free(json);
        reply(WebProcessAnswer::Value, text);
    }

    // Takes the context's exception, if any, as a message.
    bool takeException(JSCContext* context, std::string& message)
    {
        // The context owns the exception, so it is not released here. Its text is copied out
        // before the clear, which keeps a later check from reporting it again.
        auto* exception = jsc_context_get_exception(context);
        if (!exception)
            return false;
        char* report = jsc_exception_to_string(exception);
        message = report ? report : "A JavaScript exception occurred";
        g_free(report);
        jsc_context_clear_exception(context);
        return true;
    }

    // Answers once the promise settles; the reply is held until then.
    void replyWhenSettled(JSCContext* context, JSCValue* promise, EvaluateReply reply)
    {
        struct Pending {
            EvaluateReply reply;
            bool answered { false };

            void answer(WebProcessAnswer code, const std::string& text)
            {
                // A foreign "then" may call both callbacks, or call one and throw. If it fulfils
                // with 5 and then throws, "5" has been sent and the exception's answer stops here.
                if (std::exchange(answered, true))
                    return;
                // What the reply holds (the message) goes once it is answered.
                std::exchange(reply, nullptr)(code, text);
            }
        };
        auto pending = std::make_shared<Pending>(Pending { std::move(reply) });
        auto settle = [](std::shared_ptr<Pending> held, bool fulfilled) {
            return [held, fulfilled](JSCValue* result) {
                // Turning the result into text can run page script, such as a toJSON method, so it
                // is skipped once an answer is out.
                if (held->answered)
                    return;
                if (fulfilled) {
                    replyWithValue([&](WebProcessAnswer code, const std::string& text) { held->answer(code, text); }, result);
                    return;
                }
                // A rejection with new Error("x") is answered as "Error: x".
                char* text = jsc_value_to_string(result);
                held->answer(WebProcessAnswer::Exception, text ? text : "The promise was rejected");
                g_free(text);
            };
        };
        auto makeFunction = [context](auto callback) {
            using Callback = decltype(callback);
            // The C interface takes a plain function and a data pointer, so the callback moves to
            // the heap. The JavaScript function owns it after release(), and the destroy
            // notification deletes it when that function goes.
            auto heap = std::make_unique<Callback>(std::move(callback));
            return jsc_value_new_function(context, nullptr,
                G_CALLBACK(+[](JSCValue* result, gpointer data) { (*static_cast<Callback*>(data))(result); }), heap.release(),
                [](gpointer data) { std::unique_ptr<Callback>(static_cast<Callback*>(data)); }, G_TYPE_NONE, 1, JSC_TYPE_VALUE);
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
        // When "then" itself throws, it may have called neither callback, so the exception has to
        // be answered from here.
        if (takeException(context, failure))
            pending->answer(WebProcessAnswer::Exception, failure);
    }

    // Whether the value settles later, as a promise does: an object whose "then" is a function (any
    // other value, one whose "then" is something else too, is the result itself, as an await takes it).
    bool isThenable(JSCValue* value)
    {
        if (!jsc_value_is_object(value))
            return false;
        auto* then = jsc_value_object_get_property(value, "then");
        bool isFunction = then && jsc_value_is_function(then);
        if (then)
            g_object_unref(then);
        return isFunction;
    }

} // namespace

std::optional<EvaluateRequest> readEvaluateRequest(GVariant* parameters)
{
    // The type is checked before unpacking because g_variant_get needs a format that matches the
    // value.
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(tssbs)")))
        return std::nullopt;
    guint64 frameID = 0;
    const char* address = nullptr;
    const char* worldName = nullptr;
    gboolean awaitsPromise = FALSE;
    const char* script = nullptr;
    // The "&s" strings are borrowed from the parameters and need no free. The flag is a gboolean
    // because GLib writes a whole int through that pointer.
    g_variant_get(parameters, "(t&s&sb&s)", &frameID, &address, &worldName, &awaitsPromise, &script);
    return EvaluateRequest { frameID, address, worldName, awaitsPromise != FALSE, script };
}

void evaluateScript(JSCContext* context, const std::string& script, bool awaitsPromise, EvaluateReply reply)
{
    auto* value = jsc_context_evaluate(context, script.c_str(), static_cast<gssize>(script.size()));
    std::string failure;
    // "1 + 1" is answered with "2". Promise.resolve(3) is answered with "3" once it settles if
    // awaitsPromise is set, and otherwise at once as the plain object "{}".
    if (takeException(context, failure))
        reply(WebProcessAnswer::Exception, failure);
    else if (awaitsPromise && isThenable(value))
        replyWhenSettled(context, value, std::move(reply));
    else
        replyWithValue(reply, value);
    if (value)
        g_object_unref(value);
}

} // namespace platform::webprocess
