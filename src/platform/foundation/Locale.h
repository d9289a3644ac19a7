#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A language and region setting, named by a language identifier such as "de", "pt-BR" or
// "zh-Hant-TW". Gives the names of languages and regions as that locale writes them.
class Locale {
public:
    explicit Locale(std::string identifier);

    const std::string& identifier() const { return m_identifier; }
    // The region the identifier names ("GB" for "en-GB", "TW" for "zh-Hant-TW"); nothing
    // when it names none.
    std::optional<std::string> regionCode() const;

    // The language's name in this locale's language ("de" in a German locale: "Deutsch");
    // nothing when no name is known for the code.
    std::optional<std::string> localizedStringForLanguageCode(std::string_view languageCode) const;
    // The region's name in this locale's language ("AT" in a German locale: "Österreich");
    // the code is read without regard to case; nothing when no name is known for it.
    std::optional<std::string> localizedStringForRegionCode(std::string_view regionCode) const;
    // Every word begins with a capital letter and goes on in small letters, by the rules of
    // this locale's language.
    std::string capitalized(std::string_view text) const;

    // The locale the person's formats follow: the first preferred language, else English.
    static Locale current();

    // The languages the person prefers, most wanted first, as identifiers ("de-AT"): the
    // entries of LANGUAGE, then the locale of LC_ALL, LC_MESSAGES or LANG (the first that
    // is set). "C" and "POSIX" name no language.
    static std::vector<std::string> preferredLanguages();
    using EnvironmentReader = std::function<const char*(const char* name)>;
    static std::vector<std::string> preferredLanguages(const EnvironmentReader&);

    // Of the localizations an app ships, the one to use for these preferences: the first
    // preference that one of them matches exactly (without regard to case), else the first
    // whose language matches a preference's language; "en", then the first localization,
    // when no preference matches. Nothing when there are no localizations.
    static std::optional<std::string> preferredLocalization(
        std::span<const std::string> localizations, std::span<const std::string> preferences);

private:
    std::string m_identifier;
};

} // namespace platform
