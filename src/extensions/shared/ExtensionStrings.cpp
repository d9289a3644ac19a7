/*
 * Looks up texts in a property list chosen by language. Each call settles the language first and
 * reloads the table if it differs from the one loaded, so a new choice or a changed user
 * preference takes effect at the next lookup.
 */
#include "extensions/shared/ExtensionStrings.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/PropertyList.h"

#include <vector>

namespace vu::extensions {

namespace {

    constexpr std::string_view kTableFileName = "Localizable.strings";

} // namespace

// The bundle is kept by reference and must outlive this object.
ExtensionStrings::ExtensionStrings(const platform::Bundle& bundle)
    : m_bundle(bundle)
{
}

std::string ExtensionStrings::languageToUse() const
{
    if (!m_chosenLanguage.empty())
        return m_chosenLanguage;
    static const std::vector<std::string> kLocalizations { "en", "de" };
    auto preferences = platform::Locale::preferredLanguages();
    return platform::Locale::preferredLocalization(kLocalizations, preferences).value_or("en");
}

std::string ExtensionStrings::text(std::string_view key)
{
    auto language = languageToUse();
    if (m_loadedLanguage != language) {
        // Noted before the read, so a missing or unreadable file is not tried again at each
        // lookup; the table stays empty and keys come back as themselves.
        m_loadedLanguage = language;
        m_table.clear();
        auto value = platform::readPropertyListFile(m_bundle.resourcePath() / (language + ".lproj") / kTableFileName);
        if (auto* dictionary = value ? value->dictionary() : nullptr) {
            for (auto& [name, text] : *dictionary) {
                if (auto* string = text.string())
                    m_table.emplace(name, *string);
            }
        }
    }
    auto found = m_table.find(key);
    return found == m_table.end() ? std::string(key) : found->second;
}

} // namespace vu::extensions
