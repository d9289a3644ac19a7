#include "extensions/widgets/DownloadLiveActivity.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>

namespace vu::widgets::DownloadLiveActivity {

namespace {

    constexpr double kUnit = 1024;
    // 64-bit sizes end within exbibytes.
    constexpr std::array<std::string_view, 7> kUnits { "B", "KB", "MB", "GB", "TB", "PB", "EB" };

    Arc arc(double side, double lineWidth, double percentage)
    {
        return { { side / 2, side / 2 }, side / 2 - lineWidth, -90, 3.6 * percentage - 90, lineWidth };
    }

} // namespace

double percentage(const ContentState& state)
{
    auto total = std::max<double>(static_cast<double>(state.totalSize), 1);
    return static_cast<double>(state.currentSize) / total * 100;
}

std::string percentageText(double percentage)
{
    return fmt::format("{}%", static_cast<long long>(std::trunc(percentage)));
}

std::string sizeLine(const ContentState& state)
{
    return fmt::format("{:.2f} KB / {:.2f} KB", static_cast<double>(state.currentSize) / kUnit,
        static_cast<double>(state.totalSize) / kUnit);
}

std::pair<std::string, std::string> compactSizeTexts(const ContentState& state)
{
    auto current = static_cast<double>(state.currentSize);
    auto total = static_cast<double>(state.totalSize);
    auto largest = std::max(current, total);
    std::size_t unit = 0;
    for (double next = kUnit; next <= largest && unit + 1 < kUnits.size(); next *= kUnit) {
        current /= kUnit;
        total /= kUnit;
        ++unit;
    }
    if (total < 100)
        return { fmt::format("{:.1f}/", current), fmt::format("{:.1f}{}", total, kUnits[unit]) };
    return { fmt::format("{:.0f}/", current), fmt::format("{:.0f}{}", total, kUnits[unit]) };
}

RingStyle lockScreenRing()
{
    return { 48, 4, 3, 12, platform::Color::whiteColor() };
}

RingStyle expandedRing()
{
    return { 56, 4, 3, 13, std::nullopt };
}

RingStyle compactRing()
{
    return { 30, 3, 3, 8, std::nullopt };
}

Arc trackArc(const RingStyle& style)
{
    return arc(style.side, style.trackLineWidth, 100);
}

Arc progressArc(const RingStyle& style, double percentage)
{
    return arc(style.side, style.arcLineWidth, percentage);
}

platform::Color trackColor()
{
    return platform::Color::white(0.3);
}

platform::Color progressColor()
{
    return platform::Color::systemYellow();
}

} // namespace vu::widgets::DownloadLiveActivity
