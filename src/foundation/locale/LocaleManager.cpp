#include "foundation/locale/LocaleManager.h"

#include "foundation/locale/ProgressAlertPresenter.h"
#include "foundation/locale/SystemVersion.h"
#include "foundation/locale/TranslationHostingController.h"
#include "foundation/locale/TranslationPlaceholders.h"
#include "foundation/storage/PropertyList.h"
#include "foundation/storage/StorageManager.h"
#include "foundation/text/TextReplacement.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TerminalText.h"
#include "platform/foundation/UnicodeText.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/services/TranslationService.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <fmt/format.h>
#include <mutex>
#include <system_error>
#include <utility>

namespace vu {

namespace {

    constexpr std::string_view kLanguageFolderSuffix = ".lproj";
    constexpr std::string_view kEnglishLocalization = "en";
    constexpr std::string_view kLoadableMark = " \u2193";

    std::unique_ptr<LocaleManager>& sharedLocaleManagerSlot()
    {
        static std::unique_ptr<LocaleManager> s_shared;
        return s_shared;
    }

    LocaleManager::UnloadedChoiceHandler& unloadedChoiceHandlerSlot()
    {
        static LocaleManager::UnloadedChoiceHandler s_handler;
        return s_handler;
    }

    std::unique_ptr<LocaleManager> makeDefaultManager()
    {
        return std::make_unique<LocaleManager>(platform::Bundle::main(), platform::Locale::preferredLanguages());
    }

    bool localizationFileExists(const std::filesystem::path& path)
    {
        std::error_code error;
        return std::filesystem::exists(path, error);
    }

    std::optional<std::vector<std::string>> folderEntryNames(const std::filesystem::path& folder)
    {
        std::error_code error;
        std::filesystem::directory_iterator iterator(folder, error);
        if (error)
            return std::nullopt;
        std::vector<std::string> names;
        for (const auto& entry : iterator)
            names.push_back(entry.path().filename().string());
        // Listing order differs between file systems; a sorted list keeps menus stable.
        std::ranges::sort(names);
        return names;
    }

    // The localizations among the resources: folders "<code>.lproj" holding a text table.
    std::vector<std::string> standardLocalizations(const platform::Bundle& resources)
    {
        std::vector<std::string> codes;
        if (resources.resourcePath().empty())
            return codes;
        auto names = folderEntryNames(resources.resourcePath());
        if (!names)
            return codes;
        for (const auto& name : *names) {
            if (!name.ends_with(kLanguageFolderSuffix))
                continue;
            if (localizationFileExists(resources.resourcePath() / name / LanguageBundle::kTableFileName))
                codes.push_back(name.substr(0, name.size() - kLanguageFolderSuffix.size()));
        }
        return codes;
    }

    platform::NotificationObject notificationObjectFor(const std::optional<std::string>& identifier)
    {
        return identifier ? platform::NotificationObject(*identifier) : platform::NotificationObject();
    }

    std::size_t characterCount(std::string_view text) { return platform::graphemeClusters(text).size(); }

    // The text without its last `count` characters.
    std::string_view dropLastCharacters(std::string_view text, std::size_t count)
    {
        if (count == 0)
            return text;
        auto clusters = platform::graphemeClusters(text);
        if (count >= clusters.size())
            return text.substr(0, 0);
        auto end = clusters[clusters.size() - count].data() - text.data();
        return text.substr(0, static_cast<std::size_t>(end));
    }

    // A translated language's code is the translator's language code, "-" and its region.
    std::optional<std::string> codeOfTranslationLanguage(const platform::TranslationLanguage& language)
    {
        if (!language.languageCode)
            return std::nullopt;
        if (!language.region)
            return *language.languageCode;
        return fmt::format("{}-{}", *language.languageCode, *language.region);
    }

    // The code before its first "-": the language without region or script.
    std::string_view baseCode(std::string_view code) { return code.substr(0, code.find('-')); }

    platform::ViewController* topmostViewControllerOfKeyWindow()
    {
        auto* window = platform::Application::shared().keyWindow();
        return window ? window->topmostPresentedViewController() : nullptr;
    }

    // What a language load shares between its progress alert and its result handler.
    struct LoadProgress {
        StringTable table;
        std::size_t count { 0 };
        bool isCancelled { false };
        std::shared_ptr<ProgressAlert> alert;
    };

} // namespace

// MARK: Instance

LocaleManager& LocaleManager::shared()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        if (sharedLocaleManagerSlot())
            return;
        sharedLocaleManagerSlot() = makeDefaultManager();
        sharedLocaleManagerSlot()->scanLanguages();
    });
    return *sharedLocaleManagerSlot();
}

void LocaleManager::resetShared(std::unique_ptr<LocaleManager> manager)
{
    sharedLocaleManagerSlot() = manager ? std::move(manager) : makeDefaultManager();
    sharedLocaleManagerSlot()->scanLanguages();
}

LocaleManager::LocaleManager(platform::Bundle resources, std::vector<std::string> systemLanguages)
    : m_resources(std::move(resources))
    , m_anchor(std::make_shared<LocaleManager*>(this))
{
    // The system language's table is resolved once, as the platform's main bundle does.
    auto localizations = standardLocalizations(m_resources);
    if (auto localization = platform::Locale::preferredLocalization(localizations, systemLanguages)) {
        if (auto folder = m_resources.pathForResource(*localization, "lproj"))
            m_systemBundle = LanguageBundle::open(*folder);
    }
}

LocaleManager::~LocaleManager() = default;

platform::ViewController* LocaleManager::hostingController() const
{
    return m_hostingController.get();
}

std::string LocaleManager::biometryName() const
{
    return m_biometryName ? m_biometryName() : localizedText("BiometricAuth");
}

// MARK: Text lookup

std::string LocaleManager::textForKey(std::string_view key) const
{
    if (m_languagePlist) {
        auto found = m_languagePlist->find(key);
        return found == m_languagePlist->end() ? std::string(key) : found->second;
    }
    if (m_languageBundle)
        return m_languageBundle->localizedString(key, key);
    if (m_systemBundle)
        return m_systemBundle->localizedString(key, key);
    return std::string(key);
}

std::string LocaleManager::localizedText(std::string_view key) const
{
    if (key.starts_with('#')) {
        std::string base(key);
        for (std::string_view marker : { "#&#", "# #", "#Auth#", "#" })
            replaceAll(base, marker, "");
        std::string prefix(dropLastCharacters(key, characterCount(base)));
        replaceAll(prefix, "#&#", " & ");
        replaceAll(prefix, "# #", " ");
        if (prefix.find("#Auth#") != std::string::npos)
            replaceAll(prefix, "#Auth#", biometryName());
        return prefix + textForKey(base);
    }
    if (key == "UILanguageDescription")
        return translatesInterface() ? textForKey(key) : std::string();

    auto text = textForKey(key);
    if (text != key)
        return text;
    auto length = characterCount(key);
    // "GuestSettingsAdmin" falls back to "SettingsAdmin", then to "Settings".
    if (length >= 6 && (key.starts_with("Admin") || key.starts_with("Guest") || key.starts_with("Kiosk") || key.starts_with("User"))) {
        auto shorter = key.substr(key.starts_with('U') ? 4 : 5);
        auto shorterText = textForKey(shorter);
        if (shorterText == shorter && shorter.ends_with("Admin"))
            return textForKey(shorter.substr(0, shorter.size() - 5));
        return shorterText;
    }
    // "ExceptionFilterEditSettings" falls back to "ExceptionFilterEdit", then to "ExceptionFilter".
    if (length >= 11 && key.ends_with("Settings")) {
        auto shorter = key.substr(0, key.size() - 8);
        auto shorterText = textForKey(shorter);
        if (shorterText == shorter && shorter.ends_with("Edit"))
            return textForKey(shorter.substr(0, shorter.size() - 4));
        return shorterText;
    }
    return text;
}

// MARK: Languages

std::optional<std::filesystem::path> LocaleManager::languagesFolder() const
{
    return StorageManager::shared().languagesFolder();
}

std::optional<std::filesystem::path> LocaleManager::translatedLanguageFile(std::string_view code) const
{
    auto folder = languagesFolder();
    if (!folder)
        return std::nullopt;
    return *folder / fmt::format("{}{}", code, kStringsExtension);
}

void LocaleManager::postLocaleHasChanged(const std::optional<std::string>& notificationObject) const
{
    platform::NotificationCenter::defaultCenter().post(kLocaleHasChanged, notificationObjectFor(notificationObject));
}

std::optional<std::size_t> LocaleManager::indexOfLanguage(std::string_view code) const
{
    auto found = std::ranges::find(m_languages, code, &Language::code);
    if (found == m_languages.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - m_languages.begin());
}

void LocaleManager::scanLanguages()
{
    m_languages = { { std::string(kSystemLanguage), LanguageType::system } };
    for (auto& code : standardLocalizations(m_resources))
        m_languages.push_back({ std::move(code), LanguageType::standard });

    if (!isSystemVersionAtLeast(18, 0, 0)) {
        addTranslationLanguages({});
        return;
    }
    std::weak_ptr<LocaleManager*> anchor = m_anchor;
    fetchTranslationLanguages([anchor](std::vector<std::string> codes) {
        if (auto manager = anchor.lock())
            (*manager)->addTranslationLanguages(codes);
    });
}

void LocaleManager::fetchTranslationLanguages(std::function<void(std::vector<std::string>)> result)
{
    std::weak_ptr<LocaleManager*> anchor = m_anchor;
    auto service = platform::TranslationService::shared();
    platform::WorkerPool::shared().dispatch([anchor, service, result = std::move(result)] {
        std::vector<std::string> codes;
        for (const auto& language : service->supportedLanguages()) {
            if (language.languageCode == kSourceLanguage && !language.region)
                continue;
            auto code = codeOfTranslationLanguage(language);
            if (!code)
                continue;
            if (service->status(kSourceLanguage, *code) == platform::LanguageAvailabilityStatus::unsupported)
                continue;
            codes.push_back(std::move(*code));
        }
        platform::RunLoop::main().post([anchor, codes = std::move(codes), result]() mutable {
            auto manager = anchor.lock();
            if (!manager)
                return;
            // Titles are made on the main loop, where the language list lives.
            std::vector<std::pair<std::string, std::string>> titled;
            for (auto& code : codes)
                titled.emplace_back((*manager)->languageTitle(code, LanguageType::standard, false), std::move(code));
            std::ranges::stable_sort(titled, {}, &std::pair<std::string, std::string>::first);
            std::vector<std::string> sorted;
            for (auto& [title, code] : titled)
                sorted.push_back(std::move(code));
            if (result)
                result(std::move(sorted));
        });
    });
}

void LocaleManager::addTranslationLanguages(const std::vector<std::string>& codes)
{
    m_translatesInterface = !codes.empty();
    auto folder = languagesFolder();
    auto isSkipped = [&](const std::string& code) {
        // German and Italian ship as localizations of their own.
        return code.starts_with("de") || code.starts_with("it") || indexOfLanguage(code) || !folder;
    };
    for (const auto& code : codes) {
        if (!isSkipped(code) && localizationFileExists(*translatedLanguageFile(code)))
            m_languages.push_back({ code, LanguageType::translated });
    }
    for (const auto& code : codes) {
        if (!isSkipped(code) && !localizationFileExists(*translatedLanguageFile(code)))
            m_languages.push_back({ code, LanguageType::loadable });
    }
    auto chosen = m_language;
    auto chooser = std::exchange(m_chooserAwaitingScan, std::nullopt);
    // A translated language chosen before the scan listed it is applied now.
    if (auto index = indexOfLanguage(chosen); index && m_languages[*index].type == LanguageType::translated) {
        m_language.clear();
        setLanguage(chosen);
    }
    // One that is not loaded (a quit cut its load short after the choice was stored) or not
    // offered at all is no language in use.
    if (auto index = indexOfLanguage(m_language); !index || m_languages[*index].type == LanguageType::loadable)
        fallBackToLanguageInUse();
    // The choice of an offered language that did not come through is withdrawn where it is
    // stored, so that it names the language shown; one the translator did not offer this time
    // stays for a start that offers it.
    if (m_language != chosen && indexOfLanguage(chosen))
        withdrawUnloadedChoice(chooser);
}

std::string LocaleManager::languageTitle(std::string_view code, LanguageType type, bool markLoadable) const
{
    if (type == LanguageType::system)
        return localizedText("System");
    auto base = baseCode(code);
    platform::Locale locale { std::string(code) };
    auto title = locale.capitalized(locale.localizedStringForLanguageCode(base).value_or(std::string(base)));
    if (type != LanguageType::standard) {
        auto sharingBase = std::ranges::count_if(
            m_languages, [&](const Language& language) { return language.code.starts_with(base); });
        if (sharingBase >= 2) {
            // The last part of the code; a code without region reads its language as one ("fr": France).
            auto lastDash = code.rfind('-');
            auto region = lastDash == std::string_view::npos ? code : code.substr(lastDash + 1);
            if (auto regionName = locale.localizedStringForRegionCode(region))
                title += fmt::format(" ({})", *regionName);
        }
    }
    if (type == LanguageType::loadable && markLoadable)
        title += kLoadableMark;
    return title;
}

std::vector<LocaleManager::MenuItem> LocaleManager::languageMenuItems(bool forUser, bool hidesLoadable) const
{
    std::vector<MenuItem> items;
    auto previousType = LanguageType::system;
    for (const auto& language : m_languages) {
        if (hidesLoadable && language.type == LanguageType::loadable)
            continue;
        if (language.type != previousType) {
            items.emplace_back();
            previousType = language.type;
        }
        items.push_back(MenuItem {
            { "title", languageTitle(language.code, language.type, forUser) },
            { "value", language.code },
        });
    }
    return items;
}

std::vector<LocaleManager::MenuItem> LocaleManager::translatedLanguageItems() const
{
    std::vector<MenuItem> items;
    for (const auto& language : m_languages) {
        if (language.type != LanguageType::translated || language.code == m_language)
            continue;
        items.push_back(MenuItem {
            { "title", languageTitle(language.code, LanguageType::translated, false) },
            { "value", language.code },
        });
    }
    if (items.empty())
        return items;
    items.insert(items.begin(), MenuItem());
    items.insert(items.begin(), MenuItem { { "title", localizedText("All") }, { "value", std::string(kAllLanguages) } });
    return items;
}

void LocaleManager::setLanguage(std::string code, std::optional<std::string> notificationObject,
    platform::ViewController* host, Completion completion)
{
    if (code == m_language || !indexOfLanguage(code)) {
        if (!indexOfLanguage(code))
            m_chooserAwaitingScan = std::move(notificationObject);
        m_language = std::move(code);
        if (completion)
            completion(false);
        return;
    }
    auto applied = [&] {
        makeCurrentLoadableLanguageSystem();
        m_languageInUse = m_language;
        if (completion)
            completion(true);
        postLocaleHasChanged(notificationObject);
    };
    if (code == kSystemLanguage || code.empty()) {
        m_languageBundle.reset();
        m_languagePlist.reset();
        m_language = kSystemLanguage;
        applied();
        return;
    }
    if (auto folder = m_resources.pathForResource(code, "lproj")) {
        if (auto bundle = LanguageBundle::open(*folder)) {
            m_languageBundle = std::move(bundle);
            m_languagePlist.reset();
            m_language = std::move(code);
            applied();
            return;
        }
    }
    if (auto file = translatedLanguageFile(code)) {
        if (auto table = readStringTable(*file)) {
            m_languageBundle.reset();
            m_languagePlist = std::move(table);
            m_language = std::move(code);
            applied();
            return;
        }
    }
    // Without a completion nothing is loaded: a user's choice of a language that would need a
    // load (the browser quit during it) goes back to the language shown.
    if (!completion) {
        withdrawUnloadedChoice(notificationObject);
        return;
    }
    m_language = code;
    loadLanguage(std::move(code), std::move(notificationObject), host, std::move(completion));
}

void LocaleManager::setUnloadedChoiceHandler(UnloadedChoiceHandler handler)
{
    unloadedChoiceHandlerSlot() = std::move(handler);
}

void LocaleManager::withdrawUnloadedChoice(const std::optional<std::string>& chooser)
{
    if (!chooser)
        return;
    if (const auto& handler = unloadedChoiceHandlerSlot())
        handler(*chooser, m_languageInUse);
    // The chooser's screens show the choice as it now stands.
    postLocaleHasChanged(chooser);
}

void LocaleManager::makeCurrentLoadableLanguageSystem()
{
    if (auto index = indexOfLanguage(m_language); index && m_languages[*index].type == LanguageType::loadable)
        m_language = kSystemLanguage;
}

void LocaleManager::fallBackToLanguageInUse()
{
    m_language = m_languageInUse;
    makeCurrentLoadableLanguageSystem();
}

void LocaleManager::moveLanguageToEnd(std::string_view code)
{
    auto index = indexOfLanguage(code);
    if (!index)
        return;
    auto language = m_languages[*index];
    language.type = LanguageType::loadable;
    m_languages.erase(m_languages.begin() + static_cast<std::ptrdiff_t>(*index));
    m_languages.push_back(std::move(language));
}

// Stored files are "<code>.strings" and "<code>-<document>". Codes can begin with other codes
// ("pt" and "pt-BR"), so a file belongs to the longest known code it is named after.
std::string LocaleManager::owningLanguageOfFile(
    std::string_view fileName, const std::set<std::string, std::less<>>& codes) const
{
    std::string owner;
    for (const auto& code : codes) {
        if (code.size() <= owner.size() || !fileName.starts_with(code))
            continue;
        auto rest = fileName.substr(code.size());
        if (rest == kStringsExtension || rest.starts_with('-'))
            owner = code;
    }
    return owner;
}

void LocaleManager::deleteTranslatedLanguage(std::string_view code)
{
    auto folder = languagesFolder();
    if (!folder)
        return;
    auto names = folderEntryNames(*folder);
    if (!names)
        return;
    bool deletesAll = code == kAllLanguages;
    std::set<std::string, std::less<>> codes;
    for (const auto& language : m_languages) {
        if (language.type != LanguageType::system)
            codes.insert(language.code);
    }
    for (const auto& name : *names) {
        if (name.ends_with(kStringsExtension))
            codes.insert(name.substr(0, name.size() - kStringsExtension.size()));
    }
    if (!deletesAll)
        codes.insert(std::string(code));

    for (const auto& name : *names) {
        if (name.starts_with('.'))
            continue;
        auto owner = owningLanguageOfFile(name, codes);
        // The current language keeps its files: its texts are in use.
        if (!owner.empty() && owner == m_language)
            continue;
        if (!deletesAll && owner != code)
            continue;
        std::error_code error;
        std::filesystem::remove(*folder / name, error);
        if (!deletesAll)
            moveLanguageToEnd(code);
    }
    if (deletesAll) {
        for (auto& language : m_languages) {
            if (language.type == LanguageType::translated)
                language.type = LanguageType::loadable;
        }
    }
    makeCurrentLoadableLanguageSystem();
}

// MARK: Localized documents

std::optional<std::filesystem::path> LocaleManager::localizedDocument(std::string_view name,
    std::string_view extension, std::optional<std::string> notificationObject, platform::ViewController* host,
    bool translate)
{
    if (!m_languageBundle && m_language != kSystemLanguage) {
        if (auto folder = languagesFolder()) {
            auto copy = *folder / fmt::format("{}-{}.{}", m_language, name, extension);
            if (localizationFileExists(copy) || !translate)
                return copy;
            translateDocument(name, extension, copy, notificationObject, host);
        }
    }
    if (m_languageBundle) {
        if (auto path = m_languageBundle->pathForResource(name, extension))
            return path;
    }
    if (auto path = m_resources.pathForResource(name, extension))
        return path;
    if (m_systemBundle) {
        if (auto path = m_systemBundle->pathForResource(name, extension))
            return path;
    }
    return m_resources.pathForResource(name, extension, fmt::format("{}{}", kEnglishLocalization, kLanguageFolderSuffix));
}

void LocaleManager::translateDocument(std::string_view name, std::string_view extension,
    const std::filesystem::path& copy, const std::optional<std::string>& notificationObject,
    platform::ViewController* host)
{
    // Screens ask again on every load; one translation per document is enough.
    if (m_documentsInTranslation.contains(copy))
        return;
    auto source = m_resources.pathForResource(
        name, extension, fmt::format("{}{}", kEnglishLocalization, kLanguageFolderSuffix));
    if (!source)
        return;
    auto bytes = platform::readFile(*source);
    if (!bytes)
        return;
    std::string text(bytes->begin(), bytes->end());

    std::optional<PlaceholderTable> placeholders;
    TranslationPair pair { "text", std::move(text) };
    if (extension == "html") {
        auto split = splitHTMLForTranslation(pair.text);
        pair = { "html", std::move(split.text) };
        placeholders = std::move(split.placeholders);
    }
    m_documentsInTranslation.insert(copy);
    std::weak_ptr<LocaleManager*> anchor = m_anchor;
    translate({ std::move(pair) }, m_language, host,
        [anchor, copy, notificationObject, placeholders](
            const std::optional<std::string>& identifier, const std::optional<std::string>& translated) {
            if (translated) {
                auto document = placeholders ? restoreTranslationPlaceholders(translated, *placeholders) : translated;
                if (auto written = platform::writeFileAtomically(copy, *document); !written)
                    fmt::print(stderr, "The translated document could not be saved to {}: {}\n",
                        platform::terminalSafe(copy.string()), platform::terminalSafe(written.error().message));
                // Also without a copy: the screen that waits for it loads the document again and
                // gets the shipped one without the notice of a translation under way. While this
                // batch ends its document counts as in translation, so that load starts none.
                platform::NotificationCenter::defaultCenter().post(
                    kLocaleHasChanged, notificationObjectFor(notificationObject));
                return;
            }
            if (identifier)
                return;
            if (auto manager = anchor.lock())
                (*manager)->m_documentsInTranslation.erase(copy);
        });
}

// MARK: Translation

void LocaleManager::translate(std::vector<TranslationPair> pairs, std::string target, platform::ViewController* host,
    TranslationResultHandler resultHandler)
{
    auto endAtOnce = [&] {
        if (resultHandler)
            resultHandler(std::nullopt, std::nullopt);
    };
    if (!isSystemVersionAtLeast(18, 0, 0)) {
        endAtOnce();
        return;
    }
    if (!host)
        host = topmostViewControllerOfKeyWindow();
    if (!host) {
        endAtOnce();
        return;
    }
    platform::NotificationCenter::defaultCenter().post(kStartTranslation);

    PendingBatch batch { {}, std::move(target), host->weak_from_this(), std::move(resultHandler) };
    for (auto& pair : pairs)
        batch.requests.push_back({ std::move(pair.text), std::move(pair.key) });
    m_pendingBatches.push_back(std::move(batch));
    startNextBatch();
}

// One batch at a time: a second batch would take the first one's view away and leave its
// caller (a language load with its progress alert) waiting for an end that never comes.
void LocaleManager::startNextBatch()
{
    if (m_isBatchRunning || m_pendingBatches.empty())
        return;
    m_isBatchRunning = true;
    auto batch = std::make_shared<PendingBatch>(std::move(m_pendingBatches.front()));
    m_pendingBatches.pop_front();
    runBatch(std::move(batch));
}

void LocaleManager::finishBatch()
{
    m_isBatchRunning = false;
    startNextBatch();
}

void LocaleManager::runBatch(std::shared_ptr<PendingBatch> batch)
{
    std::weak_ptr<LocaleManager*> anchor = m_anchor;
    auto service = platform::TranslationService::shared();
    platform::TranslationSession::Configuration configuration { std::string(kSourceLanguage), batch->target };
    platform::WorkerPool::shared().dispatch([anchor, service, configuration, batch] {
        auto status = service->status(configuration.source, configuration.target);
        platform::RunLoop::main().post([anchor, status, configuration, batch] {
            auto manager = anchor.lock();
            if (!manager)
                return;
            auto& self = **manager;
            auto host = std::dynamic_pointer_cast<platform::ViewController>(batch->host.lock());
            if (status == platform::LanguageAvailabilityStatus::unsupported || !host) {
                platform::NotificationCenter::defaultCenter().post(kEndTranslation);
                if (batch->resultHandler)
                    batch->resultHandler(std::nullopt, std::nullopt);
                self.finishBatch();
                return;
            }
            auto forwarder = [anchor, resultHandler = batch->resultHandler](
                                 const std::optional<std::string>& identifier, const std::optional<std::string>& text) {
                platform::NotificationCenter::defaultCenter().post(kEndTranslation);
                if (resultHandler)
                    resultHandler(identifier, text);
                if (identifier || text)
                    return;
                auto manager = anchor.lock();
                if (!manager)
                    return;
                auto& self = **manager;
                // Only a finished batch's view goes; a newer batch keeps its own.
                if (self.m_hostingController && self.m_hostingController->isFinished())
                    self.removeTranslationView();
                self.finishBatch();
            };
            self.showTranslationView(*host, batch->requests, configuration, std::move(forwarder));
        });
    });
}

void LocaleManager::showTranslationView(platform::ViewController& host,
    std::vector<platform::TranslationSession::Request> requests, platform::TranslationSession::Configuration configuration,
    TranslationResultHandler resultHandler)
{
    removeTranslationView();
    auto controller = std::make_shared<TranslationHostingController>(
        TranslationView { std::move(requests), std::move(configuration), std::move(resultHandler) });
    m_hostingController = controller;
    host.addChild(controller);
    // Outside the visible area: the translator needs the view shown, the person does not.
    controller->view().setFrame({ { 5000, 5000 }, { 1, 1 } });
    host.view().addSubview(controller->view().sharedView());
    controller->didMoveToParent(&host);
}

void LocaleManager::removeTranslationView()
{
    if (!m_hostingController)
        return;
    auto controller = std::move(m_hostingController);
    m_hostingController.reset();
    controller->willMoveToParent(nullptr);
    if (controller->isViewLoaded())
        controller->view().removeFromSuperview();
    controller->removeFromParent();
}

// MARK: Loading a language

void LocaleManager::loadLanguage(std::string code, std::optional<std::string> notificationObject,
    platform::ViewController* host, Completion completion)
{
    std::optional<StringTable> english;
    if (auto folder = m_resources.pathForResource(kEnglishLocalization, "lproj"))
        english = readStringTable(*folder / LanguageBundle::kTableFileName);
    if (!english) {
        if (completion)
            completion(false);
        return;
    }
    std::vector<TranslationPair> pairs;
    for (const auto& [key, text] : *english)
        pairs.push_back({ key, text });

    auto progress = std::make_shared<LoadProgress>();
    progress->table = std::move(*english);
    if (m_progressAlertPresenter) {
        std::weak_ptr<LoadProgress> weakProgress = progress;
        progress->alert = m_progressAlertPresenter->showProgress(localizedText("LoadLanguage"), nullptr, [weakProgress] {
            if (auto progress = weakProgress.lock())
                progress->isCancelled = true;
        });
    }

    std::weak_ptr<LocaleManager*> anchor = m_anchor;
    translate(std::move(pairs), code, host,
        [anchor, progress, code, notificationObject, completion](
            const std::optional<std::string>& identifier, const std::optional<std::string>& text) {
            if (identifier && text) {
                progress->table[*identifier] = *text;
                ++progress->count;
                if (progress->alert) {
                    auto percentage = static_cast<double>(progress->count)
                        / static_cast<double>(progress->table.size()) * 100.0;
                    progress->alert->setMessage(fmt::format("{:.1f}%", percentage));
                }
                return;
            }
            auto manager = anchor.lock();
            // More than two thirds of the texts must have come back translated.
            auto needed = progress->table.size() / 3 * 2;
            bool isStored = !progress->isCancelled && progress->count > needed && manager
                && (*manager)->storeLoadedLanguage(code, progress->table);
            // Unless another language was chosen meanwhile, the texts shown are the current
            // language's again, and the same choice made again loads this one.
            if (!isStored && manager && (*manager)->m_language == code)
                (*manager)->fallBackToLanguageInUse();
            if (completion)
                completion(isStored);
            platform::NotificationCenter::defaultCenter().post(
                kLocaleHasChanged, notificationObjectFor(notificationObject));
            if (auto alert = std::exchange(progress->alert, nullptr))
                alert->dismiss(true);
        });
}

bool LocaleManager::storeLoadedLanguage(const std::string& code, const StringTable& table)
{
    auto file = translatedLanguageFile(code);
    if (!file)
        return false;
    auto refuse = [&](std::string_view reason) {
        fmt::print(stderr, "The language {} could not be stored in {}: {}\n", platform::terminalSafe(code),
            platform::terminalSafe(file->string()), platform::terminalSafe(reason));
        return false;
    };
    auto data = PropertyList::data(valueFromStringTable(table));
    if (!data)
        return refuse("its texts cannot be written as a property list");
    if (auto written = platform::writeFileAtomically(*file, *data); !written)
        return refuse(written.error().message);
    // The language is switched to from its file: one that cannot be read back is no language to
    // switch to, and nothing of it stays.
    if (!readStringTable(*file)) {
        std::error_code error;
        std::filesystem::remove(*file, error);
        return refuse("it cannot be read back");
    }

    if (auto index = indexOfLanguage(code); index && m_languages[*index].type == LanguageType::loadable) {
        auto firstLoadable = std::ranges::find(m_languages, LanguageType::loadable, &Language::type) - m_languages.begin();
        auto language = m_languages[*index];
        language.type = LanguageType::translated;
        m_languages.erase(m_languages.begin() + static_cast<std::ptrdiff_t>(*index));
        m_languages.insert(m_languages.begin() + firstLoadable, std::move(language));
    }
    m_language.clear();
    setLanguage(code);
    return true;
}

} // namespace vu
