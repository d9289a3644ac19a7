#include "foundation/net/ScriptRequestTab.h"

#include "platform/foundation/TextEncoding.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace vu {

namespace {

    // JSON allows the line and paragraph separators raw inside strings; older script engines
    // end a line there, so they go in as escapes.
    std::string escapingLineSeparators(std::string text)
    {
        for (auto [raw, escaped] : { std::pair { std::string_view("\xE2\x80\xA8"), std::string_view("\\u2028") },
                 std::pair { std::string_view("\xE2\x80\xA9"), std::string_view("\\u2029") } }) {
            for (auto position = text.find(raw); position != std::string::npos;
                 position = text.find(raw, position + escaped.size()))
                text.replace(position, raw.size(), escaped);
        }
        return text;
    }

} // namespace

std::string scriptRequestResultCall(std::string_view callbackID, const std::optional<platform::Data>& body, int status)
{
    std::string text;
    if (body)
        text = platform::TextEncoding::utf8().decode(*body).value_or(std::string());
    // Valid UTF-8 by now; the replacing handler only keeps dump() from ever throwing.
    auto literal = nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return fmt::format("{}({}, {})", callbackID, status, escapingLineSeparators(std::move(literal)));
}

} // namespace vu
