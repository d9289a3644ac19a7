/*
 * Lets the locale tests run against a translator, a progress alert and a notification log that
 * they control themselves. A session hands its requests to the service that made it; the service
 * records the batch and answers it from the main run loop, or keeps it until the test releases it.
 * The fixture points storage, resources and the shared translator at things of its own before a
 * test body runs. A test therefore writes its tables and offers its languages first and calls
 * makeManager() after that, because the manager takes them in while it starts. TearDown() then
 * puts neutral shared state back in a fixed order.
 */
#pragma once

#include "foundation/locale/LocaleManager.h"
#include "foundation/locale/ProgressAlertPresenter.h"
#include "foundation/locale/SystemVersion.h"
#include "foundation/storage/StorageManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/services/TranslationService.h"
#include "platform/ui/ViewController.h"
#include "support/Settle.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vu::test {

// A translator that translates every text into "<target>:<text>". It can leave texts out,
// fail after its responses, refuse targets, and hold batches until the test lets them go.
class FakeTranslationService final : public platform::TranslationService,
                                     public std::enable_shared_from_this<FakeTranslationService> {
public:
    // One call of translations() with all that is needed to answer it later. The handlers are
    // copied along, so a batch can be answered long after that call has returned.
    struct Batch {
        platform::TranslationSession::Configuration configuration;
        std::vector<platform::TranslationSession::Request> requests;
        platform::TranslationSession::ResponseHandler onResponse;
        platform::TranslationSession::CompletionHandler onCompletion;
        // Expires when the session that began the batch is destroyed. It is weak so that a kept
        // batch does not make an abandoned session look alive.
        std::weak_ptr<bool> session;
    };

    // Set up before the code under test asks; read from worker threads afterwards.
    std::vector<platform::TranslationLanguage> languages;
    // The transparent comparison lets status() look up a string_view without building a string.
    std::set<std::string, std::less<>> unsupportedTargets;
    // Without a value every request is answered. With 2 and a batch of three requests, the first
    // two are answered and the batch then completes as usual; 0 completes it without a response.
    std::optional<std::size_t> responsesPerBatch;
    // The error comes with the completion, after the responses, so the receiver may already hold
    // texts when it learns of the failure.
    bool failsAtTheEnd { false };
    bool holdsBatches { false };

    // Main loop only.
    std::vector<Batch> startedBatches;
    // Also present in startedBatches; this list holds just those that still wait for
    // releaseHeldBatches().
    std::vector<Batch> heldBatches;

    std::vector<platform::TranslationLanguage> supportedLanguages() override { return languages; }
    platform::LanguageAvailabilityStatus status(std::string_view, std::string_view target) override
    {
        // The source language plays no part, and a target that is not listed counts as installed,
        // even one missing from languages.
        return unsupportedTargets.contains(target) ? platform::LanguageAvailabilityStatus::unsupported
                                                   : platform::LanguageAvailabilityStatus::installed;
    }
    std::unique_ptr<platform::TranslationSession> makeSession(platform::TranslationSession::Configuration) override;

    // Takes in a batch from a session. The copy in startedBatches stays for the test to inspect,
    // whether the batch is answered at once, later or not at all.
    void start(Batch batch)
    {
        startedBatches.push_back(batch);
        if (holdsBatches) {
            heldBatches.push_back(std::move(batch));
            return;
        }
        // Posted rather than delivered here, so the handlers do not run inside the translations()
        // call that passed them in. The captured pointer keeps the service alive until then, even
        // if the shared translator has been replaced.
        platform::RunLoop::main().post([self = shared_from_this(), batch] { self->deliver(batch); });
    }

    // Answers the kept batches in their starting order, directly in the caller and not through the
    // run loop. It leaves holdsBatches as it is, so batches that start later are still held while
    // that is set.
    void releaseHeldBatches()
    {
        // The list is moved out first because a handler may start another batch, which would
        // otherwise be added to the vector being walked.
        auto batches = std::move(heldBatches);
        heldBatches.clear();
        for (auto& batch : batches)
            deliver(batch);
    }

    void deliver(const Batch& batch)
    {
        std::size_t delivered = 0;
        for (const auto& request : batch.requests) {
            // Tested before sending, so the limit is exact: with a limit of 2, the third request
            // finds delivered at 2 and leaves the loop for the completion.
            if (responsesPerBatch && delivered == *responsesPerBatch)
                break;
            // Tested before each response, because the handler of the previous one may have
            // destroyed the session. A dead session gets no completion either.
            if (batch.session.expired())
                return;
            // With the target "nl", "Hello" comes back as "nl:Hello". The identifier is returned
            // unchanged so that the receiver can tell which request was answered.
            batch.onResponse({ request.sourceText, batch.configuration.target + ":" + request.sourceText,
                request.clientIdentifier });
            ++delivered;
        }
        // The last response may have ended the session too, after the loop made its final test.
        if (batch.session.expired())
            return;
        batch.onCompletion(failsAtTheEnd ? std::optional(platform::makeError("Fake", 1, "the model went away"))
                                         : std::nullopt);
    }
};

// Passes its work on to the service and keeps nothing of a batch itself. Destroying it is what
// cancels: its token goes, and deliver() stops at the next test.
class FakeTranslationSession final : public platform::TranslationSession {
public:
    FakeTranslationSession(Configuration configuration, std::shared_ptr<FakeTranslationService> service)
        : TranslationSession(std::move(configuration))
        , m_service(std::move(service))
    {
    }

    void translations(std::vector<Request> requests, ResponseHandler onResponse, CompletionHandler onCompletion) override
    {
        m_service->start({ configuration(), std::move(requests), std::move(onResponse), std::move(onCompletion), m_alive });
    }

private:
    std::shared_ptr<FakeTranslationService> m_service;
    // The one strong reference to the token; batches get weak ones. Its value is not read, only
    // whether it still exists.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Defined down here because it needs the complete session class. shared_from_this() requires that
// a shared_ptr owns the service, as m_translator does.
inline std::unique_ptr<platform::TranslationSession> FakeTranslationService::makeSession(
    platform::TranslationSession::Configuration configuration)
{
    return std::make_unique<FakeTranslationSession>(std::move(configuration), shared_from_this());
}

// Records what a language load shows in its progress alert.
class FakeProgressAlertPresenter final : public ProgressAlertPresenter {
public:
    struct Alert final : ProgressAlert {
        std::optional<std::string> title;
        // Begins with the text that stands before the first setMessage(), so a test can compare
        // the whole sequence.
        std::vector<std::string> messages { "0 %" };
        std::function<void()> abortHandler;
        // A count and not a flag, so that a second dismissal shows.
        int dismissCount { 0 };

        void setMessage(std::string message) override { messages.push_back(std::move(message)); }
        void dismiss(bool) override { ++dismissCount; }
    };

    std::vector<std::shared_ptr<Alert>> alerts;

    // The alert is shared between the caller and the list, so a test can read its messages, or
    // call its abort handler, after the caller has let go of it.
    std::shared_ptr<ProgressAlert> showProgress(
        std::optional<std::string> title, platform::ViewController*, std::function<void()> abortHandler) override
    {
        auto alert = std::make_shared<Alert>();
        alert->title = std::move(title);
        alert->abortHandler = std::move(abortHandler);
        alerts.push_back(alert);
        return alert;
    }
};

// Records the notifications of the interface language, in order.
class LocaleNotificationRecorder {
public:
    struct Posting {
        std::string name;
        platform::NotificationObject object;
    };

    // Recording starts here: a test that makes its recorder after setLanguage() leaves out what
    // was posted before. The observers capture this, so the recorder has to stay at its address.
    LocaleNotificationRecorder()
    {
        for (auto name : { LocaleManager::kLocaleHasChanged, LocaleManager::kStartTranslation,
                 LocaleManager::kEndTranslation }) {
            m_tokens.push_back(platform::NotificationCenter::defaultCenter().addObserver(
                std::string(name), [this](const platform::Notification& notification) {
                    postings.push_back({ notification.name, notification.object });
                }));
        }
    }

    std::size_t count(std::string_view name) const
    {
        return static_cast<std::size_t>(
            std::ranges::count_if(postings, [&](const Posting& posting) { return posting.name == name; }));
    }
    // Keeps the posting order and repeated objects, so comparing with a list of one checks both
    // the object and that there was a single posting.
    std::vector<platform::NotificationObject> objects(std::string_view name) const
    {
        std::vector<platform::NotificationObject> result;
        for (const auto& posting : postings) {
            if (posting.name == name)
                result.push_back(posting.object);
        }
        return result;
    }

    std::vector<Posting> postings;

private:
    // Declared after postings and so destroyed before it, while the list that the callbacks write
    // to still exists.
    std::vector<std::unique_ptr<platform::ObserverToken>> m_tokens;
};

// A data root and a resources folder of its own, a fake translator and a fresh shared
// LocaleManager for each test.
class LocaleTest : public ::testing::Test {
protected:
    // Makes no manager, so that a test can still add or replace tables before it calls
    // makeManager().
    void SetUp() override
    {
        StorageManager::resetShared({ .documents = m_root / "Documents",
            .library = m_root / "Library",
            .caches = m_root / "Caches",
            .temporary = m_root / "tmp",
            .appGroupContainer = m_root / "Group" });
        platform::TranslationService::setShared(m_translator);
        writeTable("en", { { "LanguageCode", "en" }, { "System", "System" }, { "All", "All" },
                             { "Hello", "Hi there" }, { "LoadLanguage", "Loading language" } });
        // "Hello" has another text here than in "en", and both differ from the key, so a result
        // tells which table it came from.
        writeTable("de", { { "LanguageCode", "de" }, { "Hello", "Hallo" } });
    }

    void TearDown() override
    {
        // The handler goes before the first settle(), so work still pending does not call into a
        // test that has ended.
        LocaleManager::setUnloadedChoiceHandler({});
        settle();
        // Leave the app's own instance behind for the tests that follow, without a
        // translation scan that would outlive this test's folders.
        setSystemVersionOverride(OperatingSystemVersion { 17, 0, 0 });
        LocaleManager::resetShared(nullptr);
        settle();
        // Lifted only after the second settle(), so that what the new instance has queued still
        // runs under the old system version.
        setSystemVersionOverride(std::nullopt);
        platform::TranslationService::setShared(nullptr);
    }

    std::filesystem::path resources() const { return m_root / "resources"; }
    std::filesystem::path languagesFolder() const { return m_root / "Documents" / ".Languages"; }

    // A localization "<code>.lproj" with its text table.
    void writeTable(std::string_view code, const platform::Dictionary& table)
    {
        auto folder = resources() / (std::string(code) + ".lproj");
        std::filesystem::create_directories(folder);
        // A failed ASSERT in a helper leaves the helper alone; the test goes on with the failure
        // recorded.
        ASSERT_TRUE(platform::writePropertyListFile(folder / "Localizable.strings", table, platform::PropertyListFormat::XML));
    }
    void writeResource(const std::filesystem::path& relative, std::string_view contents)
    {
        ASSERT_TRUE(writeFile(resources() / relative, contents));
    }
    // A stored translated text table "<code>.strings" in the languages folder.
    void writeTranslatedTable(std::string_view code, const platform::Dictionary& table)
    {
        // Made here because a test stores its tables before a manager exists.
        std::filesystem::create_directories(languagesFolder());
        ASSERT_TRUE(platform::writePropertyListFile(languagesFolder() / (std::string(code) + ".strings"), table));
    }
    // Call it before makeManager(): the list is read during the scan, so a manager made earlier
    // needs making again.
    void offerLanguages(std::initializer_list<platform::TranslationLanguage> languages)
    {
        m_translator->languages = languages;
    }

    // Makes the shared instance from this test's resources and lets its scan finish.
    LocaleManager& makeManager(std::vector<std::string> systemLanguages = { "en" })
    {
        // The system languages go in order of preference. This replaces the shared instance, so a
        // reference from an earlier call no longer names the one under test.
        LocaleManager::resetShared(std::make_unique<LocaleManager>(platform::Bundle(resources()), std::move(systemLanguages)));
        settle();
        return LocaleManager::shared();
    }

    static std::vector<std::string> codes(const LocaleManager& manager)
    {
        std::vector<std::string> result;
        for (const auto& language : manager.languages())
            result.push_back(language.code);
        return result;
    }

    TemporaryFolder m_root { "vu-locale" };
    std::shared_ptr<FakeTranslationService> m_translator = std::make_shared<FakeTranslationService>();
};

} // namespace vu::test
