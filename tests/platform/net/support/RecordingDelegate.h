/*
 * Gives network tests a delegate whose callbacks store their arguments in public fields for later
 * assertions. Challenges and redirects also need a reply, which comes from an optional handler or
 * a default that lets the transfer proceed. Nothing is reset between tasks and nothing locks, so
 * use a fresh object for separate results and read the fields when no callback can be running.
 */
#pragma once

#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLSession.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vu::test {

// A session delegate that writes down what it was told and answers challenges and
// redirects with functions the test sets.
class RecordingDelegate : public platform::URLSessionDelegate {
public:
    // Once set, this handler owns the completion and has to call it itself; `answer` does not do
    // so afterwards.
    std::function<void(const platform::URLAuthenticationChallenge&, platform::AuthChallengeCompletion)> onChallenge;
    // The returned value goes straight to the redirect's completion, so `std::nullopt` passes on
    // no request.
    std::function<std::optional<platform::URLRequest>(const platform::HTTPURLResponse&, platform::URLRequest)> onRedirect;

    std::vector<std::string> challengeMethods;
    std::vector<int> failureCounts;
    std::vector<int> redirectStatuses;
    std::string body;
    std::optional<std::string> downloadedFile; // contents of the finished file
    // -1 means no resume was reported, which keeps it distinct from a resume at offset 0.
    std::int64_t resumedAtOffset { -1 };
    // Holds the latest running total, not a sum: totals of 100 and then 150 leave 150.
    std::int64_t lastTotalWritten { 0 };
    std::int64_t lastTotalSent { 0 };
    bool completed { false };
    std::optional<platform::Error> error;
    std::vector<std::uint64_t> completedTaskIdentifiers;
    bool becameInvalid { false };

    void didReceiveChallenge(platform::URLSession&, const platform::URLAuthenticationChallenge& challenge,
        platform::AuthChallengeCompletion completion) override
    {
        answer(challenge, std::move(completion));
    }
    void taskDidReceiveChallenge(platform::URLSession&, platform::URLSessionTask&, const platform::URLAuthenticationChallenge& challenge,
        platform::AuthChallengeCompletion completion) override
    {
        answer(challenge, std::move(completion));
    }
    void taskWillPerformHTTPRedirection(platform::URLSession&, platform::URLSessionTask&, const platform::HTTPURLResponse& response,
        platform::URLRequest request, std::function<void(std::optional<platform::URLRequest>)> completion) override
    {
        redirectStatuses.push_back(response.statusCode());
        // Without a handler the proposed request is passed back unchanged.
        completion(onRedirect ? onRedirect(response, std::move(request)) : std::optional(std::move(request)));
    }
    void taskDidSendBodyData(platform::URLSession&, platform::URLSessionTask&, std::int64_t, std::int64_t total, std::int64_t) override
    {
        lastTotalSent = total;
    }
    void taskDidComplete(platform::URLSession&, platform::URLSessionTask& task, const std::optional<platform::Error>& taskError) override
    {
        completed = true;
        // Each completion overwrites this, so a later success clears an earlier task's error,
        // while the identifiers accumulate in completion order.
        error = taskError;
        completedTaskIdentifiers.push_back(task.taskIdentifier());
    }
    void dataTaskDidReceiveData(platform::URLSession&, platform::URLSessionDataTask&, std::span<const std::uint8_t> data) override
    {
        // Chunks are joined in arrival order, whichever task sent them: "ab" then "cd" gives
        // "abcd".
        body.append(reinterpret_cast<const char*>(data.data()), data.size());
    }
    void downloadTaskDidWriteData(platform::URLSession&, platform::URLSessionDownloadTask&, std::int64_t, std::int64_t total, std::int64_t) override
    {
        lastTotalWritten = total;
    }
    void downloadTaskDidResume(platform::URLSession&, platform::URLSessionDownloadTask&, std::int64_t offset, std::int64_t) override
    {
        resumedAtOffset = offset;
    }
    void downloadTaskDidFinishDownloading(platform::URLSession&, platform::URLSessionDownloadTask&, const std::filesystem::path& location) override;
    void didBecomeInvalid(platform::URLSession&, const std::optional<platform::Error>&) override { becameInvalid = true; }

private:
    // Session and task challenges share this path, so the same index in both vectors describes one
    // challenge. Recording comes first, so a handler already finds its own challenge counted.
    void answer(const platform::URLAuthenticationChallenge& challenge, platform::AuthChallengeCompletion completion)
    {
        challengeMethods.push_back(challenge.protectionSpace().authenticationMethod());
        failureCounts.push_back(challenge.previousFailureCount());
        if (onChallenge)
            onChallenge(challenge, std::move(completion));
        else
            completion(platform::AuthChallengeDisposition::PerformDefaultHandling, std::nullopt);
    }
};

} // namespace vu::test
