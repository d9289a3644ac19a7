#include "platform/ui/TypeIdentifier.h"

#include <array>
#include <utility>

namespace platform {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kParents { {
    { kTypeText, kTypeData },
    { kTypePlainText, kTypeText },
    { kTypeURL, kTypeData },
    { kTypeFileURL, kTypeURL },
    { kTypeImage, kTypeData },
    { kTypePNG, kTypeImage },
    { kTypeJPEG, kTypeImage },
    { kTypeBookmark, kTypeData },
    { kTypeInternetLocation, kTypeData },
} };

std::string_view parentOf(std::string_view type)
{
    for (auto& [child, parent] : kParents) {
        if (child == type)
            return parent;
    }
    return type == kTypeData ? std::string_view {} : kTypeData;
}

} // namespace

bool typeConforms(std::string_view type, std::string_view parent)
{
    for (auto current = type; !current.empty(); current = parentOf(current)) {
        if (current == parent)
            return true;
    }
    return false;
}

} // namespace platform
