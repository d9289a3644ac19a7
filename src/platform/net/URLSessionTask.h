#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/net/HTTPAuthentication.h"
#include "platform/net/URLCredential.h"
#include "platform/net/URLProtectionSpace.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Timer;
class Transfer;
class URLSession;
class URLSessionDelegate;
struct ResponseHead;
struct TransferOutcome;
struct TransferProgress;
struct TransferParameters;

// One load of a session. Made suspended; resume() starts it. It follows redirects, answers
// authentication and trust challenges through the delegate, and ends exactly once: with a
// response or with an error. Used on the main loop.
class URLSessionTask : public std::enable_shared_from_this<URLSessionTask> {
public:
    // Numbered as the system numbers them.
    enum class State {
        Running = 0,
        Suspended = 1,
        Canceling = 2,
        Completed = 3,
    };

    virtual ~URLSessionTask();
    URLSessionTask(const URLSessionTask&) = delete;
    URLSessionTask& operator=(const URLSessionTask&) = delete;

    // Unique within its session; a background session keeps it across restarts.
    std::uint64_t taskIdentifier() const { return m_taskIdentifier; }
    const URLRequest& originalRequest() const { return m_originalRequest; }
    // The request of the current hop, after redirects.
    const URLRequest& currentRequest() const { return m_currentRequest; }
    const std::shared_ptr<const URLResponse>& response() const { return m_response; }
    State state() const { return m_state; }
    const std::optional<Error>& error() const { return m_error; }

    std::int64_t countOfBytesReceived() const { return m_countOfBytesReceived; }
    std::int64_t countOfBytesExpectedToReceive() const { return m_countOfBytesExpectedToReceive; }
    std::int64_t countOfBytesSent() const { return m_countOfBytesSent; }
    std::int64_t countOfBytesExpectedToSend() const { return m_countOfBytesExpectedToSend; }

    const std::string& taskDescription() const { return m_taskDescription; }
    void setTaskDescription(std::string description) { m_taskDescription = std::move(description); }

    // A delegate of this task alone, asked before the session's for the task's own events
    // (authentication, redirects, completion).
    const std::shared_ptr<URLSessionDelegate>& delegate() const { return m_delegate; }
    void setDelegate(std::shared_ptr<URLSessionDelegate> delegate) { m_delegate = std::move(delegate); }

    std::shared_ptr<URLSession> session() const { return m_session.lock(); }

    void resume();
    // Ends the task with the error "cancelled", delivered on a later turn of the main loop once the
    // network thread has let go of its hop. Returns at once, whatever the hop waits for (a name lookup).
    virtual void cancel();

protected:
    URLSessionTask(const std::shared_ptr<URLSession>&, std::uint64_t taskIdentifier, URLRequest);

    // What the kinds of task do differently.
    virtual void configureTransfer(TransferParameters&) = 0;
    // The response of the hop is in `m_response`; a download that asked for the rest of its file
    // learns how many of its bytes the body continues.
    virtual void didReceiveResponse(std::optional<std::int64_t> resumedFileBytes) = 0;
    virtual void didReceiveData(Data) = 0;
    virtual void didProgress(const TransferProgress&) = 0;
    // The final answer arrived whole (a held redirect or 401 that is not followed): its body.
    virtual void didReceiveWholeBody(Data) = 0;
    // The load is over; deliver the result, then call finishCompletion().
    virtual void deliverCompletion(Data body, std::int64_t fileSize) = 0;

    // Marks the task completed with the error (or success), tells the delegate unless a
    // completion function took the result, and lets the session forget the task.
    void finishCompletion(bool tellsDelegate);
    // Fails the task on a later turn of the main loop.
    void failAsynchronously(Error);
    void failNow(Error, std::int64_t fileSize = 0);
    // Stops the running hop, if any, without an answer and without waiting for the network thread.
    // `stopped` runs on a later turn of the main loop, once the network thread has let go of the
    // hop (nothing of it is written any more), with the bytes its download file holds (0 without one).
    void stopTransfer(std::function<void(std::int64_t fileSize)> stopped = nullptr);
    // The delegate asked first for the task's events: its own, else the session's.
    URLSessionDelegate* taskDelegate() const;
    URLSessionDelegate* sessionDelegate() const;
    bool isStale(std::uint64_t generation) const { return generation != m_generation || m_state != State::Running; }
    std::uint64_t generation() const { return m_generation; }
    void startHop();
    // The task cannot run (an invalidated session, unreadable resume data): resume() fails it.
    void setStartError(Error error) { m_startError = std::move(error); }
    // While the delegate decides about a response, body and completion wait in order.
    void holdEvents() { m_holdsEvents = true; }
    void releaseEvents();

    std::optional<Error> m_error;
    std::shared_ptr<const URLResponse> m_response;
    std::int64_t m_countOfBytesReceived { 0 };
    std::int64_t m_countOfBytesExpectedToReceive { -1 };
    std::int64_t m_countOfBytesSent { 0 };
    std::int64_t m_countOfBytesExpectedToSend { 0 };
    State m_state { State::Suspended };

private:
    friend class TaskTransferClient;
    friend class URLSession;

    void transferDidReceiveResponse(Transfer&, ResponseHead);
    void transferDidReceiveData(Transfer&, Data);
    void transferDidProgress(Transfer&, const TransferProgress&);
    void transferDidComplete(Transfer&, TransferOutcome);
    void runOrHold(std::function<void()>);
    void armTimeout(double seconds);
    void timeoutFired();

    void handleRedirect(const ResponseHead&, Data body);
    void handleAuthenticationRequest(const ResponseHead&, Data body);
    void sendCredential(const HTTPAuthenticationScheme&, const URLCredential&);
    void handleServerTrust(std::shared_ptr<class Trust>);
    void handleClientCertificateRequest(std::vector<Data> distinguishedNames);
    void acceptHeldResponse(const ResponseHead&, Data body);
    void storeCookies(const ResponseHead&);

    std::weak_ptr<URLSession> m_session;
    std::optional<Error> m_startError;
    std::uint64_t m_taskIdentifier;
    URLRequest m_originalRequest;
    URLRequest m_currentRequest;
    std::string m_taskDescription;
    std::shared_ptr<URLSessionDelegate> m_delegate;

    std::shared_ptr<class TaskTransferClient> m_client;
    std::shared_ptr<Transfer> m_transfer;
    std::unique_ptr<Timer> m_timeoutTimer;
    std::uint64_t m_generation { 0 };
    bool m_holdsEvents { false };
    std::vector<std::function<void()>> m_heldEvents;

    int m_redirectCount { 0 };
    bool m_usesIsolatedConnection { false };
    std::optional<std::string> m_authorization;
    std::optional<URLProtectionSpace> m_authenticationSpace;
    std::optional<URLCredential> m_lastCredential;
    bool m_storesCredentialOnSuccess { false };
    int m_authenticationFailures { 0 };
};

} // namespace platform
