#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// The device's biometric check (a face or a fingerprint) as the local-authentication
// framework offers it. Linux has no such framework: the shipped backend answers that
// biometrics are unavailable, and callers fall back to their own password; the app installs
// the desktop's fingerprint reader where there is one.
class Biometrics {
public:
    // The system's numbering of the two policies.
    enum class Policy : int {
        biometricsOnly = 1,
        biometricsOrDevicePasscode = 2,
    };
    // How an evaluation ended.
    enum class Outcome {
        success,
        failed, // no match, or the check could not run; a password may follow
        cancelledByUser,
        cancelledBySystem,
    };
    using Completion = std::function<void(Outcome)>;
    // The kind of check the device offers.
    enum class BiometryType { none, touchID, faceID, opticID };
    struct Availability {
        bool isAvailable { false };
        BiometryType type { BiometryType::none };
    };
    using AvailabilityCompletion = std::function<void(Availability)>;

    // How long an answer of the device counts, and how long the device may take to give one: a
    // device that has not answered by then has no biometrics to offer, until it answers.
    static constexpr double kAvailabilityFreshness = 15.0;
    static constexpr double kAvailabilityAnswerTime = 3.0;

    virtual ~Biometrics() = default;

    // The backend in use: the one installed with setShared, else the unavailable one.
    static Biometrics& shared();
    // Installs a backend (borrowed; a test's fake); nullptr goes back to the shipped one. The
    // answer kept for the backend before is forgotten.
    static void setShared(Biometrics*);

    // The answer every caller reads, on the main loop: the device's last one, asked of the backend
    // off the main loop and asked again when it is older than kAvailabilityFreshness seconds (the
    // old answer holds meanwhile). Nothing until the first answer comes.
    static std::optional<bool> availability();
    static BiometryType availableBiometryType();
    // Runs the completion on the main loop with the answer: at once when there is one, else when
    // the first one comes, or its time runs out (unavailable).
    static void whenAvailabilityKnown(std::function<void(bool)>);
    // The next read asks the device again.
    static void forgetAvailability();

    // Asks the device whether a check can run now and of what kind; the answer may come on any
    // thread, at once or later.
    virtual void queryAvailability(AvailabilityCompletion) = 0;
    // Shows the system prompt with the reason; the completion may run on any thread.
    virtual void evaluate(Policy, const std::string& localizedReason, Completion) = 0;
};

// The answer of a system without biometrics.
class UnavailableBiometrics final : public Biometrics {
public:
    void queryAvailability(AvailabilityCompletion completion) override
    {
        if (completion)
            completion({});
    }
    void evaluate(Policy, const std::string&, Completion completion) override
    {
        if (completion)
            completion(Outcome::failed);
    }
};

} // namespace platform
