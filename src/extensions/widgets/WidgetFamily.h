#pragma once

#include "platform/ui/Geometry.h"

#include <optional>
#include <string_view>

namespace vu::widgets {

// The sizes a widget comes in, with the size of each in points.
enum class WidgetFamily { Small, Medium, Large };

platform::Size widgetSize(WidgetFamily);
std::string_view familyName(WidgetFamily);
std::optional<WidgetFamily> familyNamed(std::string_view);

} // namespace vu::widgets
