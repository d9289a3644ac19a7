// The platform's language facilities that the interface languages stand on: the person's
// preferred languages, names of languages and regions, and the shipped translator.

#include "platform/foundation/Locale.h"
#include "platform/runloop/RunLoop.h"
#include "platform/services/TranslationService.h"

#include <gtest/gtest.h>

#include <map>

namespace vu::test {
namespace {

    // One whole environment and the languages expected from it; a variable missing from the map
    // counts as unset.
    struct EnvironmentCase {
        std::map<std::string, std::string> variables;
        std::vector<std::string> expected;
    };

    // LANGUAGE is a list and goes first, with its empty entries skipped; then comes one of LC_ALL,
    // LC_MESSAGES and LANG, in that order. Encoding and modifier are cut off, so "sv_SE@euro"
    // becomes "sv-SE", and C and POSIX name no language.
    TEST(PlatformLocale, ReadsThePreferredLanguagesFromTheEnvironmentInGettextOrder)
    {
        const EnvironmentCase cases[] = {
            { {}, {} },
            { { { "LANG", "de_AT.UTF-8" } }, { "de-AT" } },
            { { { "LANG", "de_DE.UTF-8" }, { "LC_MESSAGES", "fr_CA" }, { "LC_ALL", "sv_SE@euro" } }, { "sv-SE" } },
            { { { "LANG", "de_DE.UTF-8" }, { "LC_MESSAGES", "fr_CA" } }, { "fr-CA" } },
            { { { "LANGUAGE", "pt_BR:pt::en" }, { "LANG", "en_US.UTF-8" } }, { "pt-BR", "pt", "en", "en-US" } },
            { { { "LANGUAGE", "" }, { "LC_ALL", "" }, { "LANG", "C.UTF-8" } }, {} },
            { { { "LANG", "POSIX" } }, {} },
        };
        for (const auto& [variables, expected] : cases) {
            // The lookup stands in for getenv, with null for an unset variable, so the result does
            // not depend on the machine's own environment.
            auto languages = platform::Locale::preferredLanguages([&](const char* name) -> const char* {
                auto found = variables.find(name);
                return found == variables.end() ? nullptr : found->second.c_str();
            });
            EXPECT_EQ(languages, expected) << (variables.empty() ? "nothing set" : variables.begin()->second);
        }
    }

    struct LocalizationCase {
        std::vector<std::string> localizations;
        std::vector<std::string> preferences;
        std::optional<std::string> expected;
    };

    // The order of the preferences counts, not that of the localizations. "de-AT" falls back to
    // "de", and "pt-br" matches "pt-BR" in spite of its case. When nothing fits, "en" is expected
    // even behind "de"; without "en" it is the first one, and an empty list gives no value.
    TEST(PlatformLocale, PicksTheLocalizationThatFitsThePreferencesBest)
    {
        const LocalizationCase cases[] = {
            { { "de", "en" }, { "de-AT", "en" }, "de" },
            { { "de", "en", "pt-BR", "pt" }, { "pt-br" }, "pt-BR" },
            { { "de", "en" }, { "fr", "de" }, "de" },
            { { "de", "en" }, { "fr" }, "en" },
            { { "de", "it" }, {}, "de" },
            { {}, { "de" }, std::nullopt },
        };
        for (const auto& [localizations, preferences, expected] : cases)
            EXPECT_EQ(platform::Locale::preferredLocalization(localizations, preferences), expected);
    }

    TEST(PlatformLocale, NamesLanguagesAndRegionsInTheLocalesLanguage)
    {
        platform::Locale german("de-AT");
        EXPECT_EQ(german.localizedStringForLanguageCode("de"), "Deutsch");
        EXPECT_EQ(german.localizedStringForRegionCode("at"), "Österreich");
        // A code without a name gives an empty value, not the code itself.
        EXPECT_EQ(german.localizedStringForLanguageCode("xx"), std::nullopt);
        EXPECT_EQ(german.localizedStringForRegionCode("QQ"), std::nullopt);
        EXPECT_EQ(platform::Locale("es").capitalized("español de méxico"), "Español De México");
    }

    TEST(PlatformTranslation, TheShippedTranslatorOffersNothing)
    {
        auto service = platform::TranslationService::shared();
        EXPECT_TRUE(service->supportedLanguages().empty());
        EXPECT_EQ(service->status("en", "de"), platform::LanguageAvailabilityStatus::unsupported);

        // A session is made even for an unsupported pair; the failure arrives through the
        // completion handler.
        auto session = service->makeSession({ "en", "de" });
        ASSERT_TRUE(session);
        int responses = 0;
        std::optional<platform::Error> failure;
        session->translations({ { "Hello", "Hello" } }, [&](const auto&) { ++responses; },
            [&](std::optional<platform::Error> error) { failure = error; });
        // The handlers may run later than the call, so the loop is drained before the checks.
        platform::RunLoop::main().runUntilIdle();
        EXPECT_EQ(responses, 0);
        EXPECT_TRUE(failure);
    }

} // namespace
} // namespace vu::test
