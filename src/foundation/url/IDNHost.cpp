/*
 * Converts host names between Unicode and their "xn--" form and detects characters that could
 * mislead a reader. Both conversions walk the host label by label through the same helper and
 * differ only in the function applied to each label. A label that cannot be converted is returned
 * unchanged, so neither direction reports an error. The look-alike test is independent of the
 * conversions and expects Unicode text, so an encoded host has to be decoded before it is tested.
 */
#include "foundation/url/IDNHost.h"

#include "foundation/url/TextParts.h"
#include "foundation/text/Punycode.h"
#include "platform/foundation/UnicodeText.h"

#include <array>
#include <vector>

namespace vu {

namespace {

constexpr std::string_view kACEPrefix = "xn--";
// Room for the longest label the Punycode routines are given, in either direction.
constexpr std::size_t kMaximumLabelLength = 255;

// Both ends belong to the range. isLookalike() relies on the table below being sorted in ascending
// order without overlaps.
struct CodePointRange {
    char32_t first;
    char32_t last;
};

// Characters that can pass for Latin letters or punctuation in a host name.
constexpr std::array<CodePointRange, 65> kLookalikeRanges { {
    { 0x0110, 0x0110 },
    { 0x0127, 0x0127 },
    { 0x0138, 0x0138 },
    { 0x0189, 0x0189 },
    { 0x01C3, 0x01C3 },
    { 0x0251, 0x0251 },
    { 0x0261, 0x0262 },
    { 0x0274, 0x0274 },
    { 0x0280, 0x0280 },
    { 0x028F, 0x028F },
    { 0x0297, 0x0297 },
    { 0x0299, 0x0299 },
    { 0x029C, 0x029C },
    { 0x029F, 0x029F },
    { 0x02B0, 0x02B0 },
    { 0x02B3, 0x02B3 },
    { 0x02B7, 0x02B8 },
    { 0x02E2, 0x02E3 },
    { 0x0300, 0x036F },
    { 0x0391, 0x0393 },
    { 0x0395, 0x039A },
    { 0x039C, 0x039D },
    { 0x039F, 0x03A1 },
    { 0x03A4, 0x03A8 },
    { 0x03AA, 0x03AB },
    { 0x03B2, 0x03B2 },
    { 0x03B8, 0x03BA },
    { 0x03BF, 0x03BF },
    { 0x03C8, 0x03C8 },
    { 0x03F3, 0x03FA },
    { 0x0400, 0x0401 },
    { 0x0405, 0x0408 },
    { 0x0410, 0x0410 },
    { 0x0412, 0x0413 },
    { 0x0415, 0x0415 },
    { 0x041A, 0x041A },
    { 0x041C, 0x0425 },
    { 0x0430, 0x0433 },
    { 0x0435, 0x0435 },
    { 0x043A, 0x043A },
    { 0x043E, 0x0443 },
    { 0x0445, 0x0445 },
    { 0x0450, 0x0451 },
    { 0x0454, 0x0458 },
    { 0x045B, 0x045B },
    { 0x0470, 0x0473 },
    { 0x04AA, 0x04AB },
    { 0x04AE, 0x04B1 },
    { 0x04BB, 0x04BB },
    { 0x04C0, 0x04C0 },
    { 0x04D0, 0x04D7 },
    { 0x04E6, 0x04E9 },
    { 0x04F0, 0x04F1 },
    { 0x0501, 0x0501 },
    { 0x050C, 0x050D },
    { 0x05B4, 0x05B4 },
    { 0x05BC, 0x05BC },
    { 0x05C3, 0x05C3 },
    { 0x05F3, 0x05F4 },
    { 0x13A0, 0x13FF },
    { 0x1D00, 0x1D7F },
    { 0x2000, 0x33DF },
    { 0xFE14, 0xFE15 },
    { 0xFE3F, 0xFE3F },
    { 0xFE5D, 0xFE5E },
} };

// Skipping empty labels and adding the dot only between kept ones turns "a..b." into "a.b". The
// transform has to return a text that is not empty, or stray dots could appear.
template<typename Transform>
std::string mapLabels(std::string_view host, Transform transform)
{
    std::string result;
    for (auto label : splitAt(host, '.')) {
        if (label.empty())
            continue;
        if (!result.empty())
            result += '.';
        result += transform(label);
    }
    return result;
}

// The loop has no increment of its own: nextCodePoint() moves the index past the bytes it has
// read.
std::u32string codePoints(std::string_view utf8)
{
    std::u32string result;
    for (std::size_t index = 0; index < utf8.size();)
        result += platform::nextCodePoint(utf8, index);
    return result;
}

std::string encodedLabel(std::string_view label)
{
    if (!needsHostEncoding(label))
        return std::string(label);
    // Composing first gives one result for both spellings of a letter: "u" with a combining
    // diaeresis encodes the same as the single "ü".
    auto input = codePoints(platform::normalizedNFC(label));
    std::array<char, kMaximumLabelLength> output;
    std::size_t length = 0;
    if (punycodeEncode(input, {}, output, length) != PunycodeStatus::success)
        return std::string(label);
    // The buffer is not treated as terminated text, so the reported length decides how much of it
    // is used.
    return std::string(kACEPrefix) + std::string(output.data(), length);
}

// Leaves out the surrogates U+D800 to U+DFFF and everything past U+10FFFF, none of which has a
// valid UTF-8 form.
bool isUnicodeScalarValue(char32_t codePoint)
{
    return codePoint < 0x110000 && (codePoint < 0xD800 || codePoint > 0xDFFF);
}

std::string decodedLabel(std::string_view label)
{
    if (!label.starts_with(kACEPrefix))
        return std::string(label);
    // Punycode input is plain ASCII, so a label with any other byte is kept as it is. The cast
    // matters where char is signed, as such bytes would be negative there and never reach 0x80.
    for (char character : label) {
        if (static_cast<unsigned char>(character) >= 0x80)
            return std::string(label);
    }
    std::array<char32_t, kMaximumLabelLength> output;
    std::size_t length = 0;
    if (punycodeDecode(label.substr(kACEPrefix.size()), output, length, {}) != PunycodeStatus::success)
        return std::string(label);
    std::string result;
    for (std::size_t index = 0; index < length; ++index) {
        // Decoding can yield numbers that are no characters. They are left out of the result,
        // which keeps it valid UTF-8.
        if (isUnicodeScalarValue(output[index]))
            platform::appendUTF8(result, output[index]);
    }
    // A label is never empty: "xn--" alone names no label to decode.
    return result.empty() ? std::string(label) : result;
}

// The character must hold at least one code point, because front() is read unconditionally.
bool isLookalike(std::u32string_view character)
{
    // A character of several code points sorts after its first code point alone, so it lies
    // inside a range when its first code point does and is not the range's last.
    char32_t first = character.front();
    for (auto range : kLookalikeRanges) {
        // The ascending order allows an early end: U+00E9 lies below the first range and is
        // rejected at once, and U+0111 is rejected on reaching the range that starts at U+0127.
        // U+0430 passes the earlier ranges and matches 0x0430 to 0x0433.
        if (first < range.first)
            return false;
        if (first < range.last || (first == range.last && character.size() == 1))
            return true;
    }
    return false;
}

} // namespace

// Works for a whole host as well as for a single label, since "." lies within the accepted range.
// Empty text needs no encoding.
bool needsHostEncoding(std::string_view text)
{
    for (char character : text) {
        // Catches UTF-8 bytes from 0x80 up whether char is signed or not: they are negative and
        // below "!" in the one case, above "~" in the other.
        if (character < '!' || character > '~')
            return true;
    }
    return false;
}

std::string encodeIDNHost(std::string_view host)
{
    return mapLabels(host, encodedLabel);
}

std::string decodeIDNHost(std::string_view host)
{
    return mapLabels(host, decodedLabel);
}

bool containsLookalikeCharacter(std::string_view text)
{
    // Composing comes first so that an accented letter is judged as one code point where Unicode
    // has one: "e" with a combining acute becomes U+00E9, which is not a look-alike.
    auto composed = platform::normalizedNFC(text);
    for (auto cluster : platform::graphemeClusters(composed)) {
        if (isLookalike(codePoints(cluster)))
            return true;
    }
    return false;
}

} // namespace vu
