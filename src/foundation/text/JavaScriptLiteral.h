#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace vu {

// The one way a text reaches a script call the app builds ("f(…)"): a double-quoted
// JavaScript string literal. Quotes, backslashes, control characters and the line and
// paragraph separators are escaped, so no page-derived text can end the literal and run as
// code; "<" and ">" are escaped so that it cannot close an inline script either; bytes that
// are not UTF-8 become U+FFFD. The literal reads back as the same text.
std::string javaScriptStringLiteral(std::string_view text);

// A call of the named function with the arguments as string literals: "name('a', 'b')"
// with double quotes.
std::string javaScriptCall(std::string_view function, std::initializer_list<std::string_view> textArguments);

} // namespace vu
