/*
 * Builds an OAuth 1.0 signature step by step: the normalized parameters go into the base string,
 * whose HMAC under the signing key becomes the header's last field.
 */
#include "models/accounts/OAuth1Signature.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/URL.h"
#include "platform/security/Digest.h"

#include <algorithm>

namespace vu::oauth1 {

std::string percentEncode(std::string_view text)
{
    // RFC 5849 encodes everything but RFC 3986's unreserved characters.
    static constexpr platform::URLCharacterSet kUnreserved(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");
    return platform::percentEncode(text, kUnreserved);
}

std::string normalizedParameters(const Parameters& parameters)
{
    Parameters encoded;
    encoded.reserve(parameters.size());
    for (const auto& [name, value] : parameters)
        encoded.emplace_back(percentEncode(name), percentEncode(value));
    // Sorted after encoding, as the standard orders the encoded bytes: a raw "é" comes after "z",
    // but its "%C3%A9" comes before "a".
    std::sort(encoded.begin(), encoded.end());
    std::string text;
    for (const auto& [name, value] : encoded) {
        if (!text.empty())
            text.push_back('&');
        text += name + "=" + value;
    }
    return text;
}

std::string signatureBaseString(std::string_view method, std::string_view baseURI, const Parameters& parameters)
{
    // The parameters are encoded a second time here, so a space in a value, already "%20", enters
    // the base string as "%2520".
    return percentEncode(method) + "&" + percentEncode(baseURI) + "&" + percentEncode(normalizedParameters(parameters));
}

std::string signingKey(std::string_view consumerSecret, std::string_view tokenSecret)
{
    // The "&" stays when there is no token secret yet: a consumer secret "abc" alone gives the key
    // "abc&".
    return percentEncode(consumerSecret) + "&" + percentEncode(tokenSecret);
}

std::string hmacSHA1Signature(std::string_view baseString, std::string_view key)
{
    return platform::base64Encoded(platform::hmacSHA1(key, baseString));
}

std::string authorizationHeader(const Parameters& parameters, std::string_view signature)
{
    std::string header = "OAuth ";
    for (const auto& [name, value] : parameters)
        header += percentEncode(name) + "=\"" + percentEncode(value) + "\", ";
    return header + "oauth_signature=\"" + percentEncode(signature) + "\"";
}

} // namespace vu::oauth1
