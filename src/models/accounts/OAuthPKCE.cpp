/*
 * Makes the random verifier of a sign-in and the challenge derived from it, both as URL-safe text.
 */
#include "models/accounts/OAuthPKCE.h"

#include "platform/foundation/Base64.h"
#include "platform/security/Digest.h"

#include <algorithm>

namespace vu {

std::string base64URLEncoded(std::string_view bytes)
{
    auto text = platform::base64Encoded(bytes);
    std::ranges::replace(text, '+', '-');
    std::ranges::replace(text, '/', '_');
    // 32 bytes encode to 44 characters, the last one "=", which leaves 43.
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    return text;
}

std::string makeCodeVerifier()
{
    auto bytes = platform::randomBytes(32);
    return base64URLEncoded(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string codeChallenge(std::string_view verifier)
{
    // The 32 raw digest bytes are encoded, not their hexadecimal text.
    auto digest = platform::sha256(verifier);
    return base64URLEncoded(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

} // namespace vu
