#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vu::oauth1 {

// OAuth 1.0 request signing with HMAC-SHA1 (RFC 5849). Pure functions of their inputs, so the
// caller fixes the nonce and the time.

// Name and value pairs as they are, not encoded; a name may repeat.
using Parameters = std::vector<std::pair<std::string, std::string>>;

// Every byte but the unreserved A-Z, a-z, 0-9, "-", ".", "_" and "~" as "%XX", upper-case hex.
std::string percentEncode(std::string_view);

// "name=value" pairs, each part encoded, sorted by name and then value, joined with "&".
std::string normalizedParameters(const Parameters&);
// The method, the base address ("https://host/path", with a port only when not the scheme's
// own) and the normalized parameters, each encoded, joined with "&".
std::string signatureBaseString(std::string_view method, std::string_view baseURI, const Parameters&);
// The consumer secret and the token secret, each encoded, joined with "&".
std::string signingKey(std::string_view consumerSecret, std::string_view tokenSecret);
// Base64 of the HMAC-SHA1 of the base string under the key.
std::string hmacSHA1Signature(std::string_view baseString, std::string_view key);
// "OAuth " and `name="value", ` for each pair, encoded, then the encoded signature last.
std::string authorizationHeader(const Parameters&, std::string_view signature);

} // namespace vu::oauth1
