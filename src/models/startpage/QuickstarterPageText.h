#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/TraitCollection.h"

#include <array>
#include <string>
#include <string_view>

namespace vu {

// The pieces of text the start page's groups and engines are written with.

// A file path as the page's image addresses carry it: query-encoded, "&" and "=" included.
std::string pathEncoded(std::string_view path);
// A tile's address as the page hands it back: "http(s)://" as "web…", "file://" as "xfile://".
std::string startPageAddress(std::string_view address);
// Seconds since the reference date in the shortest text that reads back to the same number.
std::string renderTimestamp(double seconds);

struct IconSizes {
    std::array<int, 3> tiles;
    int search { 44 };
};
// A phone's tiles follow its screen's shorter side; every other device has fixed sizes.
IconSizes iconSizesFor(platform::UserInterfaceIdiom, platform::Size screen);

} // namespace vu
