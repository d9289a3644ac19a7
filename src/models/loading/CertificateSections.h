#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Certificate;
class Trust;
}

namespace vu {

// One labelled field of a certificate. The title is a text key ("CertSerial"), an algorithm
// name or an "Identifier ..." label; screens localize it when they show it.
struct CertificateRow {
    std::string title;
    std::string value;

    bool operator==(const CertificateRow&) const = default;
};

// A group of rows under a text key ("CertInfo", "CertIssuedBy", ...).
struct CertificateSection {
    std::string title;
    std::vector<CertificateRow> values;

    bool operator==(const CertificateSection&) const = default;
};

// The display form of one certificate: its sections in order, none of them empty.
using CertificateSectionList = std::vector<CertificateSection>;

// Per certificate of the trust's chain, in chain order (the server's own first), its
// sections. A certificate that does not parse is left out; one whose to-be-signed part lacks
// a required field ends the walk with what was gathered before it.
std::vector<CertificateSectionList> certificateSections(const platform::Trust&);
std::vector<CertificateSectionList> certificateSections(std::span<const platform::Certificate> chain);
// The same over the DER bytes of each certificate.
std::vector<CertificateSectionList> certificateSections(std::span<const platform::Data> derChain);

// The bytes as upper-case hexadecimal pairs joined by the separator ("0A 1B").
std::string hexPairsText(std::span<const std::uint8_t>, std::string_view separator = " ");
// The low seven bytes of the integer, most significant first, as hexadecimal pairs.
std::string integerHexText(std::string_view separator, std::int64_t);

} // namespace vu
