// The sections of every CA certificate of the system bundle, against OpenSSL reading the same
// certificates (d2i_X509) and printing them into a memory BIO (X509_print_ex). Goal: our
// sections take at most half of OpenSSL's time per certificate.
#include "models/loading/CertificateSections.h"
#include "platform/security/Certificate.h"

#include <benchmark/benchmark.h>
#include <openssl/bio.h>
#include <openssl/x509.h>

#include <fstream>
#include <sstream>

namespace {

const std::vector<platform::Data>& bundle()
{
    static const std::vector<platform::Data> certificates = [] {
        std::ifstream file("/etc/ssl/certs/ca-certificates.crt");
        std::stringstream text;
        text << file.rdbuf();
        std::vector<platform::Data> result;
        if (auto chain = platform::Certificate::chainFromPEM(text.str())) {
            for (auto& certificate : *chain)
                result.push_back(certificate.derData());
        }
        return result;
    }();
    return certificates;
}

void sections(benchmark::State& state)
{
    auto& certificates = bundle();
    for (auto _ : state) {
        for (auto& der : certificates) {
            auto result = vu::certificateSections(std::span(&der, 1));
            benchmark::DoNotOptimize(result);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * certificates.size()));
}
BENCHMARK(sections)->Unit(benchmark::kMicrosecond);

void openSSLPrint(benchmark::State& state)
{
    auto& certificates = bundle();
    for (auto _ : state) {
        for (auto& der : certificates) {
            const unsigned char* bytes = der.data();
            X509* certificate = d2i_X509(nullptr, &bytes, static_cast<long>(der.size()));
            BIO* output = BIO_new(BIO_s_mem());
            X509_print_ex(output, certificate, XN_FLAG_COMPAT, X509_FLAG_COMPAT);
            benchmark::DoNotOptimize(BIO_pending(output));
            BIO_free(output);
            X509_free(certificate);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * certificates.size()));
}
BENCHMARK(openSSLPrint)->Unit(benchmark::kMicrosecond);

} // namespace
