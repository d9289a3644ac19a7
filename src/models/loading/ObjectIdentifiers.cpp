#include "models/loading/ObjectIdentifiers.h"

#include <array>
#include <utility>

namespace vu {

namespace {

using Entry = std::pair<std::string_view, std::string_view>;

constexpr std::array<Entry, 12> kAlgorithms { {
    { "1.2.840.113549.1.1.5", "SHA1 with RSA Encryption" },
    { "1.2.840.113549.1.1.11", "SHA256 with RSA Encryption" },
    { "1.2.840.113549.1.1.12", "SHA384 with RSA Encryption" },
    { "1.2.840.113549.1.1.13", "SHA512 with RSA Encryption" },
    { "1.2.840.10040.4.3", "DSA with SHA1" },
    { "2.16.840.1.101.3.4.3.2", "DSA with SHA256" },
    { "1.2.840.10045.4.1", "ECDSA with SHA1" },
    { "1.2.840.10045.4.3.2", "ECDSA with SHA256" },
    { "1.2.840.10045.4.3.3", "ECDSA with SHA384" },
    { "1.2.840.10045.4.3.4", "ECDSA with SHA512" },
    { "1.2.840.113549.1.1.1", "RSA Encryption" },
    { "1.2.840.10045.2.1", "ECDSA/ECDH Encryption" },
} };

constexpr std::array<Entry, 12> kAttributes { {
    { "2.5.4.3", "CertCommonName" },
    { "2.5.4.4", "CertSN" },
    { "2.5.4.5", "CertSerial" },
    { "2.5.4.6", "CertCountry" },
    { "2.5.4.7", "CertLocality" },
    { "2.5.4.8", "CertState" },
    { "2.5.4.9", "CertStreet" },
    { "2.5.4.10", "CertOrganization" },
    { "2.5.4.11", "CertOrgUnit" },
    { "2.5.4.15", "CertBusinessCategory" },
    { "2.5.4.17", "CertZIP" },
    { "2.5.29.17", "CertSubjectAlternativeName" },
} };

template<std::size_t Size>
std::optional<std::string_view> lookUp(const std::array<Entry, Size>& table, std::string_view identifier)
{
    for (auto& [key, value] : table) {
        if (key == identifier)
            return value;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string_view> algorithmName(std::string_view dottedIdentifier)
{
    return lookUp(kAlgorithms, dottedIdentifier);
}

std::string attributeLabel(std::string_view dottedIdentifier)
{
    if (auto label = lookUp(kAttributes, dottedIdentifier))
        return std::string(*label);
    return "Identifier " + std::string(dottedIdentifier);
}

} // namespace vu
