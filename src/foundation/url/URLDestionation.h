#pragma once

#include <cstdint>
#include <optional>

namespace vu {

// Where an address is to be opened. The raw values are stored and passed between windows,
// so each case keeps its number.
enum class URLDestionation : int {
    standard = 0, // the active tab
    currentTab = 1, // the active tab
    newTab = 2, // a new tab in front
    backgroundTab = 3, // a new tab behind the active one
    newTabInTwin = 4, // a new tab in front in the other pane of a twin window
    backgroundTabInTwin = 5, // a new background tab in the other pane
    download = 6, // the user's download manager, the active tab as the source
    qrCode = 7, // the QR code of the absolute address
    sharesheet = 8, // the system share sheet
    defaultBrowser = 9, // the system opens it outside the app
    activateTab = 10, // the open tab whose identifier is the resource specifier
    askUser = 11, // current, new or background tab, as the user chooses
    editBookmark = 12, // the bookmark editor for the bookmark the title names
};

// The destination of a stored raw value; nothing outside 0 to 12.
constexpr std::optional<URLDestionation> urlDestionationFromRawValue(std::int64_t rawValue)
{
    if (rawValue < 0 || rawValue > static_cast<std::int64_t>(URLDestionation::editBookmark))
        return std::nullopt;
    return static_cast<URLDestionation>(rawValue);
}

} // namespace vu
