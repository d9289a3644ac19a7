#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr const char* kCertificateErrorDomain = "Certificate";

// One X.509 certificate, immutable and cheap to copy (the parsed form is shared).
class Certificate {
public:
    // DER bytes, the form certificate files ".cer" and ".der" and trust chains carry.
    static Expected<Certificate> fromDER(std::span<const std::uint8_t>);
    // The first "CERTIFICATE" block of a PEM text.
    static Expected<Certificate> fromPEM(std::string_view);
    // Every "CERTIFICATE" block of a PEM text, in order; an error when there is none.
    static Expected<std::vector<Certificate>> chainFromPEM(std::string_view);
    // DER or PEM, told apart by the PEM armour; for certificate files whose form is unknown.
    static Expected<Certificate> fromData(std::span<const std::uint8_t>);

    const Data& derData() const;
    std::string pemString() const;

    Data sha1Fingerprint() const;
    Data sha256Fingerprint() const;

    // A one-line name for lists and alerts: the subject's common name, else its
    // organization, else its organizational unit, else its e-mail address, else the
    // whole subject in one line.
    std::string subjectSummary() const;
    std::optional<std::string> commonName() const;
    // "CN=example.org, O=Example" style one-line forms.
    std::string subjectName() const;
    std::string issuerName() const;
    // Hex of the serial number, upper case, as certificate viewers show it.
    std::string serialNumber() const;
    Date notValidBefore() const;
    Date notValidAfter() const;
    // DNS names and IP addresses of the subject-alternative-name extension.
    std::vector<std::string> subjectAlternativeNames() const;
    bool isSelfIssued() const;
    // The host matches a DNS name (wildcards as TLS allows) or an IP address of the certificate.
    bool matchesHost(std::string_view host) const;

    bool operator==(const Certificate& other) const { return derData() == other.derData(); }

private:
    struct Parsed;
    explicit Certificate(std::shared_ptr<const Parsed>);
    std::shared_ptr<const Parsed> m_parsed;
};

} // namespace platform
