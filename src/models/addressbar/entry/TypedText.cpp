#include "models/addressbar/entry/TypedText.h"

#include "foundation/url/AddressText.h"
#include "foundation/url/AppSchemes.h"
#include "foundation/url/TextParts.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/UnicodeText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string>

namespace vu {

namespace {

// The schemes whose typed addresses open as they are.
constexpr std::array<std::string_view, 7> kTypedSchemes {
    "quickstarter:", "about:", "javascript:", "http:", "https:", "data:", "file:"
};

bool isDigit(char character)
{
    return character >= '0' && character <= '9';
}

// An optional sign and decimal digits within the range of a 64-bit integer.
bool isWholeNumber(std::string_view text)
{
    std::int64_t value = 0;
    // from_chars reads a leading minus but refuses a plus, so one plus is dropped first: "+80" is
    // read as 80.
    auto digits = text.starts_with('+') ? text.substr(1) : text;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The end position must be the end of the text, which refuses "80a"; the error code refuses a
    // number too large for 64 bits.
    return !digits.empty() && error == std::errc() && end == digits.data() + digits.size();
}

// Tests the characters alone, not how labels and dots are arranged.
bool isHostName(std::string_view text)
{
    return !text.empty() && std::ranges::all_of(text, [](char character) {
        return isDigit(character) || character == '-' || character == '.' || (character >= 'a' && character <= 'z')
            || (character >= 'A' && character <= 'Z');
    });
}

bool isIPv4Address(std::string_view text)
{
    auto parts = splitAt(text, '.');
    return parts.size() == 4 && std::ranges::all_of(parts, isWholeNumber);
}

// "word:" at the front, where the word could be a scheme.
bool hasSchemeLikePrefix(std::string_view text)
{
    auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return false;
    auto word = text.substr(0, colon);
    if (!((word[0] >= 'a' && word[0] <= 'z') || (word[0] >= 'A' && word[0] <= 'Z')))
        return false;
    // After its first letter a scheme may hold letters, digits, hyphens, dots and plus signs. All
    // but the plus are host name characters, so the host test is reused on one character at a
    // time.
    return std::ranges::all_of(
        word, [](char character) { return isHostName(std::string_view(&character, 1)) || character == '+'; });
}

// A URL that says it is one: "://", or a scheme for mail, telephone or the app itself.
bool isExplicitAddress(std::string_view text, const platform::URL& url)
{
    if (text.contains("://"))
        return true;
    auto scheme = platform::asciiLowercased(url.scheme().value_or(""));
    if (scheme == "mailto" || scheme == "tel" || isAppSchemeURL(url))
        return true;
    return std::ranges::any_of(kTypedSchemes, [&](std::string_view typed) { return typed == scheme + ":"; });
}

// Folds a failed parse and a URL that cannot be opened into the same empty result, so callers have
// one case to test.
std::optional<platform::URL> openable(std::optional<platform::URL> url)
{
    return url && isOpenableAddress(*url) ? url : std::nullopt;
}

std::optional<platform::URL> typedSchemeAddress(std::string_view trimmed)
{
    // The lowered copy serves the comparison alone. The URL is built from the text as typed, which
    // keeps the case of its path.
    auto lower = platform::asciiLowercased(trimmed);
    if (!std::ranges::any_of(kTypedSchemes, [&](std::string_view scheme) { return lower.starts_with(scheme); }))
        return std::nullopt;
    std::string text(trimmed);
    for (auto space = text.find(' '); space != std::string::npos; space = text.find(' ', space + 3))
        text.replace(space, 1, "%20");
    return openable(makeURLFromText(text));
}

std::optional<platform::URL> parsedAddress(std::string_view trimmed)
{
    bool looksLikeMail = trimmed.contains('@') && !trimmed.contains(':') && !trimmed.contains('/');
    if (looksLikeMail)
        return std::nullopt;
    auto url = openable(makeURLFromText(trimmed));
    // Parsing is not enough, because "define:x" is also a well-formed URL with the scheme
    // "define". Without the second test such texts would open instead of being searched.
    return url && isExplicitAddress(trimmed, *url) ? url : std::nullopt;
}

std::optional<platform::URL> hostWithPortAddress(std::string_view trimmed)
{
    auto colon = trimmed.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    auto host = trimmed.substr(0, colon);
    auto port = trimmed.substr(colon + 1);
    bool isNumericPort = isWholeNumber(port) && isIPv4Address(host);
    // A named host followed by a port of digits, and a path perhaps.
    auto portDigits = port.substr(0, port.find('/'));
    // all_of is true for an empty range, so the digits must be checked for emptiness; otherwise
    // "site:/x" would pass as a host with a port. For "localhost:3000/a" the digits tested are
    // "3000".
    bool isNamedHostWithPort = isHostName(host) && !portDigits.empty() && std::ranges::all_of(portDigits, isDigit);
    if (!isNumericPort && !isNamedHostWithPort)
        return std::nullopt;
    // The whole text goes behind the scheme, so the port and a path survive.
    return makeURLFromText("http://" + std::string(trimmed));
}

std::optional<platform::URL> dottedAddress(std::string_view trimmed)
{
    // "example.com:8080" would be refused here too, because "example.com" could be a scheme word.
    // It opens because typedAddress asks hostWithPortAddress first, so the two must not change
    // places.
    if (!trimmed.contains('.') || trimmed.contains(' ') || hasSchemeLikePrefix(trimmed))
        return std::nullopt;
    return makeURLFromText("http://" + std::string(trimmed));
}

} // namespace

std::string_view trimmedTypedText(std::string_view text)
{
    // nextCodePoint reports through length how many bytes the character takes, and the first loop
    // removes exactly that many.
    auto startsWithBlank = [](std::string_view rest, std::size_t& length) {
        length = 0;
        return platform::isWhitespaceOrNewline(platform::nextCodePoint(rest, length));
    };
    std::size_t length = 0;
    while (!text.empty() && startsWithBlank(text, length))
        text.remove_prefix(length);
    while (!text.empty()) {
        // The last character begins at the last byte that is no UTF-8 continuation byte.
        auto start = text.size() - 1;
        // UTF-8 continuation bytes have the form 10xxxxxx, so masking with 0xC0 leaves 0x80. The
        // bound on start keeps malformed text made up of such bytes from running past the front.
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        if (!startsWithBlank(text.substr(start), length))
            break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

std::optional<LogCommand> typedLogCommand(std::string_view trimmed)
{
    if (trimmed == "log:start")
        return LogCommand::start;
    if (trimmed == "log:stop")
        return LogCommand::stop;
    return std::nullopt;
}

bool isOpenableAddress(const platform::URL& url)
{
    if (!url.scheme())
        return false;
    // The prefix covers http and https alike; a scheme such as "about" needs no host.
    return !platform::asciiLowercased(*url.scheme()).starts_with("http") || url.host();
}

std::optional<platform::URL> typedAddress(std::string_view trimmed)
{
    if (auto url = typedSchemeAddress(trimmed))
        return url;
    if (auto url = parsedAddress(trimmed))
        return url;
    if (auto url = hostWithPortAddress(trimmed))
        return url;
    return dottedAddress(trimmed);
}

} // namespace vu
