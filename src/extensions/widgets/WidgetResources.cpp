/*
 * Creates the bundle and its string tables on first use and keeps one of each for the process, so
 * a language chosen here holds for later lookups from anywhere.
 */
#include "extensions/widgets/WidgetResources.h"

#include "extensions/shared/ExtensionStrings.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Image.h"

namespace vu::widgets {

namespace {

    constexpr std::string_view kFolder = "widgets";

    extensions::ExtensionStrings& strings()
    {
        // Calling bundle() here finishes that static first, so it is also destroyed after the
        // tables built on it.
        static extensions::ExtensionStrings s_strings(WidgetResources::bundle());
        return s_strings;
    }

} // namespace

const platform::Bundle& WidgetResources::bundle()
{
    static const platform::Bundle s_bundle(platform::Bundle::main().resourcePath() / kFolder);
    return s_bundle;
}

std::shared_ptr<platform::Image> WidgetResources::icon()
{
    return platform::Image::named("Icon", bundle());
}

std::string WidgetResources::localizedString(std::string_view key) { return strings().text(key); }

void WidgetResources::setLanguage(std::string language) { strings().setLanguage(std::move(language)); }

} // namespace vu::widgets
