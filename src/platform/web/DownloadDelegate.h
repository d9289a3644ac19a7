#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLAuthenticationChallenge.h"
#include "platform/net/URLRequest.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace platform {

class Download;

// Numbered as the engine numbers them.
enum class DownloadRedirectPolicy {
    Cancel = 0,
    Allow = 1,
};

// Follows a download of a web view: where its file goes, its redirects and challenges, and
// how it ends. Every call comes on the main loop.
class DownloadDelegate {
public:
    virtual ~DownloadDelegate() = default;

    // Where to write the file. Nothing cancels the download; an existing file there fails it.
    virtual void decideDestination(Download&, const URLResponse&, const std::string& suggestedFilename,
        std::function<void(std::optional<std::filesystem::path>)> completion)
        = 0;
    // Default: allow.
    virtual void willPerformHTTPRedirection(
        Download&, const HTTPURLResponse&, const URLRequest& newRequest, std::function<void(DownloadRedirectPolicy)> decisionHandler);
    // Default: default handling.
    virtual void didReceiveAuthenticationChallenge(Download&, const URLAuthenticationChallenge&, AuthChallengeCompletion);
    virtual void downloadDidFinish(Download&) { }
    // Resume data is present when the download can go on from where it stopped.
    virtual void didFailWithError(Download&, const Error&, const std::optional<Data>& /* resumeData */) { }
};

} // namespace platform
