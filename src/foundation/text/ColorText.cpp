/*
 * Converts colours between their text forms and platform colours whose components run from 0 to 1.
 * Reading packs the digits into one 32-bit number and takes the components out by shifting, and
 * writing the hexadecimal form packs them the same way. Alpha is read but not written in that
 * form, so a translucent colour comes back opaque.
 */
#include "foundation/text/ColorText.h"

#include "platform/foundation/ASCIIText.h"

#include <algorithm>
#include <cstdint>
#include <fmt/format.h>

namespace vu {

namespace {

bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Reads a hexadecimal number at the start of the text (an optional "0x" included, as the
// system's scanner allows); too many digits saturate at the largest 32-bit value.
std::uint32_t scannedHexNumber(std::string_view text)
{
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')
        && platform::asciiHexDigitValue(text[2]) >= 0)
        text.remove_prefix(2);
    std::uint64_t number = 0;
    for (char c : text) {
        int digit = platform::asciiHexDigitValue(c);
        if (digit < 0)
            break;
        // Limiting the value after each digit keeps the next multiplication far inside 64 bits,
        // however long the text is.
        number = std::min<std::uint64_t>(number * 16 + static_cast<std::uint64_t>(digit), UINT32_MAX);
    }
    return static_cast<std::uint32_t>(number);
}

// The cast drops the fraction: 0.5 gives 127, not 128.
int byteComponent(double component) { return static_cast<int>(std::clamp(component, 0.0, 1.0) * 255); }

} // namespace

platform::Color colorFromHexString(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    // The length still includes the "#": "#rrggbb" has 7 characters, while "aarrggbb" has 8 and
    // "#aarrggbb" 9. It has to be taken after the blanks are trimmed.
    const bool hasAlpha = text.size() > 7;
    std::string_view digits = text.starts_with('#') ? text.substr(1) : text;
    std::uint32_t number = scannedHexNumber(digits);
    // For "#80ff0000", shift 24 yields 0x80, an alpha of about 0.5, and shift 16 yields 0xff, a
    // red of 1.
    auto component = [&](int shift) { return static_cast<double>((number >> shift) & 0xFF) / 255.0; };
    return platform::Color(component(16), component(8), component(0), hasAlpha ? component(24) : 1.0);
}

std::string hexString(const platform::Color& color)
{
    int rgb = byteComponent(color.red()) << 16 | byteComponent(color.green()) << 8 | byteComponent(color.blue());
    return fmt::format("#{:06x}", rgb);
}

std::string cssRGBAString(const platform::Color& color)
{
    // Values are rounded and not clamped here, unlike in hexString.
    return fmt::format("rgb({:.0f},{:.0f},{:.0f},{:.0f}%)", color.red() * 255, color.green() * 255, color.blue() * 255,
        color.alpha() * 100);
}

platform::Color multipliedColor(const platform::Color& color, double factor)
{
    return platform::Color(color.red() * factor, color.green() * factor, color.blue() * factor, 1.0);
}

} // namespace vu
