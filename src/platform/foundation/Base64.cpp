/*
 * Converts between bytes and base64 text by packing three bytes into a 24-bit group and cutting it
 * into four 6-bit digits, or the reverse. Encoding pads the last group, while decoding collects
 * digits one by one and judges the padding once the text has ended.
 */
#include "platform/foundation/Base64.h"

namespace platform {

namespace {

    // Indexed by a digit's value; base64Digit() has to stay its exact inverse.
    constexpr std::string_view kBase64Letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

    int base64Digit(char character)
    {
        if (character >= 'A' && character <= 'Z')
            return character - 'A';
        if (character >= 'a' && character <= 'z')
            return character - 'a' + 26;
        if (character >= '0' && character <= '9')
            return character - '0' + 52;
        if (character == '+')
            return 62;
        if (character == '/')
            return 63;
        return -1;
    }

    bool isBase64Space(char character)
    {
        return character == ' ' || character == '\t' || character == '\r' || character == '\n';
    }

} // namespace

std::string base64Encoded(std::span<const std::uint8_t> bytes)
{
    std::string output;
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    output.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t index = 0;
    for (; index + 3 <= bytes.size(); index += 3) {
        // The bytes 4D 61 6E form 0x4D616E, whose digits 19, 22, 5 and 46 give "TWFu".
        std::uint32_t group = bytes[index] << 16 | bytes[index + 1] << 8 | bytes[index + 2];
        for (int shift = 18; shift >= 0; shift -= 6)
            output += kBase64Letters[(group >> shift) & 0x3F];
    }
    if (std::size_t left = bytes.size() - index; left > 0) {
        // Missing bytes count as zero bits: a lone 4D gives the digits 19 and 16, then two pads,
        // "TQ==".
        std::uint32_t group = bytes[index] << 16 | (left == 2 ? bytes[index + 1] << 8 : 0);
        output += kBase64Letters[(group >> 18) & 0x3F];
        output += kBase64Letters[(group >> 12) & 0x3F];
        output += left == 2 ? kBase64Letters[(group >> 6) & 0x3F] : '=';
        output += '=';
    }
    return output;
}

std::string base64Encoded(std::string_view bytes)
{
    return base64Encoded(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<Data> base64Decoded(std::string_view text)
{
    Data bytes;
    bytes.reserve(text.size() / 4 * 3);
    std::uint32_t group = 0;
    int digits = 0;
    std::size_t padding = 0;
    for (char character : text) {
        if (isBase64Space(character))
            continue;
        // Padding is only counted here; whether it fits the digits is decided after the loop,
        // where "TQ=" fails because 2 + 1 is not 4.
        if (character == '=') {
            ++padding;
            continue;
        }
        int digit = base64Digit(character);
        // A digit after padding is refused, so two padded texts joined together do not decode.
        if (digit < 0 || padding > 0)
            return std::nullopt;
        group = (group << 6) | static_cast<std::uint32_t>(digit);
        if (++digits == 4) {
            bytes.push_back(static_cast<std::uint8_t>(group >> 16));
            bytes.push_back(static_cast<std::uint8_t>(group >> 8));
            bytes.push_back(static_cast<std::uint8_t>(group));
            group = 0;
            digits = 0;
        }
    }
    // Two or three digits left carry one or two bytes; a single digit carries none.
    if (digits == 1 || (padding > 0 && digits + padding != 4))
        return std::nullopt;
    // Three digits hold 18 bits, so the shifts are 10 and then 2; two digits hold 12 bits and
    // shift by 4. The bits left over at the low end are dropped.
    if (digits >= 2)
        bytes.push_back(static_cast<std::uint8_t>(group >> (6 * digits - 8)));
    if (digits == 3)
        bytes.push_back(static_cast<std::uint8_t>(group >> 2));
    return bytes;
}

} // namespace platform
