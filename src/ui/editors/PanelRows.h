#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vu {

// The kinds of rows of a panel description, by their "type". The numbers are the format of the
// panel descriptions among the resources.
namespace PanelRowType {
inline constexpr std::int64_t kSwitch = 1;
inline constexpr std::int64_t kPopup = 2;
inline constexpr std::int64_t kTextField = 3;
inline constexpr std::int64_t kLabelButton = 4;
inline constexpr std::int64_t kTimeInterval = 5;
inline constexpr std::int64_t kButton = 6;
inline constexpr std::int64_t kActionLink = 7;
inline constexpr std::int64_t kColor = 8;
inline constexpr std::int64_t kNumber = 9;
inline constexpr std::int64_t kMultiPopup = 10;
inline constexpr std::int64_t kIcon = 11;
inline constexpr std::int64_t kSlider = 12;
inline constexpr std::int64_t kListConfiguration = 13;
inline constexpr std::int64_t kToolbarPreview = 15;
inline constexpr std::int64_t kTwoColors = 17;
inline constexpr std::int64_t kInfo = 18;
inline constexpr std::int64_t kExportImport = 19;
inline constexpr std::int64_t kColorScheme = 20;
inline constexpr std::int64_t kKeys = 21;
inline constexpr std::int64_t kTextView = 22;
inline constexpr std::int64_t kModuleSettings = 23;
inline constexpr std::int64_t kDeleteMenu = 24;
inline constexpr std::int64_t kStringList = 52;
inline constexpr std::int64_t kListPlaceholder = 99;
// Rows of the user's own profile.
inline constexpr std::int64_t kUserSwitch = 101;
inline constexpr std::int64_t kUserPopup = 102;
inline constexpr std::int64_t kUserTextField = 103;
inline constexpr std::int64_t kUserAvatar = 104;
inline constexpr std::int64_t kUserTimeInterval = 105;
inline constexpr std::int64_t kUserButton = 106;
inline constexpr std::int64_t kUserList = 107;
// Items up to this type are left out when their "required" condition is false.
inline constexpr std::int64_t kLastConditionalType = 199;
// Rows of a service account.
inline constexpr std::int64_t kAccountTextField = 203;
inline constexpr std::int64_t kAccountAction = 204;
inline constexpr std::int64_t kAccountInfo = 205;
inline constexpr std::int64_t kAccountButton = 206;
inline constexpr std::int64_t kAccountImage = 207;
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
