/*
 * Runs scripts in a chosen frame by sending them to the web process as a user message and turning
 * the answer into the completion's value or error. loadWebProcessModule comes first: it gives a
 * context the module's folder and the names of the worlds. evaluateInFrame then packs the frame,
 * world and script into one message and decodes the (code, text) pair that comes back.
 * asyncFunctionCall only builds script text, which can be sent the same way with awaitsPromise
 * set.
 */
#include "platform/web/webkitgtk/WebKitGTKFrameScripts.h"

#include "platform/foundation/LoadableModule.h"
#include "platform/web/WebKitError.h"
#include "platform/web/webkitgtk/GLibAsync.h"
#include "platform/foundation/backend/GLibPointers.h"
#include "platform/web/webkitgtk/WebKitGTKBackendWorld.h"
#include "platform/web/webkitgtk/WebKitGTKConversions.h"
#include "platform/web/webkitgtk/webprocess/WebProcessProtocol.h"

#include <fmt/core.h>
#include <fmt/std.h>
#include <webkit/webkit.h>

#include <system_error>

namespace platform {

namespace {

constexpr const char* kInstalledModuleFolder = "lib/vureduvaraz/web-process";
constexpr const char* kBuildModuleFolder = "web-process";

// Maps an answer code other than Value to the web view error of the same meaning, with the
// module's text as its message. A code number that the enum does not name also lands in the
// default case.
Error frameScriptError(WebProcessAnswer code, const std::string& message)
{
    switch (code) {
    case WebProcessAnswer::Exception:
        return makeWebViewError(WebViewErrorCode::JavaScriptExceptionOccurred, message);
    case WebProcessAnswer::UnsupportedResult:
        return makeWebViewError(WebViewErrorCode::JavaScriptResultTypeIsUnsupported, message);
    default:
        return makeWebViewError(WebViewErrorCode::Unknown, message);
    }
}

} // namespace

std::optional<std::filesystem::path> findWebProcessModuleFolder(const std::filesystem::path& executable)
{
    return findFolderBesideExecutable(executable, kInstalledModuleFolder, kBuildModuleFolder, kWebProcessModuleName);
}

void loadWebProcessModule(WebKitWebContext* context)
{
    // The static initializer searches once per process, so later contexts reuse the result and a
    // missing module is printed a single time.
    static const std::optional<std::filesystem::path> s_folder = [] {
        auto folder = findWebProcessModuleFolder(runningExecutable());
        if (!folder) {
            fmt::print(stderr, "webkitgtk: the web-process module ({}) was not found; scripts reach main frames only\n",
                kWebProcessModuleName);
        }
        return folder;
    }();
    if (!s_folder)
        return;
    webkit_web_context_set_web_process_extensions_directory(context, s_folder->c_str());
    // The worlds the app's scripts use, so that the module's are the same ones.
    auto client = worldName(ContentWorld::defaultClient()).value_or("");
    // The two strings are named locals because the array holds bare pointers into them;
    // g_variant_new_strv then copies the text, so they may go when the function returns.
    std::string backend(kBackendWorldName);
    const char* names[] = { client.c_str(), backend.c_str() };
    webkit_web_context_set_web_process_extensions_initialization_user_data(
        context, g_variant_new_strv(names, G_N_ELEMENTS(names)));
}

void evaluateInFrame(WebKitWebView* view, const std::string& script, bool awaitsPromise, const FrameInfo& frame,
    const ContentWorld& world, WebView::JavaScriptCompletion completion)
{
    auto address = frame.request.url().absoluteString();
    // The values must match the format in order and width: t needs a 64-bit integer, hence the
    // cast. A frame without an id goes as 0, with its address beside it, and a world without a
    // name goes as an empty string. The message takes over the floating variant.
    auto* parameters = g_variant_new("(tssbs)", static_cast<guint64>(frame.frameID.value_or(0)), address.c_str(),
        worldName(world).value_or("").c_str(), awaitsPromise, script.c_str());
    auto* message = webkit_user_message_new(kWebProcessEvaluateMessage, parameters);
    auto finished = callbackData([completion = std::move(completion)](GObject* source, GAsyncResult* result) {
        GError* rawError = nullptr;
        auto answer = GObjectPtr<WebKitUserMessage>::adopt(
            webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &rawError));
        GErrorPtr error(rawError);
        // This test comes after the finish call, so the answer and any error are collected and
        // released even when nobody waits for the result.
        if (!completion)
            return;
        if (error || !answer) {
            completion(std::unexpected(makeWebViewError(WebViewErrorCode::Unknown,
                fmt::format("The frame's script did not run: {}", error ? text(error->message) : std::string()))));
            return;
        }
        auto* values = webkit_user_message_get_parameters(answer.get());
        // The type is tested before unpacking because g_variant_get requires a value that fits its
        // format. The &s form borrows the text from the variant, so body is valid only while
        // answer is held.
        if (!values || !g_variant_is_of_type(values, G_VARIANT_TYPE("(us)"))) {
            completion(std::unexpected(makeWebViewError(WebViewErrorCode::Unknown, "The frame's answer does not read")));
            return;
        }
        guint32 code = 0;
        const char* body = nullptr;
        g_variant_get(values, "(u&s)", &code, &body);
        // The text has two meanings: JSON of the result when the code is Value, otherwise the
        // message of the error.
        if (static_cast<WebProcessAnswer>(code) != WebProcessAnswer::Value) {
            completion(std::unexpected(frameScriptError(static_cast<WebProcessAnswer>(code), text(body))));
            return;
        }
        completion(valueFromJSONText(text(body)));
    });
    webkit_web_view_send_message_to_page(view, message, nullptr, continueWith, finished);
}

// Names and values grow in the same loop, so each argument keeps its position: a = 1 and b = 2
// with the body "return a + b" give (async function(a,b) {, the body on its own line, then
// })(1,2). The line break after the body keeps a closing // comment from swallowing the brace.
// Names go in as they are, so each must be a valid parameter name.
std::string asyncFunctionCall(const std::string& body, const Dictionary& arguments)
{
    std::string names;
    std::string values;
    for (const auto& [name, value] : arguments) {
        if (!names.empty()) {
            names += ',';
            values += ',';
        }
        names += name;
        values += jsonText(value);
    }
    return fmt::format("(async function({}) {{\n{}\n}})({})", names, body, values);
}

} // namespace platform
