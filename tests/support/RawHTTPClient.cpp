#include "support/RawHTTPClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace vu::test {

namespace {

class Socket {
public:
    explicit Socket(int descriptor)
        : m_descriptor(descriptor)
    {
    }
    ~Socket()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int get() const { return m_descriptor; }

private:
    int m_descriptor;
};

// A numeric address with its port; false for text that is neither IPv4 nor IPv6.
bool makeAddress(std::string_view host, int port, sockaddr_storage& address, socklen_t& length)
{
    std::string text(host);
    if (auto* v4 = reinterpret_cast<sockaddr_in*>(&address); inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        length = sizeof(sockaddr_in);
        return true;
    }
    if (auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        length = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

std::optional<RawHTTPResponse> parse(const std::string& bytes)
{
    auto headerEnd = bytes.find("\r\n\r\n");
    if (!bytes.starts_with("HTTP/1.") || headerEnd == std::string::npos)
        return std::nullopt;
    RawHTTPResponse response;
    auto statusLineEnd = bytes.find("\r\n");
    std::from_chars(bytes.data() + 9, bytes.data() + statusLineEnd, response.status);
    std::size_t position = statusLineEnd + 2;
    while (position < headerEnd) {
        auto lineEnd = bytes.find("\r\n", position);
        auto line = bytes.substr(position, lineEnd - position);
        if (auto colon = line.find(':'); colon != std::string::npos) {
            auto value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            response.headers.emplace_back(line.substr(0, colon), value);
        }
        position = lineEnd + 2;
    }
    response.body = bytes.substr(headerEnd + 4);
    return response;
}

} // namespace

std::optional<std::string> RawHTTPResponse::header(std::string_view name) const
{
    for (const auto& [key, value] : headers) {
        if (key.size() == name.size() && !strncasecmp(key.data(), name.data(), name.size()))
            return value;
    }
    return std::nullopt;
}

std::optional<RawHTTPResponse> rawHTTPExchange(std::string_view host, int port,
    const std::vector<std::string>& requestPieces, std::optional<std::string_view> source)
{
    sockaddr_storage address {};
    socklen_t length = 0;
    if (!makeAddress(host, port, address, length))
        return std::nullopt;
    Socket socket(::socket(address.ss_family, SOCK_STREAM, 0));
    if (socket.get() < 0)
        return std::nullopt;
    if (source) {
        sockaddr_storage local {};
        socklen_t localLength = 0;
        if (!makeAddress(*source, 0, local, localLength)
            || ::bind(socket.get(), reinterpret_cast<sockaddr*>(&local), localLength))
            return std::nullopt;
    }
    if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), length))
        return std::nullopt;
    for (const auto& piece : requestPieces) {
        // A server that answered early may close before the rest is written; its answer counts.
        if (::send(socket.get(), piece.data(), piece.size(), MSG_NOSIGNAL) < 0)
            break;
    }
    std::string received;
    char buffer[65536];
    for (;;) {
        auto count = ::recv(socket.get(), buffer, sizeof buffer, 0);
        if (count <= 0)
            break;
        received.append(buffer, static_cast<std::size_t>(count));
    }
    return parse(received);
}

std::optional<RawHTTPResponse> rawHTTPGet(
    std::string_view host, int port, std::string_view target, const std::vector<std::string>& headerLines)
{
    auto hostText = host.find(':') == std::string_view::npos ? std::string(host) : "[" + std::string(host) + "]";
    // A Host line among the extra lines replaces the one the address gives.
    bool hasHost = std::ranges::any_of(headerLines, [](const auto& line) { return line.starts_with("Host:"); });
    std::string request = "GET " + std::string(target) + " HTTP/1.1\r\nConnection: close\r\n";
    if (!hasHost)
        request += "Host: " + hostText + ":" + std::to_string(port) + "\r\n";
    for (const auto& line : headerLines)
        request += line + "\r\n";
    request += "\r\n";
    return rawHTTPExchange(host, port, { request });
}

} // namespace vu::test
