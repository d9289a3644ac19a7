/*
 * Decides which watch session callers talk to. defaultSession picks at each call between the
 * session installed through setDefault and a built-in one that answers no to its queries, ignores
 * commands and fails a context update with an error. Callers thus need no null check, but a
 * reference fetched earlier does not follow a later setDefault.
 */
#include "platform/services/WatchSession.h"

namespace platform {

namespace {

    class UnsupportedWatchSession final : public WatchSession {
    public:
        bool isSupported() const override { return false; }
        void setDelegate(Delegate*) override { }
        void activate() override { }
        ActivationState activationState() const override { return ActivationState::notActivated; }
        bool isWatchAppInstalled() const override { return false; }
        Expected<void> updateApplicationContext(const Dictionary&) override
        {
            return unexpectedError("WatchSession", 1, "no watch link on this system");
        }
        void transferFile(const std::filesystem::path&, const Dictionary&) override { }
        void cancelOutstandingFileTransfers() override { }
    };

    WatchSession* s_installedWatchSession = nullptr;

} // namespace

WatchSession& WatchSession::defaultSession()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static UnsupportedWatchSession unsupported;
    return s_installedWatchSession ? *s_installedWatchSession : unsupported;
}

void WatchSession::setDefault(WatchSession* session) { s_installedWatchSession = session; }

} // namespace platform
