#pragma once

#include <string>
#include <string_view>

namespace vu {

// The interface text of a text key in the chosen interface language. Never fails: without a
// text the key comes back (or the text of its shorter form, for keys with a user-kind
// prefix or a "Settings" suffix). Keys beginning with "#" carry markers in front of the key:
// "#&#" shows " & ", "# #" a space and "#Auth#" the name of the device's biometric method.
std::string localizedString(std::string_view key);

// The interface text of a key that holds one placeholder ("%@", or "%1$@"), with the argument
// in its place.
std::string localizedFormat(std::string_view key, std::string_view argument);
// The same of a key that holds two ("%1$@" and "%2$@").
std::string localizedFormat(std::string_view key, std::string_view first, std::string_view second);

// The code of the interface language: the chosen one, or the text of "LanguageCode" (the
// system language's code) while the system's language is followed.
std::string interfaceLanguageCode();

} // namespace vu
