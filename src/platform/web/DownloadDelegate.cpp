/*
 * Answers for a delegate that does not override these methods: redirects are allowed and
 * challenges get default handling, with the handler called before the method returns.
 */
#include "platform/web/DownloadDelegate.h"

namespace platform {

void DownloadDelegate::willPerformHTTPRedirection(
    Download&, const HTTPURLResponse&, const URLRequest&, std::function<void(DownloadRedirectPolicy)> decisionHandler)
{
    decisionHandler(DownloadRedirectPolicy::Allow);
}

void DownloadDelegate::didReceiveAuthenticationChallenge(Download&, const URLAuthenticationChallenge&, AuthChallengeCompletion completion)
{
    completion(AuthChallengeDisposition::PerformDefaultHandling, std::nullopt);
}

} // namespace platform
