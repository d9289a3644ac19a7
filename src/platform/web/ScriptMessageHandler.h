#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/web/ScriptMessage.h"

#include <functional>

namespace platform {

class UserContentController;

// The answer to a message posted to a handler registered with a reply: the value the
// page's promise resolves with, or an error whose message rejects it. Call it once.
using ScriptMessageReply = std::function<void(Expected<Value>)>;

// Receives the messages a page posts to "window.webkit.messageHandlers.<name>". Which of the
// two methods is called depends on how the handler was registered.
class ScriptMessageHandler {
public:
    virtual ~ScriptMessageHandler() = default;

    virtual void didReceiveScriptMessage(UserContentController&, const ScriptMessage&) { }
    // Default: resolves the page's promise with undefined.
    virtual void didReceiveScriptMessageWithReply(UserContentController&, const ScriptMessage&, ScriptMessageReply reply)
    {
        reply(Value());
    }
};

} // namespace platform
