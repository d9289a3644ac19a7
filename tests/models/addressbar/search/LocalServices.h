#pragma once

#include "platform/net/URLSession.h"
#include "platform/security/Certificate.h"
#include "platform/net/support/TestCertificates.h"
#include "platform/net/support/TestServers.h"
#include "support/TemporaryFolder.h"

#include <httplib.h>

#include <memory>

namespace vu::test {

// An HTTPS server on 127.0.0.1 with a certificate of a test CA, and a session that trusts
// that CA besides the system's: the services the address field asks, run locally.
class LocalHTTPSService {
public:
    LocalHTTPSService()
        : m_server(certificates().serverCertificateFile, certificates().serverKeyFile)
    {
    }

    httplib::Server& server() { return m_server.server(); }
    void start() { m_server.start(); }
    // "127.0.0.1:<port>", the host a service table names.
    std::string host() const { return "127.0.0.1:" + std::to_string(m_server.port()); }

    static std::shared_ptr<platform::URLSession> trustingSession()
    {
        class TrustingDelegate final : public platform::URLSessionDelegate {
            void didReceiveChallenge(platform::URLSession&, const platform::URLAuthenticationChallenge& challenge,
                platform::AuthChallengeCompletion completion) override
            {
                if (auto trust = challenge.protectionSpace().serverTrust()) {
                    auto authority = *platform::Certificate::fromPEM(certificates().caPEM);
                    trust->setAnchorCertificates({ authority });
                    trust->setAnchorCertificatesOnly(false);
                    // Tests run on a manual clock, which stands before the certificates were made.
                    trust->setVerifyDate(authority.notValidBefore().addingTimeInterval(60));
                }
                completion(platform::AuthChallengeDisposition::PerformDefaultHandling, std::nullopt);
            }
        };
        return platform::URLSession::create(
            platform::URLSessionConfiguration::ephemeral(), std::make_shared<TrustingDelegate>());
    }

private:
    // Made once per test program: making keys takes a while.
    static const TestCertificates& certificates()
    {
        static TemporaryFolder folder("vu-addressbar-pki");
        static TestCertificates made(folder.path());
        return made;
    }

    TestHTTPServer m_server;
};

} // namespace vu::test
