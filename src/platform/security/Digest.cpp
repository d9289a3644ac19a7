/*
 * Computes digests and HMACs in one call through OpenSSL, draws random bytes and writes bytes as
 * hex. The public functions only pick the algorithm and the name for a failure message; digest()
 * and hmac() do the work. A failure that OpenSSL reports ends the process, so callers get no error
 * to handle.
 */
#include "platform/security/Digest.h"

#include <fmt/core.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

// The algorithms are built into OpenSSL's default provider; a failure here means the
// library is broken, and an empty or partial digest would silently match the wrong thing.
[[noreturn]] void failDigest(const char* what)
{
    fmt::print(stderr, "OpenSSL failed to compute {}\n", what);
    std::abort();
}

Data digest(const EVP_MD* algorithm, std::span<const std::uint8_t> bytes, const char* name)
{
    Data result(EVP_MAX_MD_SIZE);
    unsigned length = 0;
    if (!EVP_Digest(bytes.data(), bytes.size(), result.data(), &length, algorithm, nullptr))
        failDigest(name);
    // The buffer had room for the largest digest; what remains is 16 bytes for MD5, 20 for SHA-1
    // and 32 for SHA-256.
    result.resize(length);
    return result;
}

Data hmac(const EVP_MD* algorithm, std::span<const std::uint8_t> key, std::span<const std::uint8_t> message,
    const char* name)
{
    Data result(EVP_MAX_MD_SIZE);
    unsigned length = 0;
    // HMAC() rejects a null key pointer even for an empty key.
    static const std::uint8_t emptyKey = 0;
    // The length passed on is still key.size(), so with an empty key only the address matters and
    // the byte is not read.
    const std::uint8_t* keyBytes = key.empty() ? &emptyKey : key.data();
    if (!HMAC(algorithm, keyBytes, static_cast<int>(key.size()), message.data(), message.size(), result.data(),
            &length))
        failDigest(name);
    result.resize(length);
    return result;
}

} // namespace

Data md5(std::span<const std::uint8_t> bytes) { return digest(EVP_md5(), bytes, "MD5"); }
Data sha1(std::span<const std::uint8_t> bytes) { return digest(EVP_sha1(), bytes, "SHA-1"); }
Data sha256(std::span<const std::uint8_t> bytes) { return digest(EVP_sha256(), bytes, "SHA-256"); }

Data randomBytes(std::size_t count)
{
    Data bytes(count);
    // Zero bytes need no call and give an empty result. RAND_bytes() reports success only as 1,
    // and its failures include -1, so a plain truth test would let one through.
    if (count && RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) {
        std::fputs("The system's random source failed\n", stderr);
        std::abort();
    }
    return bytes;
}

Data hmacSHA1(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message)
{
    return hmac(EVP_sha1(), key, message, "HMAC-SHA1");
}

Data hmacSHA256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message)
{
    return hmac(EVP_sha256(), key, message, "HMAC-SHA256");
}

std::string hexString(std::span<const std::uint8_t> bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (auto byte : bytes) {
        // The high half comes first, and small values keep their zero: 0xd4 gives "d4" and 0x0a
        // gives "0a".
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0xf]);
    }
    return text;
}

} // namespace platform
