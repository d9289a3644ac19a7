/*
 * Builds a challenge by moving the caller's values into its members; the class has no setters, so
 * the session makes a new one to report a further failure.
 */
#include "platform/net/URLAuthenticationChallenge.h"

namespace platform {

URLAuthenticationChallenge::URLAuthenticationChallenge(URLProtectionSpace protectionSpace,
    std::optional<URLCredential> proposedCredential, int previousFailureCount,
    std::shared_ptr<const URLResponse> failureResponse, std::optional<Error> error)
    : m_protectionSpace(std::move(protectionSpace))
    , m_proposedCredential(std::move(proposedCredential))
    , m_previousFailureCount(previousFailureCount)
    , m_failureResponse(std::move(failureResponse))
    , m_error(std::move(error))
{
}

} // namespace platform
