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
// service has no prompt of its own, and there is no device passcode behind it.
//
// The calls to the service run on a thread of the object's own, never on the worker pool, whose
// few threads the stores' saves wait for: each call is asynchronous with a time bound, and the
// process's quit or the object's end cancels them at once. The object's end waits for the thread,
// which calls the completions of the checks still running (they fail) before it ends.
class FprintdBiometrics final : public Biometrics {
public:
    static constexpr std::chrono::seconds kDefaultVerifyTime { 30 };

    explicit FprintdBiometrics(std::chrono::milliseconds verifyTime = kDefaultVerifyTime);
    ~FprintdBiometrics() override;
    FprintdBiometrics(const FprintdBiometrics&) = delete;
    FprintdBiometrics& operator=(const FprintdBiometrics&) = delete;

    // The answer comes on the object's thread.
    void queryAvailability(AvailabilityCompletion) override;
    // The completion comes on the object's thread.
    void evaluate(Policy, const std::string& localizedReason, Completion) override;

private:
    class Request;
    class Reader;
    std::chrono::milliseconds m_verifyTime;
    std::unique_ptr<Reader> m_reader;
};

} // namespace platform
