#pragma once

#include "platform/services/Biometrics.h"

#include <chrono>
#include <memory>
#include <string>

namespace platform {

// The desktop's fingerprint reader through fprintd (net.reactivated.Fprint on the system bus).
// Biometrics are available when the service has a default reader with a finger of the person
// logged in to the desktop enrolled. A check claims the reader for that person, verifies any
// enrolled finger and releases the reader: a match succeeds; no match, a reader that goes away,
// a refused claim or no finger within the time allowed fails (the app password may follow). The
// service has no prompt of its own, and there is no device passcode behind it. Every call to the
// service runs on the worker pool with a time bound, and the process's quit ends it at once.
class FprintdBiometrics final : public Biometrics {
public:
    static constexpr std::chrono::seconds kDefaultVerifyTime { 30 };

    explicit FprintdBiometrics(std::chrono::milliseconds verifyTime = kDefaultVerifyTime);

    // Asks on a worker; the answer comes on it.
    void queryAvailability(AvailabilityCompletion) override;
    // Runs on a worker; the completion comes on it.
    void evaluate(Policy, const std::string& localizedReason, Completion) override;

private:
    std::chrono::milliseconds m_verifyTime;
};

} // namespace platform
