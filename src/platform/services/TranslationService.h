#pragma once

#include "platform/services/TranslationSession.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A language the device can translate, as the translator names it.
struct TranslationLanguage {
    std::optional<std::string> languageCode;
    std::optional<std::string> region;

    bool operator==(const TranslationLanguage&) const = default;
};

enum class LanguageAvailabilityStatus {
    installed, // the models are on the device
    supported, // the pair works once its models are downloaded
    unsupported,
};

// The device's on-device translator: which languages and pairs it handles, and sessions
// that translate batches. The shipped backend knows no language and reports every pair
// unsupported; the app installs the desktop's offline translator (ApertiumTranslationService)
// with setShared() where one is installed, and tests install theirs.
class TranslationService {
public:
    virtual ~TranslationService() = default;

    static std::shared_ptr<TranslationService> shared();
    // Installs another backend; nullptr goes back to the shipped one.
    static void setShared(std::shared_ptr<TranslationService>);

    // Both may block: callers ask from a worker thread, never from the main loop.
    virtual std::vector<TranslationLanguage> supportedLanguages() = 0;
    virtual LanguageAvailabilityStatus status(std::string_view source, std::string_view target) = 0;

    virtual std::unique_ptr<TranslationSession> makeSession(TranslationSession::Configuration) = 0;
};

} // namespace platform
