#include "extensions/widgets/WidgetResources.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Image.h"

#include <map>
#include <optional>

namespace vu::widgets {

namespace {

    constexpr std::string_view kFolder = "widgets";
    constexpr std::string_view kTableFileName = "Localizable.strings";

    struct Strings {
        std::string language;
        std::map<std::string, std::string, std::less<>> table;
    };

    std::string& chosenLanguage()
    {
        static std::string s_language;
        return s_language;
    }

    std::string languageToUse()
    {
        if (!chosenLanguage().empty())
            return chosenLanguage();
        static const std::vector<std::string> kLocalizations { "en", "de" };
        auto preferences = platform::Locale::preferredLanguages();
        return platform::Locale::preferredLocalization(kLocalizations, preferences).value_or("en");
    }

    std::map<std::string, std::string, std::less<>> readTable(std::string_view language)
    {
        std::map<std::string, std::string, std::less<>> table;
        auto folder = WidgetResources::bundle().resourcePath() / (std::string(language) + ".lproj");
        auto value = platform::readPropertyListFile(folder / kTableFileName);
        auto* dictionary = value ? value->dictionary() : nullptr;
        if (!dictionary)
            return table;
        for (auto& [key, text] : *dictionary) {
            if (auto* string = text.string())
                table.emplace(key, *string);
        }
        return table;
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

std::string WidgetResources::localizedString(std::string_view key)
{
    static std::optional<Strings> s_strings;
    auto language = languageToUse();
    if (!s_strings || s_strings->language != language)
        s_strings = Strings { language, readTable(language) };
    auto found = s_strings->table.find(key);
    return found == s_strings->table.end() ? std::string(key) : found->second;
}

void WidgetResources::setLanguage(std::string language)
{
    chosenLanguage() = std::move(language);
}

} // namespace vu::widgets
