#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vu {

// Reading the value of a "Content-Disposition" header. Plain text in, plain text out, so the
// download engine, the fetch helpers and the fuzzer share one parser.

// The file name the header suggests. The header is read as a disposition type followed by
// ";"-separated parameters (a leading parameter without a type is accepted too). A usable
// "filename*" (charset'language'percent-encoded value) wins over "filename" wherever either
// stands; the value of "filename" is a token or a text quoted with '"' or "'". A backslash
// takes the next character as it is. Every "/" and "\" of the name becomes "_"; an empty name
// is no name.
std::optional<std::string> contentDispositionFilename(std::string_view header);

// Whether the header contains the word anywhere, ignoring ASCII case (no parameter parsing:
// "inline; filename=attachment.txt" contains "attachment").
bool contentDispositionContains(std::string_view header, std::string_view word);

} // namespace vu
