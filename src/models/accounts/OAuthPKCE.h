#pragma once

#include <string>
#include <string_view>

namespace vu {

// Proof Key for Code Exchange (RFC 7636) with the S256 method: a sign-in that starts in the app
// proves, when it exchanges the code, that it is the one that asked for it.

// 43 characters of the unreserved alphabet from 32 random bytes.
std::string makeCodeVerifier();
// BASE64URL(SHA-256(verifier)), without padding.
std::string codeChallenge(std::string_view verifier);
// Base64 with the URL-safe alphabet and no padding.
std::string base64URLEncoded(std::string_view bytes);

} // namespace vu
