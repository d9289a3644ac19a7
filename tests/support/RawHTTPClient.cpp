/*
 * Talks HTTP/1 over plain blocking sockets, so that a test decides which bytes are sent and when
 * connections open and close. connectTo() makes the connections and parse() turns received bytes
 * into a response. A single exchange reads until the server closes, while KeptAliveConnection
 * frames answers by their Content-Length, so one connection can carry several. The functions for
 * many clients run one such connection per thread and add up the answers. Deadlines bound the
 * kept-alive and pipelined reads; the other reads block until the server sends or closes.
 */
#include "support/RawHTTPClient.h"

#include "platform/foundation/FileHandle.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <latch>
#include <thread>

namespace vu::test {

namespace {

// A numeric address with its port; false for text that is neither IPv4 nor IPv6.
bool makeAddress(std::string_view host, int port, sockaddr_storage& address, socklen_t& length)
{
    // inet_pton() needs text that ends in a NUL, which a string_view does not promise.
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

// A connection to the numeric host and port, from `source` when given; closed when none was made.
platform::FileHandle connectTo(std::string_view host, int port, std::optional<std::string_view> source)
{
    sockaddr_storage address {};
    socklen_t length = 0;
    if (!makeAddress(host, port, address, length))
        return {};
    platform::FileHandle socket(::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.isOpen())
        return {};
    if (source) {
        // Port 0 leaves the local port to the system; only the source address is fixed.
        sockaddr_storage local {};
        socklen_t localLength = 0;
        if (!makeAddress(*source, 0, local, localLength)
            || ::bind(socket.descriptor(), reinterpret_cast<sockaddr*>(&local), localLength))
            return {};
    }
    if (::connect(socket.descriptor(), reinterpret_cast<sockaddr*>(&address), length))
        return {};
    return socket;
}

// Splits an answer at its first blank line; nothing when the start is not HTTP/1.x or the head is
// incomplete. The body is all that follows, not measured against Content-Length, so a caller that
// may hold several answers must cut out the first beforehand.
std::optional<RawHTTPResponse> parse(const std::string& bytes)
{
    auto headerEnd = bytes.find("\r\n\r\n");
    if (!bytes.starts_with("HTTP/1.") || headerEnd == std::string::npos)
        return std::nullopt;
    RawHTTPResponse response;
    auto statusLineEnd = bytes.find("\r\n");
    // The status follows the nine characters of "HTTP/1.1 ": in "HTTP/1.1 200 OK" reading starts
    // at the 2 and stops at the space, giving 200.
    std::from_chars(bytes.data() + 9, bytes.data() + statusLineEnd, response.status);
    std::size_t position = statusLineEnd + 2;
    while (position < headerEnd) {
        // The last header line ends at headerEnd itself, so this search finds an end each time,
        // and the step after the last line lands past headerEnd and ends the loop.
        auto lineEnd = bytes.find("\r\n", position);
        auto line = bytes.substr(position, lineEnd - position);
        if (auto colon = line.find(':'); colon != std::string::npos) {
            auto value = line.substr(colon + 1);
            // An empty value, or one of spaces alone, gives npos here and is erased whole.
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
        // The sizes are compared first because strncasecmp() stops after name.size() characters:
        // without that, "Content" would match "Content-Length".
        if (key.size() == name.size() && !strncasecmp(key.data(), name.data(), name.size()))
            return value;
    }
    return std::nullopt;
}

std::optional<RawHTTPResponse> rawHTTPExchange(std::string_view host, int port,
    const std::vector<std::string>& requestPieces, std::optional<std::string_view> source)
{
    auto socket = connectTo(host, port, source);
    if (!socket.isOpen())
        return std::nullopt;
    for (const auto& piece : requestPieces) {
        // A server that answered early may close before the rest is written; its answer counts.
        if (::send(socket.descriptor(), piece.data(), piece.size(), MSG_NOSIGNAL) < 0)
            break;
    }
    std::string received;
    char buffer[65536];
    for (;;) {
        // Zero means the server closed and a negative count an error. Either ends the reading, and
        // parse() decides whether what came is an answer.
        auto count = ::recv(socket.descriptor(), buffer, sizeof buffer, 0);
        if (count <= 0)
            break;
        received.append(buffer, static_cast<std::size_t>(count));
    }
    return parse(received);
}

std::optional<RawHTTPResponse> rawHTTPGet(
    std::string_view host, int port, std::string_view target, const std::vector<std::string>& headerLines)
{
    // An IPv6 address needs brackets in the Host line to set its colons apart from the port's:
    // "::1" at 8080 becomes "[::1]:8080". The connection itself takes the address without them.
    auto hostText = host.find(':') == std::string_view::npos ? std::string(host) : "[" + std::string(host) + "]";
    // A Host line among the extra lines replaces the one the address gives.
    bool hasHost = std::ranges::any_of(headerLines, [](const auto& line) { return line.starts_with("Host:"); });
    // rawHTTPExchange() reads until the server closes, so the request has to ask for that.
    std::string request = "GET " + std::string(target) + " HTTP/1.1\r\nConnection: close\r\n";
    if (!hasHost)
        request += "Host: " + hostText + ":" + std::to_string(port) + "\r\n";
    for (const auto& line : headerLines)
        request += line + "\r\n";
    request += "\r\n";
    return rawHTTPExchange(host, port, { request });
}

int connectToLoopback(int port, std::optional<std::string_view> source)
{
    return connectTo("127.0.0.1", port, source).release();
}

namespace {

    // One client's kept-alive connection, reopened when the server closed it before an answer.
    class KeptAliveConnection {
    public:
        explicit KeptAliveConnection(int port)
            : m_port(port)
        {
        }

        // The answer to a GET of the target; nothing when none came before the deadline, or the
        // connection broke in the middle of one.
        std::optional<RawHTTPResponse> get(std::string_view target, std::chrono::steady_clock::time_point deadline)
        {
            auto request = "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
            while (std::chrono::steady_clock::now() < deadline) {
                if (!m_connection.isOpen())
                    m_connection = connectTo("127.0.0.1", m_port, std::nullopt);
                if (!m_connection.isOpen())
                    return std::nullopt;
                std::string received;
                bool sent = ::send(m_connection.descriptor(), request.data(), request.size(), MSG_NOSIGNAL)
                    == static_cast<ssize_t>(request.size());
                if (sent && readAnswer(received, deadline))
                    return parse(received);
                // A failed connection is not used again, as late bytes of its answer would be
                // taken for the next one. With nothing received the loop sends the request anew on
                // a fresh connection; with part of an answer in, it gives up.
                m_connection.reset();
                if (!received.empty())
                    return std::nullopt;
            }
            return std::nullopt;
        }

        // Writes the GETs of the target in one go, then reads their answers; the count of those with
        // status 200 before the deadline, the connection closing or an answer breaking off.
        int pipeline(int requests, std::string_view target, std::chrono::steady_clock::time_point deadline)
        {
            // Connects once and does not retry, so the count shows how many answers this one
            // connection gave.
            m_connection = connectTo("127.0.0.1", m_port, std::nullopt);
            std::string bytes;
            for (int request = 0; request < requests; ++request)
                bytes += "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
            if (!m_connection.isOpen()
                || ::send(m_connection.descriptor(), bytes.data(), bytes.size(), MSG_NOSIGNAL)
                    != static_cast<ssize_t>(bytes.size()))
                return 0;
            int answered = 0;
            std::string received;
            for (int request = 0; request < requests && readAnswer(received, deadline); ++request) {
                // A read may bring the end of one answer with the start of the next, so the buffer
                // outlives each turn. With a 43-byte answer and 17 bytes of the next one in, 43 go
                // to parse() and 17 stay for the next readAnswer(), which checks them before it
                // polls.
                auto length = answerLength(received);
                auto response = parse(received.substr(0, length));
                received.erase(0, length);
                if (!response || response->status != 200)
                    break;
                ++answered;
            }
            return answered;
        }

    private:
        // The length of the whole answer (framed by its Content-Length) at the start of the bytes;
        // nothing while its head is not in.
        static std::optional<std::size_t> wholeAnswerLength(const std::string& received)
        {
            auto headEnd = received.find("\r\n\r\n");
            if (headEnd == std::string::npos)
                return std::nullopt;
            // The blank line goes along, since parse() accepts no head without it.
            auto response = parse(received.substr(0, headEnd + 4));
            auto length = response ? response->header("Content-Length") : std::nullopt;
            std::size_t bodyLength = 0;
            if (length)
                std::from_chars(length->data(), length->data() + length->size(), bodyLength);
            // For "HTTP/1.1 200 OK", "Content-Length: 5" and the blank line, headEnd is 34, so the
            // whole is 34 + 4 + 5 = 43 bytes. Without a Content-Length the body counts as empty.
            return headEnd + 4 + bodyLength;
        }
        // Valid only after readAnswer() returned true for the same bytes: the optional is
        // dereferenced unchecked.
        static std::size_t answerLength(const std::string& received) { return *wholeAnswerLength(received); }

        // True once one whole answer (framed by its Content-Length) is in.
        bool readAnswer(std::string& received, std::chrono::steady_clock::time_point deadline)
        {
            while (true) {
                if (auto length = wholeAnswerLength(received); length && received.size() >= *length)
                    return true;
                // Rounded up, so that 0.3 ms left still polls for 1 ms; plain truncation would
                // make it 0 and give up before the deadline.
                auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
                pollfd ready { m_connection.descriptor(), POLLIN, 0 };
                if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
                    return false;
                char buffer[4096];
                auto count = ::recv(m_connection.descriptor(), buffer, sizeof buffer, 0);
                if (count <= 0)
                    return false;
                received.append(buffer, static_cast<std::size_t>(count));
            }
        }

        int m_port;
        platform::FileHandle m_connection;
    };

    // Runs the clients at once, each on its own connection, which it holds open until every client
    // is done, as a browser holds its connections; the sum of the answers they count.
    int answersOfClientsAtOnce(int port, int clients, const std::function<int(KeptAliveConnection&)>& client)
    {
        std::atomic<int> answered { 0 };
        std::latch allDone(clients);
        std::vector<std::jthread> threads;
        for (int index = 0; index < clients; ++index) {
            threads.emplace_back([&] {
                KeptAliveConnection connection(port);
                answered += client(connection);
                // Arrives whatever the client counted, and while its connection is still in scope.
                // A client that skipped this would leave the others waiting for ever.
                allDone.arrive_and_wait();
            });
        }
        // Destroying the jthreads joins them, so the sum is complete when it is read and no thread
        // outlives the locals it captured by reference.
        threads.clear();
        return answered;
    }

} // namespace

int keptAliveAnswers(
    int port, int clients, int requests, std::string_view target, std::chrono::steady_clock::time_point deadline)
{
    return answersOfClientsAtOnce(port, clients, [&](KeptAliveConnection& connection) {
        int answered = 0;
        // The first answer that is missing or not 200 ends this client, so the count is an
        // unbroken run from its first request.
        for (; answered < requests; ++answered) {
            auto response = connection.get(target, deadline);
            if (!response || response->status != 200)
                break;
        }
        return answered;
    });
}

int pipelinedAnswers(
    int port, int clients, int requests, std::string_view target, std::chrono::steady_clock::time_point deadline)
{
    return answersOfClientsAtOnce(
        port, clients, [&](KeptAliveConnection& connection) { return connection.pipeline(requests, target, deadline); });
}

int answeredConnections(int port, int count, std::string_view request)
{
    // A connection that could not be made keeps its place as a closed handle; it is passed over
    // when the answers are counted.
    std::vector<platform::FileHandle> connections;
    for (int index = 0; index < count; ++index)
        connections.emplace_back(connectToLoopback(port));
    for (auto& connection : connections)
        ::send(connection.descriptor(), request.data(), request.size(), MSG_NOSIGNAL);
    int answered = 0;
    for (auto& connection : connections) {
        // Any bytes count as an answer, whatever their status, so one short read is enough.
        char buffer[256];
        if (connection.isOpen() && ::recv(connection.descriptor(), buffer, sizeof buffer, 0) > 0)
            ++answered;
        // Closed once answered, as a client done with it would: one waiting its turn gets it.
        connection.reset();
    }
    return answered;
}

std::string commandOutput(const std::string& command)
{
    std::string output;
    // Only standard output is piped, and the exit status is dropped. A pipe that cannot be opened
    // gives the same empty text as a silent command.
    auto* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    while (auto count = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, count);
    ::pclose(pipe);
    return output;
}

} // namespace vu::test
