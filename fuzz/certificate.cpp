// Fuzzes the certificate reader (a DER parser of its own) with whole certificates, as the
// certificate screens read the chains servers send: every section it makes holds rows.
#include "models/loading/ASN1Parser.h"
#include "models/loading/CertificateSections.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vu::ASN1Parser(std::span(data, size)).parse();
    platform::Data certificate(data, data + size);
    for (auto& sections : vu::certificateSections(std::span(&certificate, 1))) {
        for (auto& section : sections) {
            if (section.values.empty())
                __builtin_trap();
        }
    }
    return 0;
}
