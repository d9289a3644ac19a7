/*
 * Turns the bytes of a PKCS#12 archive into at most one import item. The bytes are decoded, the
 * passphrase is checked against the archive's MAC, and only then are the key and certificates
 * unpacked, so each failure gets its own error code. Certificates and key leave OpenSSL re-encoded
 * as DER, and its objects are freed before the items are returned.
 */
#include "platform/security/PKCS12.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace platform {

namespace {

struct PKCS12Deleter {
    void operator()(PKCS12* archive) const { PKCS12_free(archive); }
};

// A null buffer makes i2d_X509 allocate one, which is freed before the parse result is looked at,
// so both outcomes release it.
std::optional<Certificate> certificateOf(X509* certificate)
{
    unsigned char* der = nullptr;
    int length = i2d_X509(certificate, &der);
    if (length <= 0)
        return std::nullopt;
    auto parsed = Certificate::fromDER(std::span<const std::uint8_t>(der, static_cast<std::size_t>(length)));
    OPENSSL_free(der);
    if (!parsed)
        return std::nullopt;
    return *parsed;
}

} // namespace

Expected<std::vector<PKCS12ImportItem>> importPKCS12(std::span<const std::uint8_t> archive, std::string_view passphrase)
{
    const unsigned char* cursor = archive.data();
    std::unique_ptr<PKCS12, PKCS12Deleter> parsed(
        archive.empty() ? nullptr : d2i_PKCS12(nullptr, &cursor, static_cast<long>(archive.size())));
    if (!parsed) {
        // OpenSSL's error queue belongs to the thread: entries left here could be taken for a
        // later call's failure.
        ERR_clear_error();
        return unexpectedError(kPKCS12ErrorDomain, kPKCS12DecodeFailed, "The data is not a PKCS#12 archive.");
    }
    std::string password(passphrase);
    // An archive made with an empty passphrase may carry a MAC over "" or over no password.
    bool verified = PKCS12_verify_mac(parsed.get(), password.c_str(), static_cast<int>(password.size())) == 1
        || (password.empty() && PKCS12_verify_mac(parsed.get(), nullptr, 0) == 1);
    if (!verified) {
        ERR_clear_error();
        return unexpectedError(kPKCS12ErrorDomain, kPKCS12AuthenticationFailed, "The passphrase is not correct.");
    }

    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    STACK_OF(X509)* extra = nullptr;
    // The MAC has already matched, so a failure here counts as an unreadable archive and not as a
    // wrong passphrase.
    if (PKCS12_parse(parsed.get(), password.c_str(), &key, &certificate, &extra) != 1
        && !(password.empty() && PKCS12_parse(parsed.get(), nullptr, &key, &certificate, &extra) == 1)) {
        ERR_clear_error();
        return unexpectedError(kPKCS12ErrorDomain, kPKCS12DecodeFailed, "The PKCS#12 archive cannot be read.");
    }

    std::vector<PKCS12ImportItem> items;
    PKCS12ImportItem item;
    std::optional<Certificate> own = certificate ? certificateOf(certificate) : std::nullopt;
    if (own) {
        item.certificateChain.push_back(*own);
        int labelLength = 0;
        if (unsigned char* alias = X509_alias_get0(certificate, &labelLength))
            item.label = std::string(reinterpret_cast<char*>(alias), static_cast<std::size_t>(labelLength));
    }
    // An extra certificate that does not convert is left out, and the import goes on.
    for (int index = 0; extra && index < sk_X509_num(extra); ++index) {
        if (auto next = certificateOf(sk_X509_value(extra, index)))
            item.certificateChain.push_back(*next);
    }
    if (own && key) {
        // PKCS#8 keeps the key type with the key bytes.
        PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key);
        unsigned char* pkcs8 = nullptr;
        int length = info ? i2d_PKCS8_PRIV_KEY_INFO(info, &pkcs8) : 0;
        if (length > 0) {
            item.identity = Identity(*own, Data(pkcs8, pkcs8 + length));
            // The buffer holds the private key unencrypted, so it is wiped as it is freed.
            OPENSSL_clear_free(pkcs8, static_cast<std::size_t>(length));
        }
        PKCS8_PRIV_KEY_INFO_free(info);
    }
    // An archive that opens but yields no certificate gives an empty list, not an error.
    if (!item.certificateChain.empty() || item.identity)
        items.push_back(std::move(item));

    EVP_PKEY_free(key);
    X509_free(certificate);
    sk_X509_pop_free(extra, X509_free);
    return items;
}

} // namespace platform
