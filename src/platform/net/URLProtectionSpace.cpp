/*
 * Describes where a credential applies, for servers and proxies alike, and compares such places. A
 * server space keeps its scheme in the protocol and a proxy space in the proxy type, so code that
 * needs the scheme must look at the proxy flag first.
 */
#include "platform/net/URLProtectionSpace.h"

#include "platform/net/HTTPHeaderFields.h"

namespace platform {

URLProtectionSpace::URLProtectionSpace(std::string host, int port, std::optional<std::string> protocol,
    std::optional<std::string> realm, std::optional<std::string> authenticationMethod)
    : m_host(std::move(host))
    , m_port(port)
    , m_protocol(std::move(protocol))
    , m_realm(std::move(realm))
    , m_authenticationMethod(authenticationMethod.value_or(kURLAuthenticationMethodDefault))
{
}

URLProtectionSpace URLProtectionSpace::proxy(std::string host, int port, std::optional<std::string> proxyType,
    std::optional<std::string> realm, std::optional<std::string> authenticationMethod)
{
    // The protocol stays unset for a proxy; its scheme goes into m_proxyType instead.
    URLProtectionSpace space(std::move(host), port, std::nullopt, std::move(realm), std::move(authenticationMethod));
    space.m_proxyType = std::move(proxyType);
    space.m_isProxy = true;
    return space;
}

bool URLProtectionSpace::receivesCredentialSecurely() const
{
    if (m_authenticationMethod == kURLAuthenticationMethodHTTPDigest
        || m_authenticationMethod == kURLAuthenticationMethodClientCertificate
        || m_authenticationMethod == kURLAuthenticationMethodServerTrust
        || m_authenticationMethod == kURLAuthenticationMethodNTLM
        || m_authenticationMethod == kURLAuthenticationMethodNegotiate)
        return true;
    // Other methods, Basic and Default among them, depend on the connection: "HTTPS" counts, an
    // unset scheme does not.
    const auto& scheme = m_isProxy ? m_proxyType : m_protocol;
    return scheme && equalsIgnoringASCIICase(*scheme, "https");
}

bool URLProtectionSpace::operator==(const URLProtectionSpace& other) const
{
    // Only the host ignores case. Distinguished names and server trust take no part, so spaces
    // differing only in those are equal.
    return equalsIgnoringASCIICase(m_host, other.m_host) && m_port == other.m_port && m_protocol == other.m_protocol
        && m_realm == other.m_realm && m_authenticationMethod == other.m_authenticationMethod
        && m_proxyType == other.m_proxyType && m_isProxy == other.m_isProxy;
}

} // namespace platform
