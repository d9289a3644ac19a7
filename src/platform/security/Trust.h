#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/security/Certificate.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

inline constexpr const char* kTrustErrorDomain = "Trust";

// The outcome of an evaluation, numbered as the system's trust results are numbered so
// that stored and compared values keep their meaning.
enum class TrustResultType : std::uint32_t {
    Invalid = 0,
    Proceed = 1, // trusted because of an exception the user chose
    Confirm = 2,
    Deny = 3,
    Unspecified = 4, // trusted by the system's anchors or the given anchors
    RecoverableTrustFailure = 5, // expired, unknown issuer, wrong host, weak hash: the user may override
    FatalTrustFailure = 6, // a broken signature or a malformed chain
    OtherError = 7,
};

// Keys of the result dictionary (copyResult) and of its per-certificate details. A detail
// key is present, with the integer 0, when that check failed for that certificate.
inline constexpr const char* kTrustResultValueKey = "TrustResultValue";
inline constexpr const char* kTrustResultDetailsKey = "TrustResultDetails";
inline constexpr const char* kTrustDetailTemporalValidity = "TemporalValidity";
inline constexpr const char* kTrustDetailAnchorTrusted = "AnchorTrusted";
inline constexpr const char* kTrustDetailHostname = "SSLHostname";
inline constexpr const char* kTrustDetailWeakHash = "SystemTrustedWeakHash";
inline constexpr const char* kTrustDetailExtendedKeyUsage = "ExtendedKeyUsage";
inline constexpr const char* kTrustDetailBasicConstraints = "BasicConstraints";
inline constexpr const char* kTrustDetailSignature = "CertificateSignature";
inline constexpr const char* kTrustDetailOther = "Other";

// Whether a TLS server's certificate chain may be trusted for a host: evaluated against the
// system's CA store (and anchors the caller adds), the verification date and the host
// name. Shared by reference, like the system's trust object: whoever answers a server-trust
// challenge may add anchors or exceptions, and the connection then evaluates the same object.
class Trust {
public:
    // The chain as the server sent it, its own certificate first. An empty chain gives an
    // object whose evaluation fails.
    static std::shared_ptr<Trust> create(std::vector<Certificate> chain, std::string host);

    const std::vector<Certificate>& certificates() const { return m_chain; }
    const std::string& host() const { return m_host; }

    // Extra anchors. As on the system, setting anchors trusts only them until
    // setAnchorCertificatesOnly(false) lets the system's anchors count again.
    void setAnchorCertificates(std::vector<Certificate>);
    void setAnchorCertificatesOnly(bool);
    const std::vector<Certificate>& anchorCertificates() const { return m_anchors; }

    // The time the validity periods are checked at; the current time unless set.
    void setVerifyDate(Date);

    // Evaluates now: success when the chain is trusted for the host, or when an exception
    // set earlier covers this very server certificate; else an error that names the failure.
    Expected<void> evaluate();
    bool isTrusted() { return evaluate().has_value(); }
    // The result of the last evaluation (evaluating first when none ran).
    TrustResultType result();
    // { "TrustResultValue": integer, "TrustResultDetails": [ one dictionary per certificate ] }.
    Dictionary copyResult();

    // An opaque token that names this server certificate for this host; setting it on a
    // trust for the same certificate makes that trust pass with the result Proceed. This is
    // how a certificate the user chose to trust is let through.
    Data copyExceptions() const;
    // False when the token is not one of ours or names another certificate.
    bool setExceptions(const Data&);

private:
    Trust(std::vector<Certificate> chain, std::string host);

    std::vector<Certificate> m_chain;
    std::string m_host;
    std::vector<Certificate> m_anchors;
    bool m_anchorsOnly { false };
    std::optional<Date> m_verifyDate;
    bool m_hasException { false };
    std::optional<TrustResultType> m_result;
    Array m_details;
};

} // namespace platform
