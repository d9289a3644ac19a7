#pragma once

#include "platform/ui/Color.h"

#include <string>
#include <string_view>

namespace vu {

// Colours kept as text in the settings: "#rrggbb", or "#aarrggbb" with alpha first; the "#" is
// optional and blanks around are ignored. Text that holds no hexadecimal number reads as black.
platform::Color colorFromHexString(std::string_view text);

// "#" and six lower-case hexadecimal digits for red, green and blue; alpha is not written.
// Components outside 0 to 1 are clamped, so the text always has the six digits the settings keep.
std::string hexString(const platform::Color&);

// The CSS colour the text markers inject into pages, alpha as a percentage: "rgb(255,0,0,50%)".
std::string cssRGBAString(const platform::Color&);

// The colour with red, green and blue multiplied by `factor`, opaque.
platform::Color multipliedColor(const platform::Color&, double factor);

} // namespace vu
