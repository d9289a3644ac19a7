#include "foundation/text/JavaScriptLiteral.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace vu {

namespace {

    // JSON allows the line and paragraph separators raw inside strings, but older script
    // engines end a line there; written as escapes they stay inside the string everywhere.
    // "<" and ">" are escaped too, so that a literal inside an inline script of a page can
    // never close that script ("</script>") or open markup.
    std::string escapingScriptBreakers(std::string text)
    {
        for (auto [raw, escaped] : { std::pair { std::string_view("\xE2\x80\xA8"), std::string_view("\\u2028") },
                 std::pair { std::string_view("\xE2\x80\xA9"), std::string_view("\\u2029") },
                 std::pair { std::string_view("<"), std::string_view("\\u003c") },
                 std::pair { std::string_view(">"), std::string_view("\\u003e") } }) {
            for (auto position = text.find(raw); position != std::string::npos;
                 position = text.find(raw, position + escaped.size()))
                text.replace(position, raw.size(), escaped);
        }
        return text;
    }

} // namespace

std::string javaScriptStringLiteral(std::string_view text)
{
    // A JSON string is a JavaScript string literal; the replacing handler keeps dump() from
    // throwing on bytes that are no UTF-8.
    auto literal = nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return escapingScriptBreakers(std::move(literal));
}

std::string javaScriptCall(std::string_view function, std::initializer_list<std::string_view> textArguments)
{
    std::string call(function);
    call += '(';
    bool first = true;
    for (auto argument : textArguments) {
        if (!std::exchange(first, false))
            call += ", ";
        call += javaScriptStringLiteral(argument);
    }
    call += ')';
    return call;
}

} // namespace vu
