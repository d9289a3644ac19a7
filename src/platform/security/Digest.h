#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// Message digests and HMACs of bytes. MD5 and SHA-1 are here for the formats that still
// name them (cache file names, certificate fingerprints, OAuth 1.0 signatures), not for
// new security decisions.
Data md5(std::span<const std::uint8_t> bytes);
Data sha1(std::span<const std::uint8_t> bytes);
Data sha256(std::span<const std::uint8_t> bytes);

Data hmacSHA1(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message);
Data hmacSHA256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message);

// The same on the bytes of a text, as most callers hold one.
inline std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    return { reinterpret_cast<const std::uint8_t*>(text.data()), text.size() };
}
inline Data md5(std::string_view text) { return md5(bytesOf(text)); }
inline Data sha1(std::string_view text) { return sha1(bytesOf(text)); }
inline Data sha256(std::string_view text) { return sha256(bytesOf(text)); }
inline Data hmacSHA1(std::string_view key, std::string_view message) { return hmacSHA1(bytesOf(key), bytesOf(message)); }
inline Data hmacSHA256(std::string_view key, std::string_view message)
{
    return hmacSHA256(bytesOf(key), bytesOf(message));
}

// Bytes from the system's cryptographic random source, for secrets of a sign-in (a PKCE
// verifier, an OAuth state or nonce).
Data randomBytes(std::size_t count);

// Two lower-case hex digits per byte: "d41d8cd9...".
std::string hexString(std::span<const std::uint8_t> bytes);

} // namespace platform
