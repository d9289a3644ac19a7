/*
 * Supplies the answers a session gets when its delegate does not override a call. The methods that
 * carry a completion function call it at once, so the load goes on without waiting; those that
 * only report do nothing.
 */
#include "platform/net/URLSessionDelegate.h"

namespace platform {

void URLSessionDelegate::didReceiveChallenge(URLSession&, const URLAuthenticationChallenge&, AuthChallengeCompletion completion)
{
    completion(AuthChallengeDisposition::PerformDefaultHandling, std::nullopt);
}

void URLSessionDelegate::taskDidReceiveChallenge(
    URLSession&, URLSessionTask&, const URLAuthenticationChallenge&, AuthChallengeCompletion completion)
{
    // The task then sends the credential it proposed itself, if it has one and none was refused
    // before.
    completion(AuthChallengeDisposition::PerformDefaultHandling, std::nullopt);
}

void URLSessionDelegate::taskWillPerformHTTPRedirection(URLSession&, URLSessionTask&, const HTTPURLResponse&,
    URLRequest newRequest, std::function<void(std::optional<URLRequest>)> completion)
{
    completion(std::move(newRequest));
}

void URLSessionDelegate::taskDidSendBodyData(URLSession&, URLSessionTask&, std::int64_t, std::int64_t, std::int64_t) { }

void URLSessionDelegate::taskDidComplete(URLSession&, URLSessionTask&, const std::optional<Error>&) { }

void URLSessionDelegate::dataTaskDidReceiveResponse(
    URLSession&, URLSessionDataTask&, const URLResponse&, std::function<void(URLSessionResponseDisposition)> completion)
{
    // A data task holds its events until this answer, so an override that drops the function
    // leaves the body undelivered.
    completion(URLSessionResponseDisposition::Allow);
}

void URLSessionDelegate::dataTaskDidReceiveData(URLSession&, URLSessionDataTask&, std::span<const std::uint8_t>) { }

void URLSessionDelegate::downloadTaskDidWriteData(URLSession&, URLSessionDownloadTask&, std::int64_t, std::int64_t, std::int64_t) { }

void URLSessionDelegate::downloadTaskDidResume(URLSession&, URLSessionDownloadTask&, std::int64_t, std::int64_t) { }

// Doing nothing here gives up the file, as the task removes it right after the call.
void URLSessionDelegate::downloadTaskDidFinishDownloading(URLSession&, URLSessionDownloadTask&, const std::filesystem::path&) { }

void URLSessionDelegate::didBecomeInvalid(URLSession&, const std::optional<Error>&) { }

void URLSessionDelegate::didFinishEventsForBackgroundSession(URLSession&) { }

} // namespace platform
