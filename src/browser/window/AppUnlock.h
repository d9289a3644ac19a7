#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace vu {

// The unlock of a window when the person comes back while app authentication is due: up to
// three tries; success lifts the privacy shield, a third failure or a cancel logs the user out.
// The shield stays over the window until that logout has finished.
class AppUnlock : public std::enable_shared_from_this<AppUnlock> {
public:
    // The answers of one authentication.
    enum Result : int { authenticated = 0, failed = 1, cancelled = 2 };
    using Authenticate = std::function<void(std::function<void(int result)>)>;

    // `authenticate` starts one authentication and answers once; `unlocked` runs on success,
    // `lockedOut` on the failure path.
    static std::shared_ptr<AppUnlock> start(Authenticate, std::function<void()> unlocked, std::function<void()> lockedOut);

    int attempts() const { return m_attempts; }
    bool isFinished() const { return m_isFinished; }

private:
    static constexpr int kRetries = 2;

    AppUnlock(Authenticate, std::function<void()> unlocked, std::function<void()> lockedOut);
    void requestAuthentication();
    void handleResult(int result);

    Authenticate m_authenticate;
    std::function<void()> m_unlocked;
    std::function<void()> m_lockedOut;
    int m_attempts { 0 };
    bool m_isFinished { false };
};

} // namespace vu
