#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/net/HTTPHeaderFields.h"
#include "platform/net/URLSessionConfiguration.h"
#include "platform/security/Identity.h"
#include "platform/security/Trust.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The network thread: one thread drives every transfer of the process through libcurl's
// multi interface. Sessions hand it one hop of a load at a time (a TransferParameters) and hear
// back through a TransferClient on the main loop; redirects, authentication and trust
// decisions are taken on the main loop between hops.

namespace platform {

template<typename>
class NeverDestroyed;

// One HTTP exchange, as the session wants it made.
struct TransferParameters {
    std::string url;
    std::string host; // for the trust evaluation and the client-certificate space
    int port { 0 };
    std::string method { "GET" };
    std::vector<std::string> headerLines; // "Name: value"
    std::optional<Data> body;
    std::optional<std::filesystem::path> bodyFile;
    // Download tasks: the body goes into this file. With a resume offset the request carries a
    // Range from where the file ends when the transfer starts, at most from that offset, and an
    // If-Range with the validator: the file is measured on the network thread, after any earlier
    // transfer of it was let go and flushed. A 206 that starts there appends, any other answer
    // rewrites the file.
    std::optional<std::filesystem::path> downloadFile;
    std::int64_t resumeOffset { 0 };
    std::optional<std::string> resumeValidator;
    // Data tasks with a delegate get the body as it comes; others get it whole at the end.
    bool deliversData { false };
    // A body longer than this stops the transfer (DataLengthExceedsMaximum).
    std::optional<std::int64_t> maximumBodySize;
    // Redirects and 401/407 answers are held back (their bodies kept) for the session to decide.
    bool holdsRedirects { true };
    bool holdsAuthenticationRequests { true };
    // Whether a delegate is there to be asked; without one the defaults apply at once.
    bool asksServerTrust { false };
    bool asksClientCertificate { false };
    // SHA-256 fingerprints of server certificates already accepted for this host and port.
    std::vector<Data> acceptedServerCertificates;
    // The client-certificate decision already taken for this host and port.
    bool clientCertificateDecided { false };
    std::optional<Identity> clientIdentity;
    // A connection on which the user overrode trust or sent an identity is used by this
    // transfer alone and closed afterwards.
    bool usesIsolatedConnection { false };
    TLSProtocolVersion minimumTLSVersion { TLSProtocolVersion::TLSv12 };
    // "http://host:port" or "socks5h://host:port" when the load goes through a proxy.
    std::optional<std::string> proxyURL;
};

struct ResponseHead {
    int statusCode { 0 };
    HTTPHeaderFields headerFields;
    // A download that asked for the rest of its file: the bytes of the file this body continues
    // (0 when the server sends the whole body again).
    std::optional<std::int64_t> resumedFileBytes;
};

struct TransferProgress {
    std::int64_t bytesReceived { 0 }; // of the body, counting a resumed file's first part
    std::int64_t bytesExpectedToReceive { -1 };
    std::int64_t bytesSent { 0 };
    std::int64_t bytesExpectedToSend { -1 };
};

struct TransferOutcome {
    std::optional<Error> error;
    // A redirect or an authentication request held back, with its body.
    std::optional<ResponseHead> heldResponse;
    Data body;
    // The handshake stopped because the server's chain needs the delegate's decision.
    std::shared_ptr<Trust> pendingServerTrust;
    // The handshake stopped because the server asked for a client certificate; the issuer names it accepts.
    std::optional<std::vector<Data>> pendingClientCertificateRequest;
    // Downloads: bytes in the file when the transfer ended.
    std::int64_t fileSize { 0 };
};

class Transfer;

// Told about a transfer on the main loop, in the order things happened.
class TransferClient {
public:
    virtual ~TransferClient() = default;
    virtual void transferDidReceiveResponse(Transfer&, ResponseHead) = 0;
    virtual void transferDidReceiveData(Transfer&, Data) = 0;
    virtual void transferDidProgress(Transfer&, TransferProgress) = 0;
    virtual void transferDidComplete(Transfer&, TransferOutcome) = 0;
};

// The shared thread serves the whole process and is never destroyed: at the process's end
// (endProcessThreads()) it is joined and lets go of its transfers (their files flushed and closed);
// a start or a stop asked after that (by an object in static storage that goes after main) is let
// go, and nothing of it is posted.
class NetworkThread {
public:
    static NetworkThread& shared();

    std::shared_ptr<Transfer> start(TransferParameters, std::weak_ptr<TransferClient>);
    // Ends the transfer without waiting for it; its client hears nothing more of it. Once the
    // network thread has let go of it (its download file flushed and closed, nothing of it written
    // any more), `stopped` runs on the main loop with the bytes that file holds. A name lookup the
    // transfer started is left to end alone, nothing waits for it; until it has, the next transfer
    // to that host waits for it (a host is looked up by one transfer at a time).
    using StoppedHandler = std::function<void(std::int64_t fileSize)>;
    void stop(const std::shared_ptr<Transfer>&, StoppedHandler stopped = nullptr);

    // When bytes last moved (the current clock's uptime); the idle timeout compares with it.
    static std::chrono::nanoseconds lastActivity(const Transfer&);
    std::size_t activeTransferCount() const;

private:
    friend class NeverDestroyed<NetworkThread>;
    NetworkThread();
    ~NetworkThread();
    void end();
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace platform
