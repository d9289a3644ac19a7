#pragma once

#include <filesystem>
#include <string>

namespace vu::test {

// A small public-key infrastructure made fresh for a test run: a CA, a server certificate
// it signed for 127.0.0.1 and localhost, a self-signed server certificate, an expired one,
// and a client certificate (also as a PKCS#12 archive) from a second CA. PEM files are
// written into the given folder for the test servers.
struct TestCertificates {
    explicit TestCertificates(const std::filesystem::path& folder);

    std::string caPEM;
    std::string serverPEM;
    std::filesystem::path caFile;
    std::filesystem::path serverCertificateFile;
    std::filesystem::path serverKeyFile;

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

} // namespace vu::test
