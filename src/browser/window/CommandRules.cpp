/*
 * Holds the arithmetic and text rules behind a pane's commands as functions without state, so each
 * result depends only on the arguments.
 */
#include "browser/window/CommandRules.h"

#include <algorithm>

namespace vu {

int increasedTextSize(int percent)
{
    // The thresholds are inclusive here and exclusive on the way down, so steps across a boundary
    // undo each other: 200 goes up by 25 to 225, and 225 goes down by 25 to 200.
    int step = percent >= 300 ? 50 : percent >= 200 ? 25 : percent >= 180 ? 10 : 5;
    return std::min(percent + step, 600);
}

int decreasedTextSize(int percent)
{
    int step = percent > 300 ? 50 : percent > 200 ? 25 : percent > 180 ? 10 : 5;
    return std::max(percent - step, 20);
}

int nextScrollbarMode(int mode)
{
    switch (mode) {
    case 0:
        return 1;
    case 1:
        return 2;
    default:
        return 0;
    }
}

std::optional<std::string> otherAppAddress(ToolbarItemType command, const std::string& address)
{
    auto separator = address.find("://");
    auto withScheme = [&](std::string_view scheme) {
        return separator == std::string::npos ? address : std::string(scheme) + address.substr(separator);
    };
    switch (command) {
    case ToolbarItemType::openInApp:
        return address;
    case ToolbarItemType::openInGoodreader:
        return separator == std::string::npos ? address : "g" + address;
    case ToolbarItemType::openInCalendar:
        return withScheme("webcal");
    case ToolbarItemType::openInVLC:
        return withScheme("vlc");
    default:
        return std::nullopt;
    }
}

} // namespace vu
