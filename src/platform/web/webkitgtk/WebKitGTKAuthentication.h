#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

namespace platform {

class Trust;
class WebKitGTKWebViewBackend;

// The engine's authentication requests and TLS state, put to the view's navigation delegate:
// HTTP challenges become URLAuthenticationChallenges answered with a credential, without one, or
// by cancelling; a certificate the engine refuses becomes a server-trust challenge, and the page
// loads only when the delegate answers with a credential for that very trust. After each
// commit the view's serverTrust and hasOnlySecureContent follow the connection of the page.
class WebKitGTKAuthentication {
public:
    // Connects to the backend's engine view, with the backend as the handlers' data so that
    // the backend's own disconnection removes them.
    explicit WebKitGTKAuthentication(WebKitGTKWebViewBackend&);

    WebKitGTKAuthentication(const WebKitGTKAuthentication&) = delete;
    WebKitGTKAuthentication& operator=(const WebKitGTKAuthentication&) = delete;

    struct Handlers;

private:
    friend struct Handlers;
    // Failures so far of each protection space during the current load.
    std::map<std::string, int> m_failureCounts;
    // Per host, the trust the delegate accepted: the page's serverTrust once it loads.
    std::map<std::string, std::shared_ptr<Trust>> m_acceptedTrusts;
    // The hosts whose accepted certificate the engine refused once more and was given again.
    std::set<std::string> m_allowedAgain;
};

} // namespace platform
