/*
 * Looks up language and region facts through ICU and works out which languages the environment
 * asks for. A Locale keeps only its identifier string, and each lookup builds the ICU locale from
 * it afresh. Both name lookups send ICU's answer through one filter that turns an echoed code into
 * nothing. Choosing a translation takes two steps: preferredLanguages() yields identifiers in
 * order of preference, and preferredLocalization() matches such a list against the localizations
 * on offer by comparing text, without ICU.
 */
#include "platform/foundation/Locale.h"

#include "platform/foundation/ASCIIText.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace platform {

namespace {

    // When ICU reports a failure for the tag, the root locale stands in, so callers have no error
    // to handle. Root names no region, so regionCode() then gives nothing.
    icu::Locale icuLocale(std::string_view identifier)
    {
        UErrorCode status = U_ZERO_ERROR;
        auto locale = icu::Locale::forLanguageTag(icu::StringPiece(identifier.data(), identifier.size()), status);
        if (U_FAILURE(status))
            return icu::Locale::getRoot();
        return locale;
    }

    std::string toUTF8(const icu::UnicodeString& text)
    {
        std::string result;
        text.toUTF8String(result);
        return result;
    }

    std::string asciiUppercased(std::string_view text)
    {
        std::string result(text);
        // The lambda takes an unsigned char because toupper() is undefined for negative values,
        // which a plain char can hold for bytes above 127.
        std::ranges::transform(result, result.begin(), [](unsigned char character) {
            return static_cast<char>(std::toupper(character));
        });
        return result;
    }

    // ICU answers a code it has no name for with the code itself.
    std::optional<std::string> knownName(const icu::UnicodeString& name, std::string_view code)
    {
        auto text = toUTF8(name);
        // Case is ignored because the region lookup asks ICU about the uppercased code but passes
        // the caller's spelling here: an echoed "XQ" must still count as the code "xq".
        if (text.empty() || asciiLowercased(text) == asciiLowercased(code))
            return std::nullopt;
        return text;
    }

    // "de_AT.UTF-8@euro" → "de-AT"; nothing for the C locale or an empty value.
    std::optional<std::string> languageFromLocaleName(std::string_view name)
    {
        // The cut comes before the comparison so that "C.UTF-8" is seen as "C". With neither mark
        // present, find_first_of() gives npos and the whole name stays.
        name = name.substr(0, name.find_first_of(".@"));
        if (name.empty() || name == "C" || name == "POSIX")
            return std::nullopt;
        std::string identifier(name);
        std::ranges::replace(identifier, '_', '-');
        return identifier;
    }

    std::string_view languagePart(std::string_view identifier)
    {
        return identifier.substr(0, identifier.find('-'));
    }

    bool equalIgnoringCase(std::string_view first, std::string_view second)
    {
        return asciiLowercased(first) == asciiLowercased(second);
    }

} // namespace

Locale::Locale(std::string identifier)
    : m_identifier(std::move(identifier))
{
}

Locale Locale::current()
{
    auto languages = preferredLanguages();
    return Locale(languages.empty() ? std::string("en") : std::move(languages.front()));
}

std::optional<std::string> Locale::regionCode() const
{
    // getCountry() points into the temporary ICU locale, so the text is copied into a string
    // within the same statement.
    std::string region = icuLocale(m_identifier).getCountry();
    if (region.empty())
        return std::nullopt;
    return region;
}

std::optional<std::string> Locale::localizedStringForLanguageCode(std::string_view languageCode) const
{
    if (languageCode.empty())
        return std::nullopt;
    icu::UnicodeString name;
    // Two locales take part: the one asked about, and this one, in whose language the answer is
    // written.
    icuLocale(languageCode).getDisplayLanguage(icuLocale(m_identifier), name);
    return knownName(name, languageCode);
}

std::optional<std::string> Locale::localizedStringForRegionCode(std::string_view regionCode) const
{
    if (regionCode.empty())
        return std::nullopt;
    auto region = asciiUppercased(regionCode);
    icu::UnicodeString name;
    // The empty language makes a locale of a region alone. ICU wants a terminated string here,
    // which the uppercased copy provides and a string_view need not.
    icu::Locale("", region.c_str()).getDisplayCountry(icuLocale(m_identifier), name);
    return knownName(name, regionCode);
}

std::string Locale::capitalized(std::string_view text) const
{
    auto unicodeText = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
    // With no break iterator given, ICU finds the word boundaries itself by the rules of the
    // locale.
    unicodeText.toTitle(nullptr, icuLocale(m_identifier));
    return toUTF8(unicodeText);
}

std::vector<std::string> Locale::preferredLanguages()
{
    return preferredLanguages([](const char* name) { return std::getenv(name); });
}

std::vector<std::string> Locale::preferredLanguages(const EnvironmentReader& environment)
{
    std::vector<std::string> languages;
    // Keeps the first place of a repeated language: LANGUAGE="de_AT:de" with LANG="de_AT.UTF-8"
    // gives "de-AT", "de", and the last "de-AT" is dropped.
    auto add = [&](std::string_view localeName) {
        auto language = languageFromLocaleName(localeName);
        if (language && std::ranges::find(languages, *language) == languages.end())
            languages.push_back(std::move(*language));
    };
    if (const char* list = environment("LANGUAGE")) {
        std::string_view entries(list);
        while (!entries.empty()) {
            auto end = entries.find(':');
            add(entries.substr(0, end));
            // The npos case needs its own branch: npos + 1 wraps to 0, which would take the same
            // entry again without end.
            entries = end == std::string_view::npos ? std::string_view() : entries.substr(end + 1);
        }
    }
    for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const char* value = environment(name);
        // A variable set to nothing counts as unset, but the first one with text ends the search
        // even if it names no language: LC_ALL=C hides LANG=de_DE.
        if (value && *value) {
            add(value);
            break;
        }
    }
    return languages;
}

std::optional<std::string> Locale::preferredLocalization(
    std::span<const std::string> localizations, std::span<const std::string> preferences)
{
    if (localizations.empty())
        return std::nullopt;
    // Each preference is tried both ways before the next one gets its turn. With "fr" and "de" on
    // offer, the preferences "de-AT", "fr" give "de", although "fr" would match exactly.
    for (const auto& preference : preferences) {
        auto exact = std::ranges::find_if(
            localizations, [&](const auto& localization) { return equalIgnoringCase(localization, preference); });
        if (exact != localizations.end())
            return *exact;
        // Region and script play no part here: "pt-BR" accepts "pt" or "pt-PT", whichever is
        // listed first.
        auto sameLanguage = std::ranges::find_if(localizations, [&](const auto& localization) {
            return equalIgnoringCase(languagePart(localization), languagePart(preference));
        });
        if (sameLanguage != localizations.end())
            return *sameLanguage;
    }
    if (std::ranges::find(localizations, "en") != localizations.end())
        return std::string("en");
    return localizations.front();
}

} // namespace platform
