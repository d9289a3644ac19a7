#pragma once

#include "platform/foundation/Value.h"
#include "platform/security/Trust.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Authentication methods, with the system's texts so that stored lists keep their meaning.
inline constexpr const char* kURLAuthenticationMethodDefault = "NSURLAuthenticationMethodDefault";
inline constexpr const char* kURLAuthenticationMethodHTTPBasic = "NSURLAuthenticationMethodHTTPBasic";
inline constexpr const char* kURLAuthenticationMethodHTTPDigest = "NSURLAuthenticationMethodHTTPDigest";
inline constexpr const char* kURLAuthenticationMethodHTMLForm = "NSURLAuthenticationMethodHTMLForm";
inline constexpr const char* kURLAuthenticationMethodNTLM = "NSURLAuthenticationMethodNTLM";
inline constexpr const char* kURLAuthenticationMethodNegotiate = "NSURLAuthenticationMethodNegotiate";
inline constexpr const char* kURLAuthenticationMethodClientCertificate = "NSURLAuthenticationMethodClientCertificate";
inline constexpr const char* kURLAuthenticationMethodServerTrust = "NSURLAuthenticationMethodServerTrust";

inline constexpr const char* kURLProtectionSpaceHTTP = "http";
inline constexpr const char* kURLProtectionSpaceHTTPS = "https";
inline constexpr const char* kURLProtectionSpaceHTTPProxy = "http";
inline constexpr const char* kURLProtectionSpaceHTTPSProxy = "https";

// Where a credential applies: a server (host, port, protocol) or a proxy, a realm and an
// authentication method. Server-trust spaces carry the trust to decide on; client-certificate
// spaces the names of the issuers the server accepts.
class URLProtectionSpace {
public:
    URLProtectionSpace(std::string host, int port, std::optional<std::string> protocol, std::optional<std::string> realm,
        std::optional<std::string> authenticationMethod);
    static URLProtectionSpace proxy(std::string host, int port, std::optional<std::string> proxyType,
        std::optional<std::string> realm, std::optional<std::string> authenticationMethod);

    const std::string& host() const { return m_host; }
    int port() const { return m_port; }
    const std::optional<std::string>& protocol() const { return m_protocol; }
    const std::optional<std::string>& realm() const { return m_realm; }
    // kURLAuthenticationMethodDefault when none was given.
    const std::string& authenticationMethod() const { return m_authenticationMethod; }
    const std::optional<std::string>& proxyType() const { return m_proxyType; }
    bool isProxy() const { return m_isProxy; }
    // The credential travels protected: over TLS, or hashed by the method itself.
    bool receivesCredentialSecurely() const;

    // DER-encoded distinguished names of the issuers a client certificate may come from.
    const std::vector<Data>& distinguishedNames() const { return m_distinguishedNames; }
    void setDistinguishedNames(std::vector<Data> names) { m_distinguishedNames = std::move(names); }
    const std::shared_ptr<Trust>& serverTrust() const { return m_serverTrust; }
    void setServerTrust(std::shared_ptr<Trust> trust) { m_serverTrust = std::move(trust); }

    // Same host (ignoring case), port, protocol, realm, method, proxy type and proxy flag.
    bool operator==(const URLProtectionSpace&) const;

private:
    std::string m_host;
    int m_port;
    std::optional<std::string> m_protocol;
    std::optional<std::string> m_realm;
    std::string m_authenticationMethod;
    std::optional<std::string> m_proxyType;
    bool m_isProxy { false };
    std::vector<Data> m_distinguishedNames;
    std::shared_ptr<Trust> m_serverTrust;
};

} // namespace platform
