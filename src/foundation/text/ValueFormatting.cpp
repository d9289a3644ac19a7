#include "foundation/text/ValueFormatting.h"

#include <array>
#include <cmath>
#include <fmt/format.h>
#include <limits>

namespace vu {

std::string formatByteCount(std::int64_t count)
{
    constexpr std::array<std::string_view, 6> kUnits = { "B", "KB", "MB", "GB", "TB", "" };
    auto value = static_cast<double>(count);
    std::size_t unit = 0;
    if (count >= 1025) {
        value /= 1024;
        unit = 1;
        while (value > 1024 && unit < kUnits.size() - 1) {
            value /= 1024;
            ++unit;
        }
    }
    std::string text = fmt::format("{:.1f}", value);
    while (text.ends_with('0'))
        text.pop_back();
    if (text.ends_with('.'))
        text.pop_back();
    return fmt::format("{} {}", text, kUnits[unit]);
}

std::string formatDuration(double seconds, const LocalizedTextLookup& localizedText)
{
    if (seconds < 0)
        return localizedText("Never");
    if (seconds == 0)
        return localizedText("Always");
    // No caller passes more than fits a 64-bit count of seconds; such a value, or one that is
    // no number, is shown as the largest one rather than taken through undefined conversion.
    constexpr double kLargest = 9.2e18;
    std::int64_t whole = std::isnan(seconds) || seconds >= kLargest ? static_cast<std::int64_t>(kLargest)
                                                                    : static_cast<std::int64_t>(seconds);
    std::int64_t hours = whole / 3600;
    std::int64_t minutes = whole / 60 - hours * 60;
    return fmt::format("{:02}:{:02}", hours, minutes);
}

std::string formatHexBytes(std::string_view separator, std::int64_t value)
{
    auto bits = static_cast<std::uint64_t>(value);
    std::string text;
    for (int shift = 48; shift >= 0; shift -= 8) {
        if (shift != 48)
            text.append(separator);
        text += fmt::format("{:02X}", (bits >> shift) & 0xFF);
    }
    return text;
}

} // namespace vu
