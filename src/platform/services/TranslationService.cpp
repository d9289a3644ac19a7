/*
 * Stands in as the translator until another is installed: it refuses every language pair, and a
 * batch sent to one of its sessions ends in an error with no responses. The service in use sits in
 * one mutex-guarded slot, filled on the first request and replaceable at any time.
 */
#include "platform/services/TranslationService.h"

#include "platform/runloop/RunLoop.h"

#include <mutex>

namespace platform {

namespace {

    class UnavailableTranslationSession final : public TranslationSession {
    public:
        explicit UnavailableTranslationSession(Configuration configuration)
            : TranslationSession(std::move(configuration))
        {
        }

        void translations(std::vector<Request>, ResponseHandler, CompletionHandler completion) override
        {
            // The task holds only a weak reference to the token, so a session destroyed before the
            // main loop reaches it gets no completion. Posting also keeps the handler from running
            // inside this call.
            std::weak_ptr<bool> alive = m_alive;
            RunLoop::main().post([alive, completion = std::move(completion)] {
                if (alive.expired() || !completion)
                    return;
                completion(makeError(kErrorDomain, 1, "On-device translation is not available"));
            });
        }

    private:
        std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    };

    class UnavailableTranslationService final : public TranslationService {
    public:
        std::vector<TranslationLanguage> supportedLanguages() override { return {}; }
        LanguageAvailabilityStatus status(std::string_view, std::string_view) override
        {
            return LanguageAvailabilityStatus::unsupported;
        }
        std::unique_ptr<TranslationSession> makeSession(TranslationSession::Configuration configuration) override
        {
            return std::make_unique<UnavailableTranslationSession>(std::move(configuration));
        }
    };

    struct SharedService {
        std::mutex mutex;
        std::shared_ptr<TranslationService> service;
    };

    SharedService& sharedService()
    {
        static SharedService s_shared;
        return s_shared;
    }

} // namespace

std::shared_ptr<TranslationService> TranslationService::shared()
{
    auto& shared = sharedService();
    std::lock_guard lock(shared.mutex);
    // Also true after setShared(nullptr), so the next caller gets a fresh fallback.
    if (!shared.service)
        shared.service = std::make_shared<UnavailableTranslationService>();
    // The copy is made under the lock; a caller holding it keeps that service alive after a
    // replacement.
    return shared.service;
}

void TranslationService::setShared(std::shared_ptr<TranslationService> service)
{
    auto& shared = sharedService();
    std::lock_guard lock(shared.mutex);
    // The old service may be destroyed here with the mutex held, so its destructor must not call
    // shared() or setShared().
    shared.service = std::move(service);
}

} // namespace platform
