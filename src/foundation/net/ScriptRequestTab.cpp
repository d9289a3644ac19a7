/*
 * Builds the script text that hands a request's status and body back as one function call.
 */
#include "foundation/net/ScriptRequestTab.h"

#include "foundation/text/JavaScriptLiteral.h"
#include "platform/foundation/TextEncoding.h"

#include <fmt/format.h>

namespace vu {

std::string scriptRequestResultCall(std::string_view callbackID, const std::optional<platform::Data>& body, int status)
{
    // Stays empty without a body, so the call keeps both arguments.
    std::string text;
    if (body)
        text = platform::TextEncoding::utf8().decode(*body).value_or(std::string());
    return fmt::format("{}({}, {})", callbackID, status, javaScriptStringLiteral(text));
}

} // namespace vu
