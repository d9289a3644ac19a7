/*
 * Looks up interface text through the shared LocaleManager and fills placeholders in it. Both
 * formatting functions start from localizedString, so a key without a text is formatted like any
 * other text.
 */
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
    // Only the first match is replaced and the function returns at once, so the inserted argument
    // is never searched. A text with neither form comes back unchanged.
    for (std::string_view placeholder : { std::string_view("%1$@"), std::string_view("%@") }) {
        if (auto position = format.find(placeholder); position != std::string::npos)
            return format.replace(position, placeholder.size(), argument);
    }
    return format;
}

std::string localizedFormat(std::string_view key, std::string_view first, std::string_view second)
{
    auto format = localizedString(key);
    // In one pass over the text, so that an argument's own text is never taken for a placeholder.
    std::string filled;
    for (std::size_t position = 0; position < format.size();) {
        // Near the end substr gives fewer than four characters, which match neither placeholder
        // and are copied singly.
        auto placeholder = std::string_view(format).substr(position, 4);
        if (placeholder == "%1$@" || placeholder == "%2$@") {
            // Order in the text is free: "%2$@ of %1$@" with "3" and "10" gives "10 of 3".
            filled += placeholder[1] == '1' ? first : second;
            position += placeholder.size();
        } else
            filled += format[position++];
    }
    return filled;
}

std::string interfaceLanguageCode()
{
    const auto& language = LocaleManager::shared().language();
    return language == LocaleManager::kSystemLanguage ? localizedString("LanguageCode") : language;
}

} // namespace vu
