/*
 * Feeds data to an OpenSSL digest in pieces. The constructor starts the context, update() may
 * follow as often as needed, and finalize() returns the result and starts the context again, so
 * one object can digest several inputs in turn.
 */
#include "platform/security/DigestState.h"

#include <openssl/evp.h>

#include <cassert>

namespace platform {

namespace {

const EVP_MD* digestOf(DigestState::Algorithm algorithm)
{
    switch (algorithm) {
    case DigestState::Algorithm::MD5:
        return EVP_md5();
    case DigestState::Algorithm::SHA1:
        return EVP_sha1();
    case DigestState::Algorithm::SHA256:
        return EVP_sha256();
    }
    // Reached only by a value outside the enumeration.
    return EVP_sha256();
}

} // namespace

struct DigestState::Context {
    EVP_MD_CTX* context { EVP_MD_CTX_new() };
    ~Context() { EVP_MD_CTX_free(context); }
};

DigestState::DigestState(Algorithm algorithm)
    : m_algorithm(algorithm)
    , m_context(std::make_unique<Context>())
{
    [[maybe_unused]] bool started = EVP_DigestInit_ex(m_context->context, digestOf(algorithm), nullptr);
    assert(started && "a digest of a built-in algorithm always starts");
}

DigestState::~DigestState() = default;

void DigestState::update(std::span<const std::uint8_t> bytes)
{
    // An empty span may hold a null pointer and would add nothing to the digest.
    if (!bytes.empty())
        EVP_DigestUpdate(m_context->context, bytes.data(), bytes.size());
}

Data DigestState::finalize()
{
    Data result(EVP_MAX_MD_SIZE);
    unsigned length = 0;
    EVP_DigestFinal_ex(m_context->context, result.data(), &length);
    result.resize(length);
    // A finished context takes no more data until it is started again, which is why the algorithm
    // is kept in m_algorithm.
    EVP_DigestInit_ex(m_context->context, digestOf(m_algorithm), nullptr);
    return result;
}

} // namespace platform
