#pragma once

#include <expected>
#include <string>
#include <utility>

namespace platform {

// A failure with a reason: the domain says which layer reported it, the code is that
// layer's own number (an errno, an HTTP status, a curl code), the message is for logs
// and for alert texts that show a detail.
struct Error {
    std::string domain;
    int code { 0 };
    std::string message;

    bool operator==(const Error&) const = default;
};

inline Error makeError(std::string domain, int code, std::string message)
{
    return Error { std::move(domain), code, std::move(message) };
}

template<typename T>
using Expected = std::expected<T, Error>;

inline std::unexpected<Error> unexpectedError(std::string domain, int code, std::string message)
{
    return std::unexpected(makeError(std::move(domain), code, std::move(message)));
}

} // namespace platform
