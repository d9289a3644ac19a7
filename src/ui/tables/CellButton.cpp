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
    auto configuration = button.configuration().value_or(platform::ButtonConfiguration {});
    configuration.contentInsets = { 2, 2, 2, 2 };
    configuration.preferredSymbolScale = platform::ButtonConfiguration::SymbolScale::Large;
    configuration.image = std::move(image);
    configuration.backgroundColor = platform::Color::systemBackground();
    button.setConfiguration(std::move(configuration));
}

} // namespace vu
