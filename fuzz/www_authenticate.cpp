// Fuzzes the reading of "WWW-Authenticate" fields (one field a line) and the answers made to
// the challenges read: a Digest answer reads back, with the same reader, as exactly the user,
// realm, nonce, address and algorithm it answers, so that nothing a server sends can add to or
// change what the request says.
#include "platform/net/HTTPAuthentication.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> fields;
    for (std::size_t start = 0; start <= input.size();) {
        auto end = std::min(input.find('\n', start), input.size());
        fields.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }
    auto challenges = platform::HTTPAuthentication::parseChallenges(fields);
    platform::HTTPAuthentication::preferredChallenge(challenges);

    constexpr std::string_view user = "ann \"a\\b\"";
    constexpr std::string_view target = "/files/a%20b?c=d";
    for (auto& challenge : challenges) {
        auto answer = platform::HTTPAuthentication::authorization(challenge, user, "secret", "GET", target, "0a4f113b");
        if (!answer || !answer->starts_with("Digest "))
            continue;
        auto read = platform::HTTPAuthentication::parseChallenges({ *answer });
        if (read.size() != 1 || read[0].scheme != "Digest" || read[0].parameter("username") != user
            || read[0].parameter("realm") != challenge.parameter("realm").value_or("")
            || read[0].parameter("nonce") != challenge.parameter("nonce").value_or("")
            || read[0].parameter("uri") != target
            || read[0].parameter("algorithm") != challenge.parameter("algorithm").value_or("MD5"))
            __builtin_trap();
    }
    return 0;
}
