/*
 * Builds X.509 certificates with OpenSSL in memory and hands them out as PEM, DER and PKCS#12. The
 * fixture's constructor generates its keys, has `build` fill and sign each certificate with
 * issuers before the certificates they sign, then exports the results to strings and to files in
 * the given folder. `makeTestCertificate` takes a separate path for single self-signed
 * certificates with unusual fields, and `openSSLPublicKeyHex` and `derFromPEM` parse PEM back.
 * OpenSSL objects stay inside this code: callers receive only strings and paths.
 */
#include "TestCertificates.h"

#include "support/TemporaryFolder.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace vu::test {

namespace {

// Generates a new P-256 key when declared and frees it at scope end. It has a raw owning pointer
// and an implicit copy, so pass `key` on rather than copying the struct, which would free the key
// twice.
struct Key {
    EVP_PKEY* key { EVP_EC_gen("P-256") };
    ~Key() { EVP_PKEY_free(key); }
};

// Owns an empty certificate to be filled in later; like `Key`, it must not be copied.
struct Made {
    X509* certificate { X509_new() };
    ~Made() { X509_free(certificate); }
};

// `value` uses OpenSSL's configuration syntax, where a leading "critical," sets the critical flag.
// `issuer` is the certificate itself when self-signed.
void addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    // There is no configuration database behind the context, so values must be complete in
    // themselves and cannot refer to named sections.
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    // Position -1 appends. The certificate stores its own copy, which is why the extension is
    // freed right after.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// A null `issuer` and `issuerKey` give a self-signed certificate; otherwise both must be passed,
// and the issuer must already have its subject name. The offsets are seconds from now, negative
// for the past.
void build(X509* certificate, const char* commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, long serial,
    long notBeforeOffset, long notAfterOffset, bool isCA, const char* alternativeNames, const char* usage)
{
    // The version field counts from zero, so 2 means X.509 v3, which extensions require.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
    X509_gmtime_adj(X509_getm_notBefore(certificate), notBeforeOffset);
    X509_gmtime_adj(X509_getm_notAfter(certificate), notAfterOffset);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    // The arguments -1, -1, 0 mean: measure the string, append at the end, start a new name
    // component. The call order is therefore the order in the encoded name.
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("VuredUvaraz Tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // The name is copied, so a self-signed certificate needs its subject complete before this
    // line.
    X509_set_issuer_name(certificate, issuer ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer ? issuer : certificate;
    addExtension(certificate, signer, NID_basic_constraints, isCA ? "critical,CA:TRUE" : "critical,CA:FALSE");
    // "hash" is computed from the certificate's public key, so the key must have been set by now.
    addExtension(certificate, signer, NID_subject_key_identifier, "hash");
    if (isCA)
        addExtension(certificate, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    if (alternativeNames)
        addExtension(certificate, signer, NID_subject_alt_name, alternativeNames);
    if (usage)
        addExtension(certificate, signer, NID_ext_key_usage, usage);
    // Signing comes last because the signature covers all fields and extensions set above.
    X509_sign(certificate, issuerKey ? issuerKey : key, EVP_sha256());
}

std::string pemOf(X509* certificate)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate);
    char* text = nullptr;
    // `text` points into the BIO's own buffer, so the string has to be copied out before the BIO
    // is freed.
    long length = BIO_get_mem_data(bio, &text);
    std::string pem(text, static_cast<std::size_t>(length));
    BIO_free(bio);
    return pem;
}

std::string keyPEM(EVP_PKEY* key)
{
    BIO* bio = BIO_new(BIO_s_mem());
    // No cipher and no passphrase: the key is written unencrypted.
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* text = nullptr;
    long length = BIO_get_mem_data(bio, &text);
    std::string pem(text, static_cast<std::size_t>(length));
    BIO_free(bio);
    return pem;
}

std::string upperHex(const unsigned char* bytes, std::size_t length)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t index = 0; index < length; ++index) {
        // High half first, two digits for each byte: 0x07 gives "07" and 0xAF gives "AF".
        text += kDigits[bytes[index] >> 4];
        text += kDigits[bytes[index] & 0x0f];
    }
    return text;
}

// Reads the first certificate in the text; the caller frees the result.
X509* readPEM(const std::string& pem)
{
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return certificate;
}

} // namespace

MadeTestCertificate makeTestCertificate(const TestCertificateOptions& options)
{
    EVP_PKEY* key = nullptr;
    switch (options.key) {
    case TestKeyKind::ecP256:
        key = EVP_EC_gen("P-256");
        break;
    case TestKeyKind::rsa2048:
        key = EVP_RSA_gen(2048);
        break;
    case TestKeyKind::rsa4096:
        key = EVP_RSA_gen(4096);
        break;
    }
    Made made;
    X509* certificate = made.certificate;
    // Zero encodes version 1.
    X509_set_version(certificate, options.version1 ? 0 : 2);
    if (options.serialBytes > 0) {
        // With `serialBytes` 3 the number is 80 11 11. Its top bit is set, so DER puts a zero byte
        // in front to keep it positive: 00 80 11 11.
        std::string bytes(static_cast<std::size_t>(options.serialBytes), '\x11');
        bytes[0] = '\x80';
        BIGNUM* number = BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.data()), options.serialBytes, nullptr);
        BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate));
        BN_free(number);
    } else {
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), options.serial);
    }
    X509_gmtime_adj(X509_getm_notBefore(certificate), -86400);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 30 * 86400);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("DE"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("VuredUvaraz Tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(options.commonName.c_str()), -1, -1, 0);
    // Subject and issuer are the same name, and the certificate's own key signs it below.
    X509_set_issuer_name(certificate, name);
    if (!options.version1 && !options.alternativeNames.empty())
        addExtension(certificate, certificate, NID_subject_alt_name, options.alternativeNames.c_str());
    X509_sign(certificate, key, options.sha1Signature ? EVP_sha1() : EVP_sha256());
    MadeTestCertificate result { pemOf(certificate), {}, keyPEM(key) };
    // The DER is derived from the finished PEM, so both describe the same signed certificate.
    result.der = derFromPEM(result.pem);
    EVP_PKEY_free(key);
    return result;
}

std::string openSSLPublicKeyHex(const std::string& pem)
{
    X509* certificate = readPEM(pem);
    // Borrowed from the certificate: it is not freed here and is valid only until `X509_free`.
    EVP_PKEY* key = X509_get0_pubkey(certificate);
    std::string hex;
    BIGNUM* modulus = nullptr;
    // Only RSA keys have a parameter "n", so a failed lookup selects the branch for other keys.
    if (EVP_PKEY_get_bn_param(key, "n", &modulus) == 1) {
        // `BN_num_bytes` is the shortest length that holds the number; a 2048-bit modulus takes
        // 256 bytes, hence 512 digits.
        std::string bytes(static_cast<std::size_t>(BN_num_bytes(modulus)), '\0');
        BN_bn2bin(modulus, reinterpret_cast<unsigned char*>(bytes.data()));
        hex = upperHex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        BN_free(modulus);
    } else {
        // `data` will point into the certificate, so the hex is made before that is freed. An
        // uncompressed P-256 point has 65 bytes, giving 130 digits.
        const unsigned char* data = nullptr;
        int length = 0;
        X509_PUBKEY* publicKey = X509_get_X509_PUBKEY(certificate);
        X509_PUBKEY_get0_param(nullptr, &data, &length, nullptr, publicKey);
        hex = upperHex(data, static_cast<std::size_t>(length));
    }
    X509_free(certificate);
    return hex;
}

std::string derFromPEM(const std::string& pem)
{
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    unsigned char* der = nullptr;
    // Given a null pointer, `i2d_X509` allocates the buffer itself, and `OPENSSL_free` must
    // release it.
    int length = i2d_X509(certificate, &der);
    std::string bytes(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    X509_free(certificate);
    return bytes;
}

TestCertificates::TestCertificates(const std::filesystem::path& folder)
{
    constexpr long kDay = 86400;
    Key caKey, serverKey, selfSignedKey, expiredKey, clientCAKey, clientKey, intermediateKey, chainedKey;
    Made ca, server, selfSigned, expired, clientCA, client, intermediate, chained;
    // Each issuer is built before what it signs, since `build` copies its subject name. The
    // serials 1 to 8 are all different, so no issuer repeats one.
    build(ca.certificate, "VuredUvaraz Test CA", caKey.key, nullptr, nullptr, 1, -kDay, 30 * kDay, true, nullptr, nullptr);
    build(server.certificate, "127.0.0.1", serverKey.key, ca.certificate, caKey.key, 2, -kDay, 30 * kDay, false,
        "IP:127.0.0.1,DNS:localhost", "serverAuth");
    build(selfSigned.certificate, "self-signed.test", selfSignedKey.key, nullptr, nullptr, 3, -kDay, 30 * kDay, false,
        "IP:127.0.0.1,DNS:localhost", "serverAuth");
    // Valid from 30 days ago until yesterday. Names, usage and issuer match the good server
    // certificate, so the dates are what sets it apart.
    build(expired.certificate, "127.0.0.1", expiredKey.key, ca.certificate, caKey.key, 4, -30 * kDay, -kDay, false,
        "IP:127.0.0.1,DNS:localhost", "serverAuth");
    build(intermediate.certificate, "VuredUvaraz Intermediate CA", intermediateKey.key, ca.certificate, caKey.key, 7, -kDay,
        30 * kDay, true, nullptr, nullptr);
    build(chained.certificate, "localhost", chainedKey.key, intermediate.certificate, intermediateKey.key, 8, -kDay,
        30 * kDay, false, "IP:127.0.0.1,DNS:localhost", "serverAuth");
    build(clientCA.certificate, "VuredUvaraz Client CA", clientCAKey.key, nullptr, nullptr, 5, -kDay, 30 * kDay, true, nullptr, nullptr);
    build(client.certificate, "Test Client", clientKey.key, clientCA.certificate, clientCAKey.key, 6, -kDay, 30 * kDay, false,
        nullptr, "clientAuth");

    caPEM = pemOf(ca.certificate);
    serverPEM = pemOf(server.certificate);
    selfSignedPEM = pemOf(selfSigned.certificate);
    expiredPEM = pemOf(expired.certificate);
    clientPEM = pemOf(client.certificate);
    intermediatePEM = pemOf(intermediate.certificate);
    chainedServerPEM = pemOf(chained.certificate);

    caFile = folder / "ca.pem";
    serverCertificateFile = folder / "server.pem";
    serverKeyFile = folder / "server-key.pem";
    selfSignedCertificateFile = folder / "self-signed.pem";
    selfSignedKeyFile = folder / "self-signed-key.pem";
    expiredCertificateFile = folder / "expired.pem";
    expiredKeyFile = folder / "expired-key.pem";
    clientCAFile = folder / "client-ca.pem";
    chainedServerCertificateFile = folder / "chained-server.pem";
    chainedServerKeyFile = folder / "chained-server-key.pem";
    // The server's own certificate comes first, then each issuer in turn, the order in which TLS
    // servers load and send a chain.
    writeFile(chainedServerCertificateFile, chainedServerPEM + intermediatePEM + caPEM);
    writeFile(chainedServerKeyFile, keyPEM(chainedKey.key));
    writeFile(caFile, caPEM);
    writeFile(serverCertificateFile, serverPEM + caPEM);
    writeFile(serverKeyFile, keyPEM(serverKey.key));
    writeFile(selfSignedCertificateFile, selfSignedPEM);
    writeFile(selfSignedKeyFile, keyPEM(selfSignedKey.key));
    writeFile(expiredCertificateFile, expiredPEM + caPEM);
    writeFile(expiredKeyFile, keyPEM(expiredKey.key));
    writeFile(clientCAFile, pemOf(clientCA.certificate));

    // The archive holds the client's key and certificate without its CA. The zeros select
    // OpenSSL's default algorithms and iteration counts.
    PKCS12* archive = PKCS12_create(kClientPassphrase, "Test Client", clientKey.key, client.certificate, nullptr, 0, 0, 0, 0, 0);
    unsigned char* der = nullptr;
    int length = i2d_PKCS12(archive, &der);
    // The length is passed explicitly because DER may contain zero bytes.
    clientPKCS12.assign(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    PKCS12_free(archive);
}

} // namespace vu::test
