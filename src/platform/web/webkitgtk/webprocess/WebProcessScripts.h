#pragma once

#include "platform/web/webkitgtk/webprocess/WebProcessProtocol.h"

#include <glib.h>

#include <functional>
#include <optional>
#include <string>

typedef struct _JSCContext JSCContext;

namespace platform::webprocess {

// The parameters of "vu-evaluate" (WebProcessExtension.cpp).
struct EvaluateRequest {
    guint64 frameID { 0 };
    std::string address;
    std::string worldName;
    bool awaitsPromise { false };
    std::string script;
};

// The request's parameters; nothing when they do not read as "(tssbs)".
std::optional<EvaluateRequest> readEvaluateRequest(GVariant* parameters);

// How the script's outcome is answered: a WebProcessAnswer code and the result's JSON text or a
// message. Called once.
using EvaluateReply = std::function<void(WebProcessAnswer, const std::string&)>;

// Runs the script in the context and replies with its result, its exception, or, when asked to wait
// for a promise it gives, with what the promise settles to once it does.
void evaluateScript(JSCContext*, const std::string& script, bool awaitsPromise, EvaluateReply);

} // namespace platform::webprocess
