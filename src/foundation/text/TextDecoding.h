#pragma once

#include "platform/foundation/TextEncoding.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vu {

// Text from bytes received from the network or read from imported files. Texts are UTF-8.

// The bytes read in `encoding`; when they are not valid in it, the first of UTF-8, ISO Latin 1,
// Windows-1252, EUC-JP, Shift JIS, ISO-2022-JP, UTF-16 and ASCII that reads them. Nothing when
// none does.
std::optional<std::string> decodeText(std::span<const std::uint8_t> data, const platform::TextEncoding& encoding);
std::optional<std::string> decodeText(std::string_view data, const platform::TextEncoding& encoding);

// The encoding named by the charset parameter of a Content-Type value ("text/html; charset=utf-8");
// nothing when the value has none. The parameter name is matched as written ("charset="). A name
// that no converter knows still gives an encoding, one that decodes nothing.
std::optional<platform::TextEncoding> encodingFromContentType(std::string_view contentType);

// True for a non-empty text of the digits 0-9, a-f and A-F only.
bool isHexDigitString(std::string_view text);

// The text with its "%XX" escapes decoded as bytes in `encoding`. A "%" that starts no escape
// stays, CR LF becomes LF, and characters outside ASCII are dropped. The empty text when the
// bytes cannot be read; a text without "%" comes back unchanged.
std::string percentDecodedText(std::string_view text, const platform::TextEncoding& encoding);

} // namespace vu
