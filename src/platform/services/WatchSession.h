#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <filesystem>
#include <functional>

namespace platform {

// The link to a companion app on a watch. Linux has no such link: the shipped session reports
// itself unsupported and does nothing; tests install a session of their own.
class WatchSession {
public:
    enum class ActivationState { notActivated, inactive, activated };
    using ReplyHandler = std::function<void(Dictionary)>;

    // What the session reports, on a thread of its own.
    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void activationDidComplete(ActivationState) { }
        virtual void reachabilityDidChange() { }
        virtual void didReceiveMessage(Dictionary message, ReplyHandler) = 0;
    };

    virtual ~WatchSession() = default;

    // The session in use: the one installed with setDefault, else the unsupported one.
    static WatchSession& defaultSession();
    // Installs a session (borrowed); nullptr goes back to the unsupported one.
    static void setDefault(WatchSession*);

    virtual bool isSupported() const = 0;
    // Borrowed; the delegate outlives its installation.
    virtual void setDelegate(Delegate*) = 0;
    virtual void activate() = 0;
    virtual ActivationState activationState() const = 0;
    virtual bool isWatchAppInstalled() const = 0;
    // Replaces the context the watch reads; an error when it cannot be sent.
    virtual Expected<void> updateApplicationContext(const Dictionary&) = 0;
    // Queues the file for the watch with its metadata.
    virtual void transferFile(const std::filesystem::path&, const Dictionary& metadata) = 0;
    // Cancels every queued file transfer.
    virtual void cancelOutstandingFileTransfers() = 0;
};

} // namespace platform
