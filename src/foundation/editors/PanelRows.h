#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vu {

// The kinds of rows of a panel description, by their "type".
namespace PanelRowType {
inline constexpr std::int64_t kSwitch = 1;
inline constexpr std::int64_t kPopup = 2;
inline constexpr std::int64_t kTextField = 3;
inline constexpr std::int64_t kLabelButton = 4;
inline constexpr std::int64_t kButton = 6;
inline constexpr std::int64_t kNumber = 9;
inline constexpr std::int64_t kKeys = 21;
inline constexpr std::int64_t kTextView = 22;
inline constexpr std::int64_t kModuleSettings = 23;
inline constexpr std::int64_t kStringList = 52;
inline constexpr std::int64_t kListPlaceholder = 99;
}

// Appends the keys of a comma-separated list ("shows", "hides", "requires") to `keys`.
inline void appendPanelKeys(std::vector<std::string>& keys, std::string_view text)
{
    while (true) {
        auto comma = text.find(',');
        keys.emplace_back(text.substr(0, comma));
        if (comma == std::string_view::npos)
            return;
        text.remove_prefix(comma + 1);
    }
}

} // namespace vu
