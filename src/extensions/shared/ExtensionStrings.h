#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class Bundle;
}

namespace vu::extensions {

// An extension's own text tables, "<language>.lproj/Localizable.strings" in its folder among the
// app's resources, in English and German. A key without a text shows as itself.
class ExtensionStrings {
public:
    explicit ExtensionStrings(const platform::Bundle&);

    // The text of the key in the table of the chosen language, else of the user's.
    std::string text(std::string_view key);
    // Chooses the table of the language (for tests and a --language option); empty: the user's.
    void setLanguage(std::string language) { m_chosenLanguage = std::move(language); }

private:
    std::string languageToUse() const;

    const platform::Bundle& m_bundle;
    std::string m_chosenLanguage;
    std::optional<std::string> m_loadedLanguage;
    std::map<std::string, std::string, std::less<>> m_table;
};

} // namespace vu::extensions
