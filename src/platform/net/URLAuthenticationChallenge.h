#pragma once

#include "platform/foundation/Error.h"
#include "platform/net/URLCredential.h"
#include "platform/net/URLProtectionSpace.h"
#include "platform/net/URLResponse.h"

#include <functional>
#include <memory>
#include <optional>

namespace platform {

// How a delegate answers a challenge; numbered as the system numbers it.
enum class AuthChallengeDisposition {
    UseCredential = 0,
    PerformDefaultHandling = 1,
    CancelAuthenticationChallenge = 2,
    RejectProtectionSpace = 3,
};

// Called exactly once, on the main loop, at once or later.
using AuthChallengeCompletion = std::function<void(AuthChallengeDisposition, std::optional<URLCredential>)>;

// A server asks for a credential (Basic, Digest), for a client certificate, or the
// connection asks whether the server's certificate chain may be trusted.
class URLAuthenticationChallenge {
public:
    URLAuthenticationChallenge(URLProtectionSpace, std::optional<URLCredential> proposedCredential,
        int previousFailureCount, std::shared_ptr<const URLResponse> failureResponse = nullptr,
        std::optional<Error> error = std::nullopt);

    const URLProtectionSpace& protectionSpace() const { return m_protectionSpace; }
    // The credential the session would try: from the address, from the credential storage,
    // or the one that failed last.
    const std::optional<URLCredential>& proposedCredential() const { return m_proposedCredential; }
    // How many times a credential for this space has already been refused during this load.
    int previousFailureCount() const { return m_previousFailureCount; }
    // The response that asked (the 401), when there is one.
    const std::shared_ptr<const URLResponse>& failureResponse() const { return m_failureResponse; }
    const std::optional<Error>& error() const { return m_error; }

private:
    URLProtectionSpace m_protectionSpace;
    std::optional<URLCredential> m_proposedCredential;
    int m_previousFailureCount;
    std::shared_ptr<const URLResponse> m_failureResponse;
    std::optional<Error> m_error;
};

} // namespace platform
