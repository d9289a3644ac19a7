#pragma once

#include "foundation/locale/LanguageBundle.h"
#include "foundation/locale/LanguageType.h"
#include "foundation/locale/StringTable.h"
#include "foundation/locale/TranslationView.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Value.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Responder;
class ViewController;
}

namespace vu {

class ProgressAlertPresenter;
class TranslationHostingController;

// The interface language: which languages can be chosen, the chosen one and its texts,
// localized documents, and the on-device translation that makes new languages. One
// instance per process; everything runs on the main loop.
class LocaleManager {
public:
    struct Language {
        std::string code;
        LanguageType type;

        bool operator==(const Language&) const = default;
    };
    // {"title": display text, "value": code or "all"}; an empty dictionary separates groups.
    using MenuItem = platform::Dictionary;
    using Completion = std::function<void(bool)>;
    // Told of a user's stored choice that names a language offered but not loaded, with no load
    // under way (a quit cut its load short): the user's identifier (the choice's notification
    // object) and the language whose texts are shown, which the stored choice becomes.
    using UnloadedChoiceHandler = std::function<void(const std::string& chooser, const std::string& languageInUse)>;
    // A text to translate: the key travels with it as the client identifier.
    struct TranslationPair {
        std::string key;
        std::string text;
    };

    static constexpr std::string_view kSystemLanguage = "system";
    static constexpr std::string_view kAllLanguages = "all";
    static constexpr std::string_view kStringsExtension = ".strings";
    // The language every text table is translated from.
    static constexpr std::string_view kSourceLanguage = "en";
    // Notifications on the default center.
    static constexpr std::string_view kLocaleHasChanged = "localeHasChanged";
    static constexpr std::string_view kStartTranslation = "startTranslation";
    static constexpr std::string_view kEndTranslation = "endTranslation";

    // The process-wide instance: made on first use from the app's resources and the
    // system's preferred languages, with its languages scanned before anyone gets it.
    static LocaleManager& shared();
    // Replaces the process-wide instance (tests) and scans its languages; nullptr makes the
    // default one again.
    static void resetShared(std::unique_ptr<LocaleManager>);
    // Who keeps the users' stored choices: the app, for every instance (nothing: no one).
    static void setUnloadedChoiceHandler(UnloadedChoiceHandler);

    LocaleManager(platform::Bundle resources, std::vector<std::string> systemLanguages);
    ~LocaleManager();
    LocaleManager(const LocaleManager&) = delete;
    LocaleManager& operator=(const LocaleManager&) = delete;

    // The choice list "languages": every language, groups separated; loadable ones are left out
    // with `hidesLoadable` (every user but the administrator) and marked with " ↓" for a user.
    std::vector<MenuItem> languageMenuItems(bool forUser, bool hidesLoadable) const;
    // The choice list "translations": "All" and every translated language but the current.
    std::vector<MenuItem> translatedLanguageItems() const;
    // Deletes the stored files of one translated language, or of all ("all") but the current.
    void deleteTranslatedLanguage(std::string_view code);
    // The language's name in itself, with its region when needed to tell it apart.
    std::string languageTitle(std::string_view code, LanguageType, bool markLoadable) const;
    // Switches the interface language. Completion: true when the language was applied.
    void setLanguage(std::string code, std::optional<std::string> notificationObject = std::nullopt,
        platform::ViewController* host = nullptr, Completion = {});
    // The document for the interface language: a translated copy, the chosen localization's
    // or the system language's. With `translate`, a translated language without a copy gets
    // one made; "localeHasChanged" with the notification object tells when it is stored.
    std::optional<std::filesystem::path> localizedDocument(std::string_view name, std::string_view extension,
        std::optional<std::string> notificationObject, platform::ViewController* host, bool translate);
    // The text of the key in the chosen language, or the key itself.
    std::string textForKey(std::string_view key) const;
    // The lookup behind the app's localizedString, on this instance.
    std::string localizedText(std::string_view key) const;
    // Rebuilds the list of languages; translation languages are added when the translator
    // has answered.
    void scanLanguages();
    // The codes the device can translate English into, sorted by title, on the main loop.
    void fetchTranslationLanguages(std::function<void(std::vector<std::string>)>);
    void addTranslationLanguages(const std::vector<std::string>& codes);
    std::optional<std::size_t> indexOfLanguage(std::string_view code) const;
    // Makes the language's text table by translating the English one, stores and applies it.
    void loadLanguage(std::string code, std::optional<std::string> notificationObject,
        platform::ViewController* host, Completion);
    // Translates the pairs into the target language; results come later on the main loop.
    // Batches run one after the other.
    void translate(std::vector<TranslationPair>, std::string target, platform::ViewController* host,
        TranslationResultHandler);
    void showTranslationView(platform::ViewController& host, std::vector<platform::TranslationSession::Request>,
        platform::TranslationSession::Configuration, TranslationResultHandler);
    void removeTranslationView();

    // Whether the device's translator answered with a language the interface can be translated
    // into. The options of interface translation show only then.
    bool translatesInterface() const { return m_translatesInterface; }
    const std::vector<Language>& languages() const { return m_languages; }
    const std::string& language() const { return m_language; }
    // The language whose texts are shown: the last one applied. While a load runs, `language`
    // names the language loaded and this one the language still shown.
    const std::string& languageInUse() const { return m_languageInUse; }
    const std::optional<LanguageBundle>& languageBundle() const { return m_languageBundle; }
    const std::optional<StringTable>& languagePlist() const { return m_languagePlist; }
    platform::ViewController* hostingController() const;

    // Where a language load shows its progress (borrowed; nullptr: no alert).
    void setProgressAlertPresenter(ProgressAlertPresenter* presenter) { m_progressAlertPresenter = presenter; }
    // The name of the device's biometric method; the text of "BiometricAuth" until the
    // authentication manager tells another.
    std::string biometryName() const;
    void setBiometryNameProvider(std::function<std::string()> provider) { m_biometryName = std::move(provider); }

private:
    // A batch waiting for its turn; the host is held weakly, a screen may close meanwhile.
    struct PendingBatch {
        std::vector<platform::TranslationSession::Request> requests;
        std::string target;
        std::weak_ptr<platform::Responder> host;
        TranslationResultHandler resultHandler;
    };

    std::optional<std::filesystem::path> languagesFolder() const;
    std::optional<std::filesystem::path> translatedLanguageFile(std::string_view code) const;
    void postLocaleHasChanged(const std::optional<std::string>& notificationObject) const;
    void moveLanguageToEnd(std::string_view code);
    void makeCurrentLoadableLanguageSystem();
    // A chosen language that could not be had (a load that failed, a language never loaded) is
    // not the current one: the language whose texts are shown is, so that choosing the other
    // again loads it.
    void fallBackToLanguageInUse();
    // The chooser's stored choice of a language that is not loaded goes back to the language in use.
    void withdrawUnloadedChoice(const std::optional<std::string>& chooser);
    std::string owningLanguageOfFile(std::string_view fileName, const std::set<std::string, std::less<>>& codes) const;
    void translateDocument(std::string_view name, std::string_view extension, const std::filesystem::path& copy,
        const std::optional<std::string>& notificationObject, platform::ViewController* host);
    bool storeLoadedLanguage(const std::string& code, const StringTable&);
    void startNextBatch();
    void runBatch(std::shared_ptr<PendingBatch>);
    void finishBatch();

    platform::Bundle m_resources;
    std::optional<LanguageBundle> m_systemBundle;

    std::optional<LanguageBundle> m_languageBundle;
    std::optional<StringTable> m_languagePlist;
    std::vector<Language> m_languages;
    bool m_translatesInterface { false };
    std::string m_language { kSystemLanguage };
    // The language whose texts are shown: the last one applied.
    std::string m_languageInUse { kSystemLanguage };
    // Who chose `m_language` before the scan listed it, until the scan has.
    std::optional<std::string> m_chooserAwaitingScan;
    std::shared_ptr<TranslationHostingController> m_hostingController;

    std::deque<PendingBatch> m_pendingBatches;
    bool m_isBatchRunning { false };
    std::set<std::filesystem::path> m_documentsInTranslation;

    ProgressAlertPresenter* m_progressAlertPresenter { nullptr };
    std::function<std::string()> m_biometryName;
    std::shared_ptr<LocaleManager*> m_anchor;
};

} // namespace vu
