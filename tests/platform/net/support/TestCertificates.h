#pragma once

#include <filesystem>
#include <string>

namespace vu::test {

// A small public-key infrastructure made fresh for a test run: a CA, a server certificate
// it signed for 127.0.0.1 and localhost, a server certificate signed by an intermediate CA
// under it, a self-signed server certificate, an expired one, and a client certificate (also
// as a PKCS#12 archive) from a second CA. PEM files are written into the given folder for the
// test servers.
struct TestCertificates {
    explicit TestCertificates(const std::filesystem::path& folder);

    std::string caPEM;
    std::string serverPEM;
    std::filesystem::path caFile;
    std::filesystem::path serverCertificateFile;
    std::filesystem::path serverKeyFile;

    // The server sends its own certificate, the intermediate CA's and the CA's.
    std::string intermediatePEM;
    std::string chainedServerPEM;
    std::filesystem::path chainedServerCertificateFile;
    std::filesystem::path chainedServerKeyFile;

    std::string selfSignedPEM;
    std::filesystem::path selfSignedCertificateFile;
    std::filesystem::path selfSignedKeyFile;

    std::string expiredPEM;
    std::filesystem::path expiredCertificateFile;
    std::filesystem::path expiredKeyFile;

    std::filesystem::path clientCAFile;
    std::string clientPEM;
    std::string clientPKCS12; // bytes, protected by kClientPassphrase
    static constexpr const char* kClientPassphrase = "correct horse";
};

std::string derFromPEM(const std::string& pem);

// A certificate made on demand, for tests that read certificates field by field.
enum class TestKeyKind { ecP256, rsa2048, rsa4096 };
struct TestCertificateOptions {
    TestKeyKind key { TestKeyKind::ecP256 };
    bool version1 { false }; // no version field and no extensions
    bool sha1Signature { false }; // else SHA-256
    std::string commonName { "made.test" };
    std::string alternativeNames; // "DNS:a.test,IP:127.0.0.1"; none when empty
    long serial { 7 };
    // A serial number of this many bytes (first byte 0x80, so DER adds a zero byte) in place of `serial`.
    int serialBytes { 0 };
};
struct MadeTestCertificate {
    std::string pem;
    std::string der;
    std::string keyPEM;
};
MadeTestCertificate makeTestCertificate(const TestCertificateOptions&);

// What OpenSSL reads from a certificate: the RSA modulus as upper-case hex without leading
// zeros, or, for other keys, the whole public key's bytes as upper-case hex.
std::string openSSLPublicKeyHex(const std::string& pem);

} // namespace vu::test
