/*
 * Translates a batch of texts by running one Apertium pipeline for all of them. Each text goes in
 * as a NUL-ended record marked with its index, and the answers are matched to the requests purely
 * by the order in which they arrive. The service maps language codes to mode files on disk, and a
 * session holds the state of one batch: the requests, the answer count, the running process and a
 * watchdog. Success, a bad answer, silence and a dead process all finish through `end`, which
 * hands over the completion once.
 */
#include "platform/services/ApertiumTranslationService.h"

#include "platform/runloop/RunLoop.h"
#include "platform/services/ApertiumFormat.h"
#include "platform/services/NullFlushProcess.h"

#include <fmt/format.h>

#include <system_error>

namespace platform {

namespace {

    // The pipeline of a mode is a line of shell that Apertium's own wrapper runs. The wrapper's text
    // deformatter drops the NULs between texts, so the pipeline runs here without it, every tool in
    // null-flush mode (-z) and the generator without marks for unknown words (-n); the texts come
    // deformatted by ApertiumFormat. The mode file arrives as "$1", never as part of the script.
    constexpr const char* kPipelineScript = R"(mode=$(apertium-wblank-mode -z "$1") && exec /bin/bash -c "$mode" apertium -n '')";

    // "es-MX" gives "es"; without a hyphen `find` returns npos and the whole code comes back.
    std::string_view languageOfCode(std::string_view code) { return code.substr(0, code.find('-')); }

    bool isRegularFile(const std::filesystem::path& path)
    {
        // The overload with an error code does not throw, so a missing or unreadable folder simply
        // counts as no file.
        std::error_code error;
        return std::filesystem::is_regular_file(path, error);
    }

    class ApertiumTranslationSession final : public TranslationSession {
    public:
        ApertiumTranslationSession(Configuration configuration, std::shared_ptr<ApertiumTranslationService> service)
            : TranslationSession(std::move(configuration))
            , m_service(std::move(service))
        {
        }

        void translations(std::vector<Request> requests, ResponseHandler onResponse, CompletionHandler onCompletion) override
        {
            // The answer count indexes into the requests, so both are set together before anything
            // can report back.
            m_requests = std::move(requests);
            m_answerCount = 0;
            m_onResponse = std::move(onResponse);
            m_onCompletion = std::move(onCompletion);
            // Checked before the empty batch below, so even a batch without texts fails when the
            // pair is not installed.
            auto mode = m_service->modeFile(configuration().source, configuration().target);
            if (!mode) {
                // Posted rather than called, so the completion does not run while the caller is
                // still inside `translations`.
                endSoon(makeError(kErrorDomain, 1,
                    fmt::format("No translation from {} into {} is installed", configuration().source, configuration().target)));
                return;
            }
            if (m_requests.empty()) {
                endSoon(std::nullopt);
                return;
            }
            // Two texts become "[vu-0]…", NUL, "[vu-1]…", NUL: the NUL makes the pipeline flush an
            // answer for each text, and the mark lets `reformat` notice an answer that slipped out
            // of place.
            std::string input;
            for (std::size_t index = 0; index < m_requests.size(); ++index) {
                input += ApertiumFormat::deformat(m_requests[index].sourceText, index);
                input += '\0';
            }
            auto command = m_service->configuration().command;
            command.push_back(mode->string());
            m_process = NullFlushProcess::start(std::move(command), std::move(input),
                { [this](std::string answer) { receive(std::move(answer)); },
                    [this](std::optional<Error> error) { processEnded(std::move(error)); } });
            armWatchdog();
        }

    private:
        void receive(std::string answer)
        {
            // Counted before any check, so flushes beyond the last text raise the count above the
            // number of requests.
            auto index = m_answerCount++;
            if (index >= m_requests.size()) {
                // The pipeline's tools each flush once more when their input ends.
                if (answer.empty())
                    return;
                end(makeError(kErrorDomain, 2, fmt::format("The translator gave more answers than the {} texts", m_requests.size())));
                return;
            }
            // With `index` 1 the answer has to start with "[vu-1]"; one lost or doubled answer
            // therefore ends the batch instead of shifting every later translation onto the wrong
            // source text.
            auto text = ApertiumFormat::reformat(answer, index);
            if (!text) {
                end(text.error());
                return;
            }
            // Armed again after the last answer too, so a pipeline that has answered everything
            // but does not exit is bounded as well.
            armWatchdog();
            const auto& request = m_requests[index];
            // Built from copies before the handler runs, because `request` refers into
            // `m_requests`, which goes away with the session.
            Response response { request.sourceText, std::move(*text), request.clientIdentifier };
            // The handler may destroy this session.
            auto handler = m_onResponse;
            if (handler)
                handler(response);
        }

        // The batch completes here and not at the last answer. An error of the process itself
        // takes precedence; a run without one still fails if it stopped early, for instance after
        // 2 of 3 texts. The test is "fewer than", since the closing flushes can push the count
        // past the total.
        void processEnded(std::optional<Error> error)
        {
            if (!error && m_answerCount < m_requests.size())
                error = makeError(kErrorDomain, 3,
                    fmt::format("The translator ended after {} of {} texts", m_answerCount, m_requests.size()));
            end(std::move(error));
        }

        // Each call replaces the timer before, so the bound applies to the silence between answers
        // and not to the whole batch: with 30 s, a hundred texts taking 1 s each pass.
        void armWatchdog()
        {
            auto timeout = m_service->configuration().answerTimeout;
            m_watchdog = RunLoop::main().scheduleTimer(timeout, [this, timeout] {
                end(makeError(kErrorDomain, 5, fmt::format("The translator gave no answer for {:g} s", timeout.count())));
            });
        }

        // The last thing the session does: the handler may destroy it.
        void end(std::optional<Error> error)
        {
            // The process and the timer go before the completion runs, as nothing may touch the
            // members after it.
            m_process.reset();
            m_watchdog.reset();
            m_onResponse = {};
            // Taking the handler out leaves the member empty, so a second `end` for the same batch
            // calls nobody.
            auto completion = std::exchange(m_onCompletion, {});
            if (completion)
                completion(std::move(error));
        }

        void endSoon(std::optional<Error> error)
        {
            // The weak pointer expires with the session, so a task still queued then returns
            // without using `this`.
            RunLoop::main().post([alive = std::weak_ptr<bool>(m_alive), this, error = std::move(error)]() mutable {
                if (!alive.expired())
                    end(std::move(error));
            });
        }

        // Shared ownership, because the watchdog reads the service's configuration for as long as
        // the batch runs.
        std::shared_ptr<ApertiumTranslationService> m_service;
        std::vector<Request> m_requests;
        ResponseHandler m_onResponse;
        CompletionHandler m_onCompletion;
        // Also the index of the text the next answer belongs to.
        std::size_t m_answerCount { 0 };
        std::unique_ptr<Timer> m_watchdog;
        std::unique_ptr<NullFlushProcess> m_process;
        // Owned by the session alone; it serves only to tell posted tasks whether the session
        // still exists.
        std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    };

} // namespace

std::vector<std::string> ApertiumTranslationService::defaultCommand()
{
    // After `-c` and the script, bash takes the next argument as `$0`. "apertium" fills that
    // place, so the mode file a session appends becomes `$1`.
    return { "/bin/bash", "-c", kPipelineScript, "apertium" };
}

std::shared_ptr<ApertiumTranslationService> ApertiumTranslationService::createIfInstalled(Configuration configuration)
{
    // Has to live in a shared pointer, since `makeSession` calls `shared_from_this`, which throws
    // for an object that no shared pointer owns.
    auto service = std::make_shared<ApertiumTranslationService>(std::move(configuration));
    if (service->supportedLanguages().empty())
        return nullptr;
    return service;
}

ApertiumTranslationService::ApertiumTranslationService(Configuration configuration)
    : m_configuration(std::move(configuration))
{
}

std::optional<std::filesystem::path> ApertiumTranslationService::modeFile(
    std::string_view source, std::string_view target) const
{
    // Regions are ignored on both sides, so "en-GB" is accepted as a source just like "en".
    if (languageOfCode(source) != kSourceLanguage)
        return std::nullopt;
    for (const auto& pair : kPairs) {
        if (pair.code != languageOfCode(target))
            continue;
        // For the target "es-MX" and the default folder this is
        // "/usr/share/apertium/modes/eng-spa.mode". The disk is asked on every call, so a pair
        // installed or removed later is noticed.
        auto file = m_configuration.modesFolder / fmt::format("{}.mode", pair.mode);
        if (isRegularFile(file))
            return file;
    }
    return std::nullopt;
}

std::vector<TranslationLanguage> ApertiumTranslationService::supportedLanguages()
{
    // Stays empty when no pair is installed, which `createIfInstalled` relies on to offer no
    // service.
    std::vector<TranslationLanguage> languages;
    for (const auto& pair : kPairs) {
        if (modeFile(kSourceLanguage, pair.code))
            languages.push_back({ std::string(pair.code), std::nullopt });
    }
    // English itself, which every pair translates from.
    if (!languages.empty())
        languages.insert(languages.begin(), { std::string(kSourceLanguage), std::nullopt });
    return languages;
}

LanguageAvailabilityStatus ApertiumTranslationService::status(std::string_view source, std::string_view target)
{
    // English as a target is unsupported although it is listed as a language, because no pair
    // leads to it.
    return modeFile(source, target) ? LanguageAvailabilityStatus::installed : LanguageAvailabilityStatus::unsupported;
}

std::unique_ptr<TranslationSession> ApertiumTranslationService::makeSession(TranslationSession::Configuration configuration)
{
    return std::make_unique<ApertiumTranslationSession>(std::move(configuration), shared_from_this());
}

} // namespace platform
