#pragma once

#include "platform/foundation/Error.h"
#include "platform/net/URLAuthenticationChallenge.h"
#include "platform/net/URLRequest.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>

namespace platform {

class HTTPURLResponse;
class URLResponse;
class URLSession;
class URLSessionDataTask;
class URLSessionDownloadTask;
class URLSessionTask;

// Numbered as the system numbers it.
enum class URLSessionResponseDisposition {
    Cancel = 0,
    Allow = 1,
};

// What a session tells the object that follows its loads. Every call comes on the main
// loop. Each method has a default that does what the system does when a delegate does not
// implement it; a delegate overrides only what it cares about. Completion functions may be
// called later, but exactly once.
class URLSessionDelegate {
public:
    virtual ~URLSessionDelegate() = default;

    // Connection-level challenges: server trust and client certificates. Default: default handling.
    virtual void didReceiveChallenge(URLSession&, const URLAuthenticationChallenge&, AuthChallengeCompletion);
    // Challenges of one load: HTTP Basic and Digest. Default: default handling (a credential
    // of the session's credential storage, else the 401 answer is the response).
    virtual void taskDidReceiveChallenge(URLSession&, URLSessionTask&, const URLAuthenticationChallenge&, AuthChallengeCompletion);
    // Default: follow, with the new request as given. Nothing means the redirect answer
    // itself becomes the response.
    virtual void taskWillPerformHTTPRedirection(URLSession&, URLSessionTask&, const HTTPURLResponse&, URLRequest newRequest,
        std::function<void(std::optional<URLRequest>)> completion);
    virtual void taskDidSendBodyData(URLSession&, URLSessionTask&, std::int64_t bytesSent, std::int64_t totalBytesSent,
        std::int64_t totalBytesExpectedToSend);
    virtual void taskDidComplete(URLSession&, URLSessionTask&, const std::optional<Error>&);

    // Default: allow.
    virtual void dataTaskDidReceiveResponse(URLSession&, URLSessionDataTask&, const URLResponse&,
        std::function<void(URLSessionResponseDisposition)> completion);
    virtual void dataTaskDidReceiveData(URLSession&, URLSessionDataTask&, std::span<const std::uint8_t>);

    virtual void downloadTaskDidWriteData(URLSession&, URLSessionDownloadTask&, std::int64_t bytesWritten,
        std::int64_t totalBytesWritten, std::int64_t totalBytesExpectedToWrite);
    virtual void downloadTaskDidResume(URLSession&, URLSessionDownloadTask&, std::int64_t fileOffset, std::int64_t expectedTotalBytes);
    // The file is removed when this returns: move it away to keep it.
    virtual void downloadTaskDidFinishDownloading(URLSession&, URLSessionDownloadTask&, const std::filesystem::path& location);

    virtual void didBecomeInvalid(URLSession&, const std::optional<Error>&);
    // A background session has handed over every event it kept for this delegate.
    virtual void didFinishEventsForBackgroundSession(URLSession&);
};

} // namespace platform
