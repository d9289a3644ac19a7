#pragma once

#include "platform/net/HTTPHeaderFields.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One challenge of a "WWW-Authenticate" field: the scheme and its parameters, parameter
// names in lower case.
struct HTTPAuthenticationScheme {
    std::string scheme;
    std::map<std::string, std::string> parameters;

    std::optional<std::string> parameter(std::string_view name) const;
};

// HTTP Basic (RFC 7617) and Digest (RFC 7616, MD5 and SHA-256) on the client side.
class HTTPAuthentication {
public:
    // Every challenge of the given fields, in order.
    static std::vector<HTTPAuthenticationScheme> parseChallenges(const std::vector<std::string>& fieldValues);
    // The challenge to answer: Digest with an algorithm we speak (SHA-256 before MD5), else Basic.
    static std::optional<HTTPAuthenticationScheme> preferredChallenge(const std::vector<HTTPAuthenticationScheme>&);

    // The "Authorization" value for the challenge; nothing for a Digest challenge we cannot answer.
    static std::optional<std::string> authorization(const HTTPAuthenticationScheme&, std::string_view user,
        std::string_view password, std::string_view method, std::string_view requestTarget, std::string_view clientNonce);
};

} // namespace platform
