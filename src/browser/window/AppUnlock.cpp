/*
 * Runs an authentication prompt until it succeeds, is cancelled or has failed too often, then
 * calls one of two handlers. Each answer comes back to handleResult, which either asks again or
 * finishes for good.
 */
#include "browser/window/AppUnlock.h"

namespace vu {

std::shared_ptr<AppUnlock> AppUnlock::start(
    Authenticate authenticate, std::function<void()> unlocked, std::function<void()> lockedOut)
{
    // The shared pointer must exist before the first request, because requestAuthentication calls
    // shared_from_this.
    std::shared_ptr<AppUnlock> unlock(new AppUnlock(std::move(authenticate), std::move(unlocked), std::move(lockedOut)));
    unlock->requestAuthentication();
    return unlock;
}

AppUnlock::AppUnlock(Authenticate authenticate, std::function<void()> unlocked, std::function<void()> lockedOut)
    : m_authenticate(std::move(authenticate))
    , m_unlocked(std::move(unlocked))
    , m_lockedOut(std::move(lockedOut))
{
}

void AppUnlock::requestAuthentication()
{
    // The prompt keeps the unlock alive until it answers.
    m_authenticate([self = shared_from_this()](int result) { self->handleResult(result); });
}

void AppUnlock::handleResult(int result)
{
    if (m_isFinished)
        return;
    // The counter holds retries, not tries: failures one and two raise it to 1 and 2, and the
    // third finds 2 and falls through to the lockout.
    if (result == failed && m_attempts < kRetries) {
        // Counted before asking again, since a prompt that answers at once re-enters this method.
        ++m_attempts;
        requestAuthentication();
        return;
    }
    m_isFinished = true;
    // Dropping the handlers breaks the cycle between the prompt's answer and the unlock.
    auto unlocked = std::exchange(m_unlocked, nullptr);
    // Both handlers are taken out though at most one runs, so what the other captured is released
    // too.
    auto lockedOut = std::exchange(m_lockedOut, nullptr);
    if (result == authenticated) {
        if (unlocked)
            unlocked();
    } else if (lockedOut) {
        lockedOut();
    }
}

} // namespace vu
