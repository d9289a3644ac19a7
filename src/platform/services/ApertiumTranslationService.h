#pragma once

#include "platform/services/TranslationService.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// On-device translation with Apertium, the desktop's offline translator. Its installed pairs
// ("modes") that translate from English decide the languages; a batch is one run of the pair's
// pipeline in null-flush mode, fed and read on a thread of its own (NullFlushProcess), whose
// answers are checked and come back one by one. A translator that dies, stays silent for longer
// than the bound or answers wrongly ends the batch with an error; the answers before it stand.
class ApertiumTranslationService final : public TranslationService,
                                         public std::enable_shared_from_this<ApertiumTranslationService> {
public:
    // Runs the pipeline of a mode file in null-flush mode, with unknown words unmarked.
    static std::vector<std::string> defaultCommand();

    struct Configuration {
        std::filesystem::path modesFolder { "/usr/share/apertium/modes" };
        // Runs the pipeline of the mode file that is appended as the last argument, with each
        // text ended by a NUL and answered with one.
        std::vector<std::string> command { defaultCommand() };
        // How long the translator may go without an answer before the batch fails.
        std::chrono::duration<double> answerTimeout { 30.0 };
    };

    // The language each pair from English gives, and its mode. Left out: the Valencian and the
    // 2017-spelling variants of Catalan (variants that a language code and a region cannot
    // name: each would be another "Català" in the list), Esperanto's alternative pipelines, and
    // every mode of English to Serbo-Croatian (Bosnian, Croatian, Serbian): that direction leaves
    // the translator's marks ("Add# to"), writes "parquote" for a quotation mark and leaves much of
    // a sentence English, or mistranslated, so its texts would not be understood.
    struct Pair {
        std::string_view code;
        std::string_view mode;
    };
    static constexpr Pair kPairs[] = {
        { "ca", "eng-cat" },
        { "eo", "en-eo" },
        { "es", "eng-spa" },
        { "gl", "en-gl" },
    };
    static constexpr std::string_view kSourceLanguage = "en";

    // The translator where a pair from English is installed; nothing where none is.
    static std::shared_ptr<ApertiumTranslationService> createIfInstalled(Configuration);
    explicit ApertiumTranslationService(Configuration);

    std::vector<TranslationLanguage> supportedLanguages() override;
    LanguageAvailabilityStatus status(std::string_view source, std::string_view target) override;
    std::unique_ptr<TranslationSession> makeSession(TranslationSession::Configuration) override;

    // The installed mode that translates English into the target's language (its code before
    // any region: "es-MX" is translated as "es").
    std::optional<std::filesystem::path> modeFile(std::string_view source, std::string_view target) const;
    const Configuration& configuration() const { return m_configuration; }

private:
    Configuration m_configuration;
};

} // namespace platform
