/*
 * Finds images for row buttons and applies a common look to the buttons. The short form of
 * configureCellButton() passes fixed values to the general one, which edits the button's
 * configuration and sets it back.
 */
#include "ui/tables/CellButton.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"

namespace vu {

std::shared_ptr<platform::Image> cellButtonImage(std::string_view name)
{
    if (auto symbol = platform::Image::systemImage(name))
        return symbol;
    return platform::Image::named(name);
}

void configureCellButton(std::shared_ptr<platform::Image> image, platform::Button& button)
{
    // The 0 has no effect: noPadding is true, so the button's present image padding stays.
    configureCellButton(std::move(image), platform::ButtonConfiguration::SymbolScale::Large, 0, true,
        platform::Color::systemBackground(), button);
}

void configureCellButton(std::shared_ptr<platform::Image> image, platform::ButtonConfiguration::SymbolScale scale,
    double imagePadding, bool noPadding, std::optional<platform::Color> background, platform::Button& button)
{
    // Starts from the button's current configuration, so whatever isn't set below, such as a
    // background when none is given, keeps its value.
    auto configuration = button.configuration().value_or(platform::ButtonConfiguration {});
    if (!noPadding)
        configuration.imagePadding = imagePadding;
    configuration.contentInsets = { 2, 2, 2, 2 };
    configuration.preferredSymbolScale = scale;
    configuration.image = std::move(image);
    if (background)
        configuration.backgroundColor = std::move(background);
    button.setConfiguration(std::move(configuration));
}

} // namespace vu
