#pragma once

#include <string_view>
#include <vector>

namespace vu {

// The parts of the text between the separators, empty ones included ("a..b" gives "a", "",
// "b"); views into the text, which must outlive them.
inline std::vector<std::string_view> splitAt(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    while (true) {
        auto position = text.find(separator);
        parts.push_back(text.substr(0, position));
        if (position == std::string_view::npos)
            return parts;
        text.remove_prefix(position + 1);
    }
}

} // namespace vu
