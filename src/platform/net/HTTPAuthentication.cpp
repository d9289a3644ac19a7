/*
 * Answers a server's request for a login. The field values are first parsed into one flat list of
 * challenges, the strongest one that can be answered is picked from it, and the "Authorization"
 * value is then computed from that challenge and the credentials. Nothing is kept between calls:
 * the caller supplies the client nonce, and the method and target of the request being signed.
 * Parameter names are lowercased when stored and when looked up, so both sides have to keep doing
 * so.
 */
#include "platform/net/HTTPAuthentication.h"

#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/Base64.h"
#include "platform/security/Digest.h"

#include <algorithm>

namespace platform {

namespace {

// Spaces, control characters and the delimiters end a token. Where char is signed, bytes from 0x80
// up are negative and end it too.
bool isTokenCharacter(char c)
{
    return c > ' ' && c != ',' && c != '=' && c != '"' && c != 0x7f;
}

// Puts a backslash before quotes and backslashes, the reverse of what parseChallenges undoes, so a
// realm holding a quote goes back as it was meant.
std::string quotedString(std::string_view text)
{
    std::string result = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            result += '\\';
        result += c;
    }
    return result + "\"";
}

} // namespace

std::optional<std::string> HTTPAuthenticationScheme::parameter(std::string_view name) const
{
    auto found = parameters.find(asciiLowercased(name));
    return found == parameters.end() ? std::nullopt : std::optional(found->second);
}

std::vector<HTTPAuthenticationScheme> HTTPAuthentication::parseChallenges(const std::vector<std::string>& fieldValues)
{
    std::vector<HTTPAuthenticationScheme> challenges;
    for (const auto& value : fieldValues) {
        std::string_view text = value;
        std::size_t index = 0;
        auto skipSpaces = [&] {
            while (index < text.size() && (text[index] == ' ' || text[index] == '\t' || text[index] == ','))
                ++index;
        };
        auto readToken = [&] {
            std::size_t start = index;
            while (index < text.size() && isTokenCharacter(text[index]))
                ++index;
            return text.substr(start, index - start);
        };
        // Each round consumes one scheme name or one parameter. It ends at the end of the field,
        // or at a character that can start neither, such as a stray quote; the challenges read so
        // far are kept.
        while (true) {
            skipSpaces();
            std::string_view token = readToken();
            if (token.empty())
                break;
            // A token followed by "=" is a parameter of the current challenge, else a new scheme.
            std::size_t afterToken = index;
            while (afterToken < text.size() && text[afterToken] == ' ')
                ++afterToken;
            // In 'Digest realm="x", Basic realm="y"', "Basic" is followed by "r" and opens a new
            // challenge, while each "realm" is followed by "=" and belongs to the challenge before
            // it. The list must not be empty, because the value is stored in its last element.
            bool isParameter = afterToken < text.size() && text[afterToken] == '=' && !challenges.empty()
                && !(afterToken + 1 < text.size() && text[afterToken + 1] == '=');
            if (!isParameter) {
                challenges.push_back(HTTPAuthenticationScheme { std::string(token), {} });
                // token68 forms ("Basic abc==") carry no parameters we need.
                continue;
            }
            index = afterToken + 1;
            while (index < text.size() && text[index] == ' ')
                ++index;
            std::string parameterValue;
            if (index < text.size() && text[index] == '"') {
                ++index;
                while (index < text.size() && text[index] != '"') {
                    // Skips the backslash and takes the next character as it is, so an escaped
                    // quote does not end the value.
                    if (text[index] == '\\' && index + 1 < text.size())
                        ++index;
                    parameterValue += text[index++];
                }
                // A field cut inside its quotes ends there.
                if (index < text.size())
                    ++index;
            } else
                parameterValue = std::string(readToken());
            // A name given twice keeps its last value.
            challenges.back().parameters[asciiLowercased(token)] = parameterValue;
        }
    }
    return challenges;
}

std::optional<HTTPAuthenticationScheme> HTTPAuthentication::preferredChallenge(const std::vector<HTTPAuthenticationScheme>& challenges)
{
    auto digestRank = [](const HTTPAuthenticationScheme& challenge) {
        // A Digest challenge that names no algorithm means MD5.
        std::string algorithm = asciiLowercased(challenge.parameter("algorithm").value_or("MD5"));
        if (algorithm == "sha-256" || algorithm == "sha-256-sess")
            return 2;
        if (algorithm == "md5" || algorithm == "md5-sess")
            return 1;
        return 0;
    };
    const HTTPAuthenticationScheme* best = nullptr;
    int bestRank = 0;
    for (const auto& challenge : challenges) {
        // The ranks come out as 3 for Digest with SHA-256, 2 for Digest with MD5, 1 for Basic and
        // 0 for what cannot be answered, including a Digest without a nonce.
        int rank = 0;
        if (equalsIgnoringASCIICase(challenge.scheme, "Digest") && challenge.parameter("nonce"))
            rank = digestRank(challenge) ? 1 + digestRank(challenge) : 0;
        else if (equalsIgnoringASCIICase(challenge.scheme, "Basic"))
            rank = 1;
        // Strictly greater: among equals the server's first challenge wins, and rank 0 is never
        // chosen.
        if (rank > bestRank) {
            best = &challenge;
            bestRank = rank;
        }
    }
    return best ? std::optional(*best) : std::nullopt;
}

std::optional<std::string> HTTPAuthentication::authorization(const HTTPAuthenticationScheme& challenge, std::string_view user,
    std::string_view password, std::string_view method, std::string_view requestTarget, std::string_view clientNonce)
{
    if (equalsIgnoringASCIICase(challenge.scheme, "Basic"))
        return "Basic " + base64Encoded(std::string(user) + ":" + std::string(password));
    if (!equalsIgnoringASCIICase(challenge.scheme, "Digest"))
        return std::nullopt;

    std::string algorithm = challenge.parameter("algorithm").value_or("MD5");
    std::string lowerAlgorithm = asciiLowercased(algorithm);
    // Only the names themselves: the value is written back as it came, unquoted.
    bool isSHA256 = lowerAlgorithm == "sha-256" || lowerAlgorithm == "sha-256-sess";
    if (!isSHA256 && lowerAlgorithm != "md5" && lowerAlgorithm != "md5-sess")
        return std::nullopt;
    auto hash = [&](std::string_view text) { return hexString(isSHA256 ? sha256(text) : md5(text)); };
    std::string realm = challenge.parameter("realm").value_or("");
    std::string nonce = challenge.parameter("nonce").value_or("");
    // The count is hashed and also sent as nc, and the two must be identical. It is fixed, so
    // every header presents itself as the first use of its nonce.
    std::string nonceCount = "00000001";

    std::string ha1 = hash(std::string(user) + ":" + realm + ":" + std::string(password));
    // The "-sess" variants hash the first result again with both nonces, which ties the key to
    // this session.
    if (lowerAlgorithm.ends_with("-sess"))
        ha1 = hash(ha1 + ":" + nonce + ":" + std::string(clientNonce));
    // The server recomputes this from the request it receives, so method and target must be
    // exactly those sent.
    std::string ha2 = hash(std::string(method) + ":" + std::string(requestTarget));

    // Only "auth" is spoken: "auth-int" would need the whole body before sending it.
    std::optional<std::string> qop;
    if (auto offered = challenge.parameter("qop")) {
        std::string_view options = *offered;
        // For "auth-int, auth" the first option does not match; the second loses its space and
        // does. A list without "auth" yields no header at all.
        while (!options.empty() && !qop) {
            auto comma = options.find(',');
            std::string option = asciiLowercased(options.substr(0, comma));
            std::erase(option, ' ');
            if (option == "auth")
                qop = "auth";
            options = comma == std::string_view::npos ? std::string_view {} : options.substr(comma + 1);
        }
        if (!qop)
            return std::nullopt;
    }
    // Without a qop parameter the older, shorter form applies, which leaves out the count and the
    // client nonce.
    std::string response = qop
        ? hash(ha1 + ":" + nonce + ":" + nonceCount + ":" + std::string(clientNonce) + ":" + *qop + ":" + ha2)
        : hash(ha1 + ":" + nonce + ":" + ha2);

    std::string header = "Digest username=" + quotedString(user) + ", realm=" + quotedString(realm) + ", nonce=" + quotedString(nonce)
        + ", uri=" + quotedString(requestTarget) + ", algorithm=" + algorithm + ", response=" + quotedString(response);
    if (qop)
        header += ", qop=" + *qop + ", nc=" + nonceCount + ", cnonce=" + quotedString(clientNonce);
    // The server expects its opaque value back unchanged, and it takes no part in the hash.
    if (auto opaque = challenge.parameter("opaque"))
        header += ", opaque=" + quotedString(*opaque);
    return header;
}

} // namespace platform
