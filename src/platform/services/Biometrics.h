#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform {

// The device's biometric check (a face or a fingerprint) as the local-authentication
// framework offers it. Linux has no such framework: the shipped backend answers that
// biometrics are unavailable, and callers fall back to their own password.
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

    virtual ~Biometrics() = default;

    // The backend in use: the one installed with setShared, else the unavailable one.
    static Biometrics& shared();
    // Installs a backend (borrowed; a test's fake); nullptr goes back to the shipped one.
    static void setShared(Biometrics*);

    virtual bool isAvailable() const = 0;
    virtual BiometryType biometryType() const { return BiometryType::none; }
    // Shows the system prompt with the reason; the completion may run on any thread.
    virtual void evaluate(Policy, const std::string& localizedReason, Completion) = 0;
};

// The answer of a system without biometrics.
class UnavailableBiometrics final : public Biometrics {
public:
    bool isAvailable() const override { return false; }
    void evaluate(Policy, const std::string&, Completion completion) override
    {
        if (completion)
            completion(Outcome::failed);
    }
};

} // namespace platform
