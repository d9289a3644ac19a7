#include "foundation/locale/LocalizedString.h"

#include "foundation/locale/LocaleManager.h"

namespace vu {

std::string localizedString(std::string_view key)
{
    return LocaleManager::shared().localizedText(key);
}

std::string localizedFormat(std::string_view key, std::string_view argument)
{
    auto format = localizedString(key);
    for (std::string_view placeholder : { std::string_view("%1$@"), std::string_view("%@") }) {
        if (auto position = format.find(placeholder); position != std::string::npos)
            return format.replace(position, placeholder.size(), argument);
    }
    return format;
}

std::string interfaceLanguageCode()
{
    const auto& language = LocaleManager::shared().language();
    return language == LocaleManager::kSystemLanguage ? localizedString("LanguageCode") : language;
}

} // namespace vu
