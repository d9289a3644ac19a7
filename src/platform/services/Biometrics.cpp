/*
 * Keeps one answer about the device's biometrics for the whole process and refreshes it in the
 * background, so that readers get a reply without waiting. A read that finds no answer, or an old
 * one, sends a numbered question to the installed backend; the reply is brought to the main loop
 * and stored only if its number is still current. Callers that need a first answer queue up and
 * are released by the reply or by a timer.
 */
#include "platform/services/Biometrics.h"

#include "platform/foundation/Clock.h"
#include "platform/runloop/RunLoop.h"

#include <atomic>
#include <utility>
#include <vector>

namespace platform {

namespace {

    // Empty means the built-in unavailable backend is used.
    std::atomic<Biometrics*> s_installed { nullptr };

    // The device's answer as the main loop keeps it.
    struct BiometricAnswer {
        // Empty means nothing is known yet, which differs from a known answer that says
        // unavailable.
        std::optional<Biometrics::Availability> availability;
        std::chrono::nanoseconds answeredAt { 0 };
        // The question on its way, by number: an answer to an older one (or to a backend installed
        // before) does not count.
        std::uint64_t question { 0 };
        // Holds back a second question while one is open; running out of time does not clear it,
        // so the late reply still fits the current number.
        bool isAsking { false };
        std::unique_ptr<Timer> answerTime;
        std::vector<std::function<void(bool)>> waiting;
    };

    BiometricAnswer& biometricAnswer()
    {
        static BiometricAnswer answer;
        return answer;
    }

    void takeBiometricAnswer(std::uint64_t question, Biometrics::Availability availability)
    {
        auto& answer = biometricAnswer();
        if (question != answer.question)
            return;
        answer.isAsking = false;
        answer.answerTime.reset();
        answer.availability = availability;
        answer.answeredAt = currentClock().uptime();
        // The list is taken out first, so a completion that registers another one does not change
        // the vector being walked. The answer is already stored by then, and completions that read
        // it see the new value.
        for (auto& completion : std::exchange(answer.waiting, {}))
            completion(availability.isAvailable);
    }

    void askForBiometrics()
    {
        auto& answer = biometricAnswer();
        if (answer.isAsking)
            return;
        answer.isAsking = true;
        // The timer is set up before the backend is asked, because a backend may reply within the
        // call and that reply has to find the timer to cancel it.
        auto question = ++answer.question;
        // A device that keeps silent has nothing to offer for now; it may still answer later.
        answer.answerTime = RunLoop::main().scheduleTimer(RunLoop::Duration(Biometrics::kAvailabilityAnswerTime),
            [question] {
                auto& answer = biometricAnswer();
                // An earlier answer, even a stale one, outlives a silent device; only when there
                // is none does the timeout record "unavailable".
                if (question != answer.question || answer.availability)
                    return;
                auto waiting = std::exchange(answer.waiting, {});
                answer.availability = Biometrics::Availability {};
                answer.answeredAt = currentClock().uptime();
                for (auto& completion : waiting)
                    completion(false);
            });
        Biometrics::shared().queryAvailability([question](Biometrics::Availability availability) {
            if (RunLoop::main().isCurrent())
                return takeBiometricAnswer(question, availability);
            RunLoop::main().post([question, availability] { takeBiometricAnswer(question, availability); });
        });
    }

} // namespace

Biometrics& Biometrics::shared()
{
    static UnavailableBiometrics unavailable;
    auto* installed = s_installed.load();
    return installed ? *installed : unavailable;
}

void Biometrics::setShared(Biometrics* biometrics)
{
    // Stored before forgetting, since forgetting may ask again at once and that question must
    // reach the new backend.
    s_installed.store(biometrics);
    forgetAvailability();
}

std::optional<bool> Biometrics::availability()
{
    auto& answer = biometricAnswer();
    auto freshness = std::chrono::duration_cast<std::chrono::nanoseconds>(RunLoop::Duration(kAvailabilityFreshness));
    // An answer from second 100 counts up to and including second 115; after that the read asks
    // again.
    if (!answer.availability || currentClock().uptime() > answer.answeredAt + freshness)
        askForBiometrics();
    // Read after asking, so a backend that replies at once already has its answer returned here.
    if (!answer.availability)
        return std::nullopt;
    return answer.availability->isAvailable;
}

Biometrics::BiometryType Biometrics::availableBiometryType()
{
    auto available = availability();
    // A value from `availability` guarantees that the stored answer exists; unknown and
    // unavailable both give `none`.
    return available && *available ? biometricAnswer().availability->type : BiometryType::none;
}

void Biometrics::whenAvailabilityKnown(std::function<void(bool)> completion)
{
    if (auto available = availability())
        return completion(*available);
    // Reached only with a question open, so either its reply or its timer will run the completion.
    biometricAnswer().waiting.push_back(std::move(completion));
}

void Biometrics::forgetAvailability()
{
    auto& answer = biometricAnswer();
    // The new number makes a reply still on its way count as outdated, and clearing `isAsking`
    // lets the next question start without waiting for it.
    ++answer.question;
    answer.isAsking = false;
    answer.answerTime.reset();
    answer.availability.reset();
    // Who waits for an answer gets the next backend's.
    if (!answer.waiting.empty())
        askForBiometrics();
}

} // namespace platform
