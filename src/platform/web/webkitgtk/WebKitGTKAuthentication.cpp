#include "platform/web/webkitgtk/WebKitGTKAuthentication.h"

#include "platform/net/URLAuthenticationChallenge.h"
#include "platform/net/URLError.h"
#include "platform/runloop/RunLoop.h"
#include "platform/security/Trust.h"
#include "platform/web/CallOnce.h"
#include "platform/web/NavigationDelegate.h"
#include "platform/web/NavigationError.h"
#include "platform/foundation/backend/GLibPointers.h"
#include "platform/web/webkitgtk/WebKitGTKWebViewBackend.h"

#include <fmt/core.h>
#include <webkit/webkit.h>

#include <span>
#include <utility>
#include <vector>

namespace platform {

namespace {

struct CredentialDeleter {
    void operator()(WebKitCredential* credential) const { webkit_credential_free(credential); }
};
using CredentialPtr = std::unique_ptr<WebKitCredential, CredentialDeleter>;

const char* authenticationMethod(WebKitAuthenticationScheme scheme)
{
    switch (scheme) {
    case WEBKIT_AUTHENTICATION_SCHEME_HTTP_BASIC:
        return kURLAuthenticationMethodHTTPBasic;
    case WEBKIT_AUTHENTICATION_SCHEME_HTTP_DIGEST:
        return kURLAuthenticationMethodHTTPDigest;
    case WEBKIT_AUTHENTICATION_SCHEME_HTML_FORM:
        return kURLAuthenticationMethodHTMLForm;
    case WEBKIT_AUTHENTICATION_SCHEME_NTLM:
        return kURLAuthenticationMethodNTLM;
    case WEBKIT_AUTHENTICATION_SCHEME_NEGOTIATE:
        return kURLAuthenticationMethodNegotiate;
    case WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_REQUESTED:
        return kURLAuthenticationMethodClientCertificate;
    case WEBKIT_AUTHENTICATION_SCHEME_SERVER_TRUST_EVALUATION_REQUESTED:
        return kURLAuthenticationMethodServerTrust;
    case WEBKIT_AUTHENTICATION_SCHEME_DEFAULT:
    case WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_PIN_REQUESTED:
    case WEBKIT_AUTHENTICATION_SCHEME_UNKNOWN:
        break;
    }
    return kURLAuthenticationMethodDefault;
}

WebKitCredentialPersistence enginePersistence(URLCredentialPersistence persistence)
{
    switch (persistence) {
    case URLCredentialPersistence::None:
        return WEBKIT_CREDENTIAL_PERSISTENCE_NONE;
    case URLCredentialPersistence::ForSession:
        return WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION;
    case URLCredentialPersistence::Permanent:
    case URLCredentialPersistence::Synchronizable:
        return WEBKIT_CREDENTIAL_PERSISTENCE_PERMANENT;
    }
    return WEBKIT_CREDENTIAL_PERSISTENCE_NONE;
}

URLCredentialPersistence platformPersistence(WebKitCredentialPersistence persistence)
{
    switch (persistence) {
    case WEBKIT_CREDENTIAL_PERSISTENCE_NONE:
        return URLCredentialPersistence::None;
    case WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION:
        return URLCredentialPersistence::ForSession;
    case WEBKIT_CREDENTIAL_PERSISTENCE_PERMANENT:
        return URLCredentialPersistence::Permanent;
    }
    return URLCredentialPersistence::None;
}

URLProtectionSpace protectionSpace(WebKitAuthenticationRequest* request)
{
    auto host = text(webkit_authentication_request_get_host(request));
    auto port = static_cast<int>(webkit_authentication_request_get_port(request));
    std::optional<std::string> realm;
    if (const char* value = webkit_authentication_request_get_realm(request); value && *value)
        realm = value;
    const char* method = authenticationMethod(webkit_authentication_request_get_scheme(request));
    if (webkit_authentication_request_is_for_proxy(request))
        return URLProtectionSpace::proxy(std::move(host), port, kURLProtectionSpaceHTTPProxy, std::move(realm), method);
    std::optional<std::string> protocol;
    if (auto* origin = webkit_authentication_request_get_security_origin(request)) {
        protocol = text(webkit_security_origin_get_protocol(origin));
        webkit_security_origin_unref(origin);
    }
    return URLProtectionSpace(std::move(host), port, std::move(protocol), std::move(realm), method);
}

std::optional<URLCredential> proposedCredential(WebKitAuthenticationRequest* request)
{
    CredentialPtr credential(webkit_authentication_request_get_proposed_credential(request));
    if (!credential || !webkit_credential_has_password(credential.get()))
        return std::nullopt;
    return URLCredential(text(webkit_credential_get_username(credential.get())),
        text(webkit_credential_get_password(credential.get())),
        platformPersistence(webkit_credential_get_persistence(credential.get())));
}

// The PEM form the TLS library reads an unencrypted PKCS#8 key in.
std::string privateKeyPEM(const Data& der)
{
    GCharPtr encoded(g_base64_encode(der.data(), der.size()));
    std::string_view base64(encoded.get());
    std::string pem = "-----BEGIN PRIVATE KEY-----\n";
    for (std::size_t offset = 0; offset < base64.size(); offset += 64)
        pem.append(base64.substr(offset, 64)).append("\n");
    pem += "-----END PRIVATE KEY-----\n";
    return pem;
}

// A client identity as the engine presents it: the certificate, the rest of its chain, its key.
GObjectPtr<GTlsCertificate> clientCertificate(const Identity& identity, const std::vector<Certificate>& chain)
{
    std::string pem = identity.certificate().pemString();
    for (const auto& certificate : chain) {
        if (!(certificate == identity.certificate()))
            pem += certificate.pemString();
    }
    pem += privateKeyPEM(identity.privateKeyDER());
    GError* rawError = nullptr;
    auto certificate = GObjectPtr<GTlsCertificate>::adopt(
        g_tls_certificate_new_from_pem(pem.c_str(), static_cast<gssize>(pem.size()), &rawError));
    GErrorPtr error(rawError);
    if (error)
        fmt::print(stderr, "webkitgtk: the client identity cannot be given to the engine: {}\n", error->message);
    return certificate;
}

CredentialPtr engineCredential(const std::optional<URLCredential>& credential)
{
    if (!credential)
        return nullptr;
    auto persistence = enginePersistence(credential->persistence());
    if (credential->user() && credential->password())
        return CredentialPtr(
            webkit_credential_new(credential->user()->c_str(), credential->password()->c_str(), persistence));
    if (credential->identity()) {
        if (auto certificate = clientCertificate(*credential->identity(), credential->certificates()))
            return CredentialPtr(webkit_credential_new_for_certificate(certificate.get(), persistence));
    }
    return nullptr;
}

// Without a credential the engine goes on unauthenticated and shows the server's answer.
void authenticate(WebKitAuthenticationRequest* request, const std::optional<URLCredential>& credential)
{
    auto engine = engineCredential(credential);
    webkit_authentication_request_authenticate(request, engine.get());
}

void answerRequest(WebKitAuthenticationRequest* request, AuthChallengeDisposition disposition,
    const std::optional<URLCredential>& credential, const std::optional<URLCredential>& proposed,
    int previousFailureCount)
{
    switch (disposition) {
    case AuthChallengeDisposition::UseCredential:
        authenticate(request, credential);
        return;
    // There is no engine prompt here. As the URL session does: the proposed credential on the
    // first try, else on without one, so the page shows the server's refusal.
    case AuthChallengeDisposition::PerformDefaultHandling:
        authenticate(request, previousFailureCount == 0 ? proposed : std::nullopt);
        return;
    case AuthChallengeDisposition::RejectProtectionSpace:
        authenticate(request, std::nullopt);
        return;
    case AuthChallengeDisposition::CancelAuthenticationChallenge:
        webkit_authentication_request_cancel(request);
        return;
    }
}

// The certificate the engine saw, then its issuers as far as the connection sent them.
std::vector<Certificate> certificateChain(GTlsCertificate* certificate)
{
    constexpr std::size_t kLongestChain = 16;
    std::vector<Certificate> chain;
    for (auto* current = certificate; current && chain.size() < kLongestChain;
         current = g_tls_certificate_get_issuer(current)) {
        GByteArray* der = nullptr;
        g_object_get(current, "certificate", &der, nullptr);
        if (!der)
            break;
        auto parsed = Certificate::fromDER(std::span<const std::uint8_t>(der->data, der->len));
        g_byte_array_unref(der);
        if (!parsed)
            break;
        chain.push_back(std::move(*parsed));
    }
    return chain;
}

bool hasServerCertificate(const Trust& trust, const std::vector<Certificate>& chain)
{
    return !chain.empty() && !trust.certificates().empty() && trust.certificates().front() == chain.front();
}

std::string certificateProblems(GTlsCertificateFlags errors)
{
    struct Problem {
        GTlsCertificateFlags flag;
        const char* text;
    };
    static constexpr Problem kProblems[] = {
        { G_TLS_CERTIFICATE_UNKNOWN_CA, "its issuer is not trusted" },
        { G_TLS_CERTIFICATE_BAD_IDENTITY, "it does not name the host" },
        { G_TLS_CERTIFICATE_NOT_ACTIVATED, "it is not valid yet" },
        { G_TLS_CERTIFICATE_EXPIRED, "it has expired" },
        { G_TLS_CERTIFICATE_REVOKED, "it has been revoked" },
        { G_TLS_CERTIFICATE_INSECURE, "it uses an insecure algorithm" },
        { G_TLS_CERTIFICATE_GENERIC_ERROR, "it cannot be verified" },
    };
    std::string problems;
    for (const auto& problem : kProblems) {
        if (!(errors & problem.flag))
            continue;
        problems += problems.empty() ? "" : ", ";
        problems += problem.text;
    }
    return problems;
}

} // namespace

struct WebKitGTKAuthentication::Handlers {
    static WebKitGTKWebViewBackend& backend(gpointer data) { return *static_cast<WebKitGTKWebViewBackend*>(data); }

    static gboolean authenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer data)
    {
        auto& self = backend(data);
        // A token's PIN is nothing the platform's challenges ask for.
        if (webkit_authentication_request_get_scheme(request)
            == WEBKIT_AUTHENTICATION_SCHEME_CLIENT_CERTIFICATE_PIN_REQUESTED) {
            webkit_authentication_request_cancel(request);
            return TRUE;
        }
        auto space = protectionSpace(request);
        // The engine only says whether this is a retry; the count is kept per space.
        auto key = fmt::format(
            "{}:{}:{}:{}", space.host(), space.port(), space.realm().value_or(""), space.authenticationMethod());
        auto& failures = self.m_authentication->m_failureCounts[key];
        failures = webkit_authentication_request_is_retry(request) ? failures + 1 : 0;
        auto proposed = proposedCredential(request);
        URLAuthenticationChallenge challenge(std::move(space), proposed, failures);

        auto held = GObjectPtr<WebKitAuthenticationRequest>::retain(request);
        AuthChallengeCompletion completion = once<AuthChallengeDisposition, std::optional<URLCredential>>(
            [held, proposed, failures](AuthChallengeDisposition disposition, std::optional<URLCredential> credential) {
                answerRequest(held.get(), disposition, credential, proposed, failures);
            });
        if (auto delegate = self.navigationDelegate())
            delegate->didReceiveAuthenticationChallenge(self.webView(), challenge, std::move(completion));
        else
            completion(AuthChallengeDisposition::PerformDefaultHandling, std::nullopt);
        // Handled: the engine's own login dialog is never shown.
        return TRUE;
    }

    static gboolean loadFailedWithTLSErrors(WebKitWebView* view, const gchar* failingURI, GTlsCertificate* certificate,
        GTlsCertificateFlags errors, gpointer data)
    {
        auto& self = backend(data);
        auto url = URL::create(text(failingURI));
        if (!url || !certificate)
            return FALSE;
        auto host = url->host().value_or("");
        auto chain = certificateChain(certificate);
        // The engine takes an allowance in on a channel of its own, which the page's new load
        // can overtake: the certificate the delegate has just accepted is refused once more. It
        // is allowed again and the page loads again, once; a further refusal asks again.
        auto& authentication = *self.m_authentication;
        if (auto accepted = authentication.m_acceptedTrusts.find(host); accepted != authentication.m_acceptedTrusts.end()
            && hasServerCertificate(*accepted->second, chain) && authentication.m_allowedAgain.insert(host).second) {
            webkit_network_session_allow_tls_certificate_for_host(webkit_web_view_get_network_session(view), certificate, host.c_str());
            RunLoop::main().post([weakBackend = self.weak_from_this(), navigation = self.m_navigation, url = *url] {
                if (auto backend = WebKitGTKWebViewBackend::lock(weakBackend))
                    backend->loadAgain(navigation, url);
            });
            return TRUE;
        }
        auto trust = Trust::create(chain, host);
        URLProtectionSpace space(host, url->port().value_or(443), kURLProtectionSpaceHTTPS, std::nullopt,
            kURLAuthenticationMethodServerTrust);
        space.setServerTrust(trust);
        auto failure = makeURLError(URLErrorCode::ServerCertificateUntrusted,
            fmt::format("The certificate of \"{}\" is not trusted: {}.", host, certificateProblems(errors)));
        URLAuthenticationChallenge challenge(std::move(space), std::nullopt, 0, nullptr, failure);

        struct Pending {
            std::weak_ptr<WebViewBackend> backend;
            std::shared_ptr<Navigation> navigation;
            URL url;
            std::string host;
            std::vector<Certificate> chain;
            GObjectPtr<GTlsCertificate> certificate;
            GObjectPtr<WebKitNetworkSession> session;
            Error failure;
        };
        auto pending = std::make_shared<Pending>(Pending { self.weak_from_this(), self.m_navigation, *url, host,
            std::move(chain), GObjectPtr<GTlsCertificate>::retain(certificate),
            GObjectPtr<WebKitNetworkSession>::retain(webkit_web_view_get_network_session(view)), failure });
        AuthChallengeCompletion completion
            = once<AuthChallengeDisposition,
                std::optional<URLCredential>>([pending](AuthChallengeDisposition disposition,
                                                  std::optional<URLCredential> credential) {
                  auto self = WebKitGTKWebViewBackend::lock(pending->backend);
                  if (!self)
                      return;
                  // Only the delegate's explicit yes for this very certificate lets the page load.
                  bool trusted = disposition == AuthChallengeDisposition::UseCredential && credential
                      && credential->trust() && hasServerCertificate(*credential->trust(), pending->chain);
                  if (trusted) {
                      webkit_network_session_allow_tls_certificate_for_host(
                          pending->session.get(), pending->certificate.get(), pending->host.c_str());
                      self->m_authentication->m_acceptedTrusts[pending->host] = credential->trust();
                      self->m_authentication->m_allowedAgain.erase(pending->host);
                      self->loadAgain(pending->navigation, pending->url);
                      return;
                  }
                  auto error = disposition == AuthChallengeDisposition::CancelAuthenticationChallenge
                      ? makeURLError(URLErrorCode::Cancelled)
                      : pending->failure;
                  if (auto delegate = self->navigationDelegate())
                      delegate->didFailProvisionalNavigation(
                          self->webView(), pending->navigation.get(), NavigationError { error, pending->url });
              });
        // Asked from the loop, once the engine has ended the failed load: loading the page
        // again must not start inside the engine's signal, before its end of the old load.
        RunLoop::main().post([pending, challenge = std::move(challenge), completion = std::move(completion)]() mutable {
            auto self = WebKitGTKWebViewBackend::lock(pending->backend);
            if (!self)
                return;
            if (auto delegate = self->navigationDelegate())
                delegate->didReceiveAuthenticationChallenge(self->webView(), challenge, std::move(completion));
            else
                completion(AuthChallengeDisposition::PerformDefaultHandling, std::nullopt);
        });
        // Handled: the engine tells of no failure of its own; the delegate's answer decides.
        return TRUE;
    }

    // Before the backend tells of the commit, so its delegate reads the page's trust.
    static void loadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
    {
        if (event != WEBKIT_LOAD_COMMITTED)
            return;
        auto& self = backend(data);
        std::shared_ptr<Trust> trust;
        GTlsCertificate* certificate = nullptr;
        GTlsCertificateFlags errors {};
        auto url = URL::create(text(webkit_web_view_get_uri(view)));
        if (url && url->scheme() == "https" && webkit_web_view_get_tls_info(view, &certificate, &errors)
            && certificate) {
            auto host = url->host().value_or("");
            auto chain = certificateChain(certificate);
            auto& accepted = self.m_authentication->m_acceptedTrusts;
            if (auto found = accepted.find(host);
                found != accepted.end() && hasServerCertificate(*found->second, chain))
                trust = found->second;
            else
                trust = Trust::create(std::move(chain), host);
        }
        self.setServerTrust(trust);
        self.setHasOnlySecureContent(trust != nullptr);
    }

    static void insecureContentDetected(WebKitWebView*, WebKitInsecureContentEvent, gpointer data)
    {
        backend(data).setHasOnlySecureContent(false);
    }
};

WebKitGTKAuthentication::WebKitGTKAuthentication(WebKitGTKWebViewBackend& backend)
{
    auto* view = backend.engineView();
    g_signal_connect(view, "authenticate", G_CALLBACK(Handlers::authenticate), &backend);
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(Handlers::loadFailedWithTLSErrors), &backend);
    g_signal_connect(view, "load-changed", G_CALLBACK(Handlers::loadChanged), &backend);
    g_signal_connect(view, "insecure-content-detected", G_CALLBACK(Handlers::insecureContentDetected), &backend);
}

} // namespace platform
