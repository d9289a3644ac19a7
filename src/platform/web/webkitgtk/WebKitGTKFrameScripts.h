#pragma once

#include "platform/foundation/Value.h"
#include "platform/web/ContentWorld.h"
#include "platform/web/FrameInfo.h"
#include "platform/web/WebView.h"

#include <filesystem>
#include <optional>
#include <string>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace platform {

// Scripts in a page's sub-frames. The engine runs a view's scripts in its main frame only, so
// the backend's module in the web process (webprocess/WebProcessExtension.cpp) runs them in the
// frame and world asked for.

// Tells the context where the module is, with the worlds it must share, before its first web
// process starts. Without the module a sub-frame's script answers an error.
void loadWebProcessModule(WebKitWebContext*);

// The module's folder: <prefix>/lib/vureduvaraz/web-process when the program runs from
// <prefix>/bin, else "web-process" in the program's folder or one of the two above it (the
// build folder). Nothing when none holds the module.
std::optional<std::filesystem::path> findWebProcessModuleFolder(const std::filesystem::path& executable);

// Runs the script in the frame (found by its id, else by its document's address) and answers
// with the result as evaluateJavaScript does; with awaitsPromise the answer is what a promise
// result settles with.
void evaluateInFrame(WebKitWebView*, const std::string& script, bool awaitsPromise, const FrameInfo&, const ContentWorld&,
    WebView::JavaScriptCompletion);

// The text of a script that calls an async function body with the arguments as its named
// parameters (their JSON form) and results in its promise.
std::string asyncFunctionCall(const std::string& body, const Dictionary& arguments);

} // namespace platform
