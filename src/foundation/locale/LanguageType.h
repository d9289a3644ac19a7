#pragma once

#include <optional>

namespace vu {

// The kind of an interface language; the raw values are those the settings screens know.
enum class LanguageType : int {
    system = 0, // follow the system's preferred language; only the entry "system"
    standard = 1, // a localization among the app's resources ("<code>.lproj")
    translated = 2, // a text table made by on-device translation ("<code>.strings")
    loadable = 3, // a language the device can translate into, not loaded yet
};

inline std::optional<LanguageType> languageTypeFromRawValue(int rawValue)
{
    if (rawValue < 0 || rawValue > 3)
        return std::nullopt;
    return static_cast<LanguageType>(rawValue);
}

} // namespace vu
