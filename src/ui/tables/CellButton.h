#pragma once

#include "platform/ui/Button.h"

#include <memory>
#include <optional>
#include <string_view>

namespace platform {
class Button;
class Image;
}

namespace vu {

// The system symbol of that name, else the image resource of that name.
std::shared_ptr<platform::Image> cellButtonImage(std::string_view name);

// Gives a row's round button its look: the image at the large symbol scale, 2-point content
// insets and the system background behind it.
void configureCellButton(std::shared_ptr<platform::Image>, platform::Button&);
// The general form: the image at a symbol scale, `imagePadding` between image and title unless
// `noPadding`, 2-point content insets, and the background colour when one is given.
void configureCellButton(std::shared_ptr<platform::Image>, platform::ButtonConfiguration::SymbolScale, double imagePadding,
    bool noPadding, std::optional<platform::Color> background, platform::Button&);

} // namespace vu
