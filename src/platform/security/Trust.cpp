/*
 * Judges a server's certificate chain with OpenSSL and turns the outcome into a result type plus a
 * dictionary of failed checks per certificate. evaluate() builds a new store and context from the
 * anchors, date and host, lets a callback gather failures by chain depth, and derives the verdict
 * from that map. The setters drop the cached result, so result() and copyResult() evaluate again
 * after a change. An exception token ties a host to the leaf's fingerprint and turns failures into
 * Proceed.
 */
#include "platform/security/Trust.h"

#include "platform/foundation/PropertyList.h"

#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <map>

namespace platform {

namespace {

struct StoreDeleter {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
struct StoreContextDeleter {
    void operator()(X509_STORE_CTX* context) const { X509_STORE_CTX_free(context); }
};
struct TrustedX509Deleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct StackDeleter {
    void operator()(STACK_OF(X509) * stack) const { sk_X509_pop_free(stack, X509_free); }
};

// The caller owns the returned certificate, which is null when the bytes do not parse. d2i_X509
// advances the pointer it is given, hence the local cursor.
X509* parseDER(const Certificate& certificate)
{
    const Data& der = certificate.derData();
    const unsigned char* cursor = der.data();
    return d2i_X509(nullptr, &cursor, static_cast<long>(der.size()));
}

// Several codes share a key: an expired and a not yet valid certificate both give
// TemporalValidity. A code not listed becomes Other, which isRecoverable() refuses, so it makes
// the verdict fatal until it is mapped here.
const char* detailKeyForError(int error)
{
    switch (error) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
        return kTrustDetailTemporalValidity;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
    case X509_V_ERR_CERT_REJECTED:
        return kTrustDetailAnchorTrusted;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return kTrustDetailHostname;
    case X509_V_ERR_CA_MD_TOO_WEAK:
    case X509_V_ERR_EE_KEY_TOO_SMALL:
    case X509_V_ERR_CA_KEY_TOO_SMALL:
        return kTrustDetailWeakHash;
    case X509_V_ERR_INVALID_PURPOSE:
        return kTrustDetailExtendedKeyUsage;
    case X509_V_ERR_INVALID_CA:
    case X509_V_ERR_PATH_LENGTH_EXCEEDED:
        return kTrustDetailBasicConstraints;
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
    case X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY:
        return kTrustDetailSignature;
    default:
        return kTrustDetailOther;
    }
}

bool isRecoverable(std::string_view detail)
{
    return detail != kTrustDetailSignature && detail != kTrustDetailOther;
}

// Looks up the digest inside the signature algorithm: sha1WithRSAEncryption yields NID_sha1 and
// counts as weak.
bool hasWeakSignatureHash(X509* certificate)
{
    int digest = NID_undef;
    if (!OBJ_find_sigid_algs(X509_get_signature_nid(certificate), &digest, nullptr))
        return false;
    return digest == NID_md5 || digest == NID_sha1 || digest == NID_md4 || digest == NID_md2;
}

// Failures by chain depth, gathered while OpenSSL walks the whole chain.
using Failures = std::map<int, std::map<std::string, int>>;

int recordFailure(int ok, X509_STORE_CTX* context)
{
    if (ok)
        return 1;
    // The app data is the map in evaluate(). A second error with the same depth and key replaces
    // the first, so a key keeps its latest code.
    auto* failures = static_cast<Failures*>(X509_STORE_CTX_get_app_data(context));
    int error = X509_STORE_CTX_get_error(context);
    (*failures)[X509_STORE_CTX_get_error_depth(context)][detailKeyForError(error)] = error;
    return 1; // keep going so that every failure is known, not just the first
}

// Picks one failure to report: the lowest depth first, then the first key in alphabetical order.
// With AnchorTrusted and SSLHostname both failing at depth 0, the message is the one for
// AnchorTrusted.
std::string messageFor(const Failures& failures)
{
    for (const auto& [depth, details] : failures) {
        for (const auto& [key, error] : details)
            return X509_verify_cert_error_string(error);
    }
    return "The certificate is not trusted.";
}

inline constexpr const char* kExceptionHostKey = "host";
inline constexpr const char* kExceptionFingerprintKey = "sha256";

} // namespace

std::shared_ptr<Trust> Trust::create(std::vector<Certificate> chain, std::string host)
{
    return std::shared_ptr<Trust>(new Trust(std::move(chain), std::move(host)));
}

Trust::Trust(std::vector<Certificate> chain, std::string host)
    : m_chain(std::move(chain))
    , m_host(std::move(host))
{
}

// Call setAnchorCertificatesOnly(false) after this, not before, because this call turns the
// restriction back on.
void Trust::setAnchorCertificates(std::vector<Certificate> anchors)
{
    m_anchors = std::move(anchors);
    m_anchorsOnly = true;
    m_result.reset();
}

void Trust::setAnchorCertificatesOnly(bool anchorsOnly)
{
    m_anchorsOnly = anchorsOnly;
    m_result.reset();
}

void Trust::setVerifyDate(Date date)
{
    m_verifyDate = date;
    m_result.reset();
}

Expected<void> Trust::evaluate()
{
    m_details.clear();
    if (m_chain.empty()) {
        m_result = TrustResultType::FatalTrustFailure;
        return unexpectedError(kTrustErrorDomain, static_cast<int>(*m_result), "The server sent no certificate.");
    }

    std::unique_ptr<X509_STORE, StoreDeleter> store(X509_STORE_new());
    if (!m_anchorsOnly)
        X509_STORE_set_default_paths(store.get());
    for (const auto& anchor : m_anchors) {
        std::unique_ptr<X509, TrustedX509Deleter> certificate(parseDER(anchor));
        if (certificate)
            X509_STORE_add_cert(store.get(), certificate.get());
    }
    std::unique_ptr<X509, TrustedX509Deleter> leaf(parseDER(m_chain.front()));
    std::unique_ptr<STACK_OF(X509), StackDeleter> untrusted(sk_X509_new_null());
    // Starts at 1 because the front certificate is the one being verified. The rest are only
    // candidates for building the path, and the stack takes ownership of them.
    for (std::size_t index = 1; index < m_chain.size(); ++index) {
        if (X509* certificate = parseDER(m_chain[index]))
            sk_X509_push(untrusted.get(), certificate);
    }

    // The context borrows the store, leaf and stack without copying them; declared after them, it
    // is destroyed first.
    std::unique_ptr<X509_STORE_CTX, StoreContextDeleter> context(X509_STORE_CTX_new());
    X509_STORE_CTX_init(context.get(), store.get(), leaf.get(), untrusted.get());
    X509_STORE_CTX_set_purpose(context.get(), X509_PURPOSE_SSL_SERVER);
    X509_VERIFY_PARAM* parameters = X509_STORE_CTX_get0_param(context.get());
    Date verifyDate = m_verifyDate.value_or(Date::now());
    X509_VERIFY_PARAM_set_time(parameters, static_cast<time_t>(verifyDate.timeIntervalSince1970()));
    // An IPv6 literal may arrive in brackets, which the address parser does not accept: [::1] has
    // size 5, and substr(1, 3) leaves ::1.
    std::string host = m_host;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    // The address form is tried first; text that is no IP address makes that call fail and is then
    // matched as a host name.
    if (!host.empty() && X509_VERIFY_PARAM_set1_ip_asc(parameters, host.c_str()) != 1)
        X509_VERIFY_PARAM_set1_host(parameters, host.c_str(), host.size());

    Failures failures;
    X509_STORE_CTX_set_app_data(context.get(), &failures);
    X509_STORE_CTX_set_verify_cb(context.get(), recordFailure);
    X509_verify_cert(context.get());

    // The built chain belongs to the context and may be longer than the sent one, for instance by
    // a root from the store. Without it the sent chain's length sets the number of details.
    STACK_OF(X509)* built = X509_STORE_CTX_get0_chain(context.get());
    int depthCount = built ? sk_X509_num(built) : static_cast<int>(m_chain.size());
    for (int depth = 0; depth < depthCount; ++depth) {
        X509* certificate = built ? sk_X509_value(built, depth) : nullptr;
        bool isAnchor = depth == depthCount - 1 && certificate
            && X509_check_issued(certificate, certificate) == X509_V_OK;
        // A root's own signature is not checked by anyone, so its hash does not matter.
        if (certificate && !isAnchor && hasWeakSignatureHash(certificate))
            failures[depth][kTrustDetailWeakHash] = X509_V_ERR_CA_MD_TOO_WEAK;
    }

    bool recoverable = true;
    // Appends a dictionary for each depth, empty when nothing failed there, so that an index into
    // the details equals the chain depth. One unrecoverable key at any depth makes the whole
    // verdict fatal.
    for (int depth = 0; depth < depthCount; ++depth) {
        Dictionary detail;
        if (auto found = failures.find(depth); found != failures.end()) {
            for (const auto& [key, error] : found->second) {
                detail[key] = Value(0);
                recoverable = recoverable && isRecoverable(key);
            }
        }
        m_details.push_back(Value(std::move(detail)));
    }

    if (failures.empty()) {
        m_result = TrustResultType::Unspecified;
        return {};
    }
    // Tested only after the failures, so a chain that passes on its own reports Unspecified even
    // with an exception set.
    if (m_hasException) {
        m_result = TrustResultType::Proceed;
        return {};
    }
    m_result = recoverable ? TrustResultType::RecoverableTrustFailure : TrustResultType::FatalTrustFailure;
    return unexpectedError(kTrustErrorDomain, static_cast<int>(*m_result), messageFor(failures));
}

TrustResultType Trust::result()
{
    // Each path through evaluate() sets m_result, so the dereference below holds even when the
    // evaluation fails.
    if (!m_result)
        (void)evaluate();
    return *m_result;
}

Dictionary Trust::copyResult()
{
    TrustResultType value = result();
    Dictionary dictionary;
    dictionary[kTrustResultValueKey] = Value(static_cast<long long>(value));
    dictionary[kTrustResultDetailsKey] = Value(m_details);
    return dictionary;
}

Data Trust::copyExceptions() const
{
    if (m_chain.empty())
        return {};
    Dictionary token;
    token[kExceptionHostKey] = Value(m_host);
    token[kExceptionFingerprintKey] = Value(m_chain.front().sha256Fingerprint());
    return serializePropertyList(Value(std::move(token))).value_or(Data {});
}

// Both the host text and the leaf's fingerprint must match exactly. A token that does not match
// also clears an exception set earlier.
bool Trust::setExceptions(const Data& exceptions)
{
    auto token = parsePropertyList(exceptions);
    bool matches = token && !m_chain.empty() && (*token)[kExceptionHostKey].stringValue() == m_host
        && (*token)[kExceptionFingerprintKey].data() && *(*token)[kExceptionFingerprintKey].data() == m_chain.front().sha256Fingerprint();
    m_hasException = matches;
    m_result.reset();
    return matches;
}

} // namespace platform
