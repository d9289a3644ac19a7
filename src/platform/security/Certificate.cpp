/*
 * Reads X.509 certificates from DER or PEM with OpenSSL and answers questions about their names,
 * dates, serial number and hosts. Each way in ends in a Parsed that holds both the OpenSSL object
 * and the DER bytes: fingerprints and equality use the bytes, the other queries read the object.
 * Parsing reports an Error, while a query that finds nothing gives an empty value, or the distant
 * past for a date.
 */
#include "platform/security/Certificate.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fmt/format.h>

#include <ctime>

namespace platform {

namespace {

struct X509Deleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct BIODeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using X509Pointer = std::unique_ptr<X509, X509Deleter>;
using BIOPointer = std::unique_ptr<BIO, BIODeleter>;

std::unexpected<Error> certificateError(std::string message)
{
    return unexpectedError(kCertificateErrorDomain, -1, std::move(message));
}

std::string nameOneLine(const X509_NAME* name)
{
    BIOPointer bio(BIO_new(BIO_s_mem()));
    if (!bio || !name)
        return {};
    // RFC 2253 style puts the last encoded part first: O=Example followed by CN=example.org prints
    // as "CN=example.org,O=Example". Clearing ASN1_STRFLGS_ESC_MSB leaves bytes above 127 as they
    // are, where they would otherwise become backslash escapes.
    X509_NAME_print_ex(bio.get(), name, 0, (XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) | XN_FLAG_DN_REV);
    char* text = nullptr;
    // The text belongs to the BIO and has no terminator, so it is copied by length before the BIO
    // is freed.
    long length = BIO_get_mem_data(bio.get(), &text);
    return length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

std::optional<std::string> nameEntry(const X509_NAME* name, int nid)
{
    // Starting from -1 searches from the first entry, so the first one counts when a name repeats
    // an attribute.
    int index = X509_NAME_get_index_by_NID(name, nid, -1);
    if (index < 0)
        return std::nullopt;
    ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
    unsigned char* utf8 = nullptr;
    // OpenSSL allocates the UTF-8 buffer, which must be freed here. A negative length means
    // failure, while zero is a valid empty entry.
    int length = ASN1_STRING_to_UTF8(&utf8, value);
    if (length < 0)
        return std::nullopt;
    std::string text(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(length));
    OPENSSL_free(utf8);
    return text;
}

Date dateFromASN1(const ASN1_TIME* time)
{
    std::tm parts {};
    // The null test must come first, since ASN1_TIME_to_tm() takes a null time to mean the current
    // time.
    if (!time || ASN1_TIME_to_tm(time, &parts) != 1)
        return Date::distantPast();
    // The parts are in UTC, hence timegm(); mktime() would shift the date by the local time zone.
    return Date::fromTimeIntervalSince1970(static_cast<double>(timegm(&parts)));
}

Data digestOf(const Data& der, const EVP_MD* type)
{
    // Sized for the largest digest, then cut to the length written: 20 bytes for SHA-1, 32 for
    // SHA-256.
    Data digest(EVP_MAX_MD_SIZE);
    unsigned length = 0;
    EVP_Digest(der.data(), der.size(), digest.data(), &length, type, nullptr);
    digest.resize(length);
    return digest;
}

} // namespace

// Filled in by the factories and const from then on, so copies of a Certificate can share it. Both
// members describe the same certificate and must be set together.
struct Certificate::Parsed {
    X509Pointer certificate;
    Data der;
};

Certificate::Certificate(std::shared_ptr<const Parsed> parsed)
    : m_parsed(std::move(parsed))
{
}

Expected<Certificate> Certificate::fromDER(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return certificateError("The certificate is empty.");
    const unsigned char* cursor = bytes.data();
    X509Pointer certificate(d2i_X509(nullptr, &cursor, static_cast<long>(bytes.size())));
    // d2i_X509() moves the cursor past what it parsed, so a certificate of 900 bytes followed by
    // one more byte stops at 900 of 901 and is refused.
    if (!certificate || cursor != bytes.data() + bytes.size())
        return certificateError("The data is not a DER-encoded X.509 certificate.");
    auto parsed = std::make_shared<Parsed>();
    parsed->der.assign(bytes.begin(), bytes.end());
    parsed->certificate = std::move(certificate);
    return Certificate(std::move(parsed));
}

Expected<std::vector<Certificate>> Certificate::chainFromPEM(std::string_view text)
{
    // The BIO reads the caller's text in place, without a copy. If it cannot be made, the loop is
    // skipped and the empty chain becomes the error below.
    BIOPointer bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    std::vector<Certificate> chain;
    while (bio) {
        X509Pointer certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
        // The end of the text shows up as a failed read, so null is the normal way out of the
        // loop. The reader itself skips blocks of other types.
        if (!certificate)
            break;
        unsigned char* der = nullptr;
        // Encoded back to DER so that fingerprints and equality have bytes to work on, as after
        // fromDER(). With a null pointer passed in, OpenSSL allocates the buffer, which is freed
        // after the copy.
        int length = i2d_X509(certificate.get(), &der);
        if (length <= 0)
            return certificateError("A certificate of the PEM text cannot be encoded.");
        auto parsed = std::make_shared<Parsed>();
        parsed->der.assign(der, der + length);
        OPENSSL_free(der);
        parsed->certificate = std::move(certificate);
        chain.push_back(Certificate(std::move(parsed)));
    }
    if (chain.empty())
        return certificateError("The text holds no PEM certificate.");
    return chain;
}

Expected<Certificate> Certificate::fromPEM(std::string_view text)
{
    auto chain = chainFromPEM(text);
    if (!chain)
        return std::unexpected(chain.error());
    // The chain has at least one element here, because chainFromPEM() turns an empty one into an
    // error.
    return chain->front();
}

Expected<Certificate> Certificate::fromData(std::span<const std::uint8_t> bytes)
{
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Searched for in the whole input, not just at its start, because PEM files may carry readable
    // text before the first block.
    if (text.find("-----BEGIN CERTIFICATE-----") != std::string_view::npos)
        return fromPEM(text);
    return fromDER(bytes);
}

const Data& Certificate::derData() const
{
    return m_parsed->der;
}

std::string Certificate::pemString() const
{
    BIOPointer bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), m_parsed->certificate.get());
    char* text = nullptr;
    long length = BIO_get_mem_data(bio.get(), &text);
    return std::string(text, static_cast<std::size_t>(length));
}

Data Certificate::sha1Fingerprint() const
{
    return digestOf(m_parsed->der, EVP_sha1());
}

Data Certificate::sha256Fingerprint() const
{
    return digestOf(m_parsed->der, EVP_sha256());
}

std::string Certificate::subjectSummary() const
{
    const X509_NAME* subject = X509_get_subject_name(m_parsed->certificate.get());
    for (int nid : { NID_commonName, NID_organizationName, NID_organizationalUnitName, NID_pkcs9_emailAddress }) {
        // An entry that is present but empty is passed over as well: with an empty common name and
        // the organization "Example", the result is "Example".
        if (auto entry = nameEntry(subject, nid); entry && !entry->empty())
            return *entry;
    }
    return subjectName();
}

std::optional<std::string> Certificate::commonName() const
{
    return nameEntry(X509_get_subject_name(m_parsed->certificate.get()), NID_commonName);
}

std::string Certificate::subjectName() const
{
    return nameOneLine(X509_get_subject_name(m_parsed->certificate.get()));
}

std::string Certificate::issuerName() const
{
    return nameOneLine(X509_get_issuer_name(m_parsed->certificate.get()));
}

std::string Certificate::serialNumber() const
{
    BIGNUM* number = ASN1_INTEGER_to_BN(X509_get0_serialNumber(m_parsed->certificate.get()), nullptr);
    if (!number)
        return {};
    // BN_bn2hex() writes whole bytes, so a serial number of 2748 gives "0ABC", not "ABC".
    char* hex = BN_bn2hex(number);
    std::string text = hex ? hex : "";
    OPENSSL_free(hex);
    BN_free(number);
    return text;
}

Date Certificate::notValidBefore() const
{
    return dateFromASN1(X509_get0_notBefore(m_parsed->certificate.get()));
}

Date Certificate::notValidAfter() const
{
    return dateFromASN1(X509_get0_notAfter(m_parsed->certificate.get()));
}

std::vector<std::string> Certificate::subjectAlternativeNames() const
{
    std::vector<std::string> names;
    // Decodes the extension into a new list that this method owns and must free. It is null when
    // the certificate has no such extension.
    auto* entries = static_cast<GENERAL_NAMES*>(
        X509_get_ext_d2i(m_parsed->certificate.get(), NID_subject_alt_name, nullptr, nullptr));
    if (!entries)
        return names;
    for (int index = 0; index < sk_GENERAL_NAME_num(entries); ++index) {
        const GENERAL_NAME* entry = sk_GENERAL_NAME_value(entries, index);
        if (entry->type == GEN_DNS) {
            const ASN1_STRING* text = entry->d.dNSName;
            // Built from the stored length, since an ASN.1 string is not bound to end at a zero
            // byte.
            names.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(text)),
                static_cast<std::size_t>(ASN1_STRING_length(text)));
        } else if (entry->type == GEN_IPADD) {
            const ASN1_OCTET_STRING* address = entry->d.iPAddress;
            const unsigned char* bytes = ASN1_STRING_get0_data(address);
            // The length alone tells the address family: 4 bytes for IPv4, 16 for IPv6. An address
            // of another length is left out.
            if (ASN1_STRING_length(address) == 4)
                names.push_back(fmt::format("{}.{}.{}.{}", bytes[0], bytes[1], bytes[2], bytes[3]));
            else if (ASN1_STRING_length(address) == 16) {
                std::string text;
                // Each pair of bytes forms one group, high byte first and without leading zeros:
                // 0x0d and 0xb8 give "db8". Runs of zeros are not shortened, so the loopback
                // address reads "0:0:0:0:0:0:0:1".
                for (int part = 0; part < 8; ++part)
                    text += fmt::format("{}{:x}", part ? ":" : "", (bytes[2 * part] << 8) | bytes[2 * part + 1]);
                names.push_back(text);
            }
        }
    }
    GENERAL_NAMES_free(entries);
    return names;
}

bool Certificate::isSelfIssued() const
{
    X509* certificate = m_parsed->certificate.get();
    // Compares the two names only; no signature is checked, so true does not prove that the
    // certificate signed itself.
    return X509_NAME_cmp(X509_get_subject_name(certificate), X509_get_issuer_name(certificate)) == 0;
}

bool Certificate::matchesHost(std::string_view host) const
{
    std::string name(host);
    // An IPv6 host may come in brackets as in a URL, and OpenSSL wants it bare: "[::1]" becomes
    // "::1".
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    X509* certificate = m_parsed->certificate.get();
    // A host that is not an address gives a negative result here, so only 1 counts as a match and
    // anything else goes on to the name check.
    if (X509_check_ip_asc(certificate, name.c_str(), 0) == 1)
        return true;
    return X509_check_host(certificate, name.data(), name.size(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr) == 1;
}

} // namespace platform
