#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace vu {

// What the page-script request helpers need of the browser tab that asked: a way to hand the
// answer back to the script. The browser tab implements it; the helpers hold it weakly.
class ScriptRequestTab {
public:
    virtual ~ScriptRequestTab() = default;

    // Evaluates scriptRequestResultCall(callbackID, body, status) in the app's client script
    // world of the tab's web view and ignores the result.
    virtual void sendScriptRequestResult(
        std::string_view callbackID, const std::optional<platform::Data>& body, int status)
        = 0;
};

// The script that calls the function named by the callback identifier with the status and the
// body: `callback(200, "...")`. The body reads as UTF-8 (nothing, or bytes that are not UTF-8,
// give the empty text) and goes in as a JSON string with quotes, backslashes, control
// characters, U+2028 and U+2029 escaped, so no answer of a server can end the string literal
// and run as code in the app's own world.
std::string scriptRequestResultCall(std::string_view callbackID, const std::optional<platform::Data>& body, int status);

} // namespace vu
