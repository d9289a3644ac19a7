/*
 * Accepts loopback connections on a thread of its own, reads one request from each, records it and
 * sends back the bytes the responder returns. The constructor opens the listener and starts the
 * thread; serve() then takes connections one after another until the destructor shuts the listener
 * down and accept() fails. The recorded requests are shared with the test's thread under m_lock,
 * while the held connections belong to the serving thread until it is joined. The responder runs
 * on that thread but outside the lock, so it may call requests().
 */
#include "CannedHTTPServer.h"

#include "platform/runloop/RunLoop.h"
#include "support/LoopbackPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fmt/format.h>
#include <strings.h>

namespace vu::test {

namespace {

    std::string trimmed(std::string_view text)
    {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
            text.remove_suffix(1);
        return std::string(text);
    }

    // Gives nothing when the peer closes or fails before the blank line that ends the head. A body
    // that is cut short is still returned, with the bytes that arrived.
    std::optional<ReceivedRequest> readRequest(int socket)
    {
        std::string bytes;
        char buffer[4096];
        std::size_t headEnd;
        // The whole buffer is searched after each read because the four-byte terminator can
        // straddle two of them.
        while ((headEnd = bytes.find("\r\n\r\n")) == std::string::npos) {
            auto received = ::recv(socket, buffer, sizeof buffer, 0);
            if (received <= 0)
                return std::nullopt;
            bytes.append(buffer, static_cast<std::size_t>(received));
        }
        ReceivedRequest request;
        std::string_view head(bytes.data(), headEnd);
        auto lineEnd = head.find("\r\n");
        std::string_view requestLine = head.substr(0, lineEnd);
        auto firstSpace = requestLine.find(' ');
        request.method = std::string(requestLine.substr(0, firstSpace));
        auto rest = requestLine.substr(firstSpace + 1);
        request.target = std::string(rest.substr(0, rest.find(' ')));
        head.remove_prefix(std::min(lineEnd == std::string_view::npos ? head.size() : lineEnd + 2, head.size()));
        while (!head.empty()) {
            // The last header line has no line break left in the view, so find() gives npos and
            // the size stands in for it. A final "Host: a" gives 7, and the clamp below removes 7
            // characters instead of 9.
            auto end = std::min(head.find("\r\n"), head.size());
            auto line = head.substr(0, end);
            head.remove_prefix(std::min(end + 2, head.size()));
            auto colon = line.find(':');
            if (colon != std::string_view::npos)
                request.headers.emplace_back(std::string(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
        }
        // The reads for the head may have brought part of the body already. With a
        // "Content-Length" of 10 and 4 bytes here, the loop waits for the other 6; without that
        // header it receives nothing more.
        request.body = bytes.substr(headEnd + 4);
        auto length = static_cast<std::size_t>(std::stoul(request.header("Content-Length").value_or("0")));
        while (request.body.size() < length) {
            auto received = ::recv(socket, buffer, sizeof buffer, 0);
            if (received <= 0)
                break;
            request.body.append(buffer, static_cast<std::size_t>(received));
        }
        return request;
    }

    void sendAll(int socket, std::string_view bytes)
    {
        while (!bytes.empty()) {
            // send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a client
            // that has gone away into an error result instead of a SIGPIPE that would end the test
            // process.
            auto sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0)
                return;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
    }

} // namespace

std::vector<std::string> ReceivedRequest::headerValues(std::string_view name) const
{
    std::vector<std::string> values;
    for (const auto& [fieldName, value] : headers) {
        // Comparing the sizes first keeps "Content" from matching "Content-Length", and the
        // bounded compare needs no terminating null in the view.
        if (fieldName.size() == name.size() && ::strncasecmp(fieldName.data(), name.data(), name.size()) == 0)
            values.push_back(value);
    }
    return values;
}

std::optional<std::string> ReceivedRequest::header(std::string_view name) const
{
    auto values = headerValues(name);
    if (values.empty())
        return std::nullopt;
    return values.front();
}

CannedHTTPServer::CannedHTTPServer(Responder responder)
    : m_responder(std::move(responder))
{
    auto listener = listenOnLoopback();
    m_listener = listener.socket;
    m_port = listener.port;
    // Started last because serve() uses m_listener as soon as it runs.
    m_thread = std::thread([this] { serve(); });
}

CannedHTTPServer::~CannedHTTPServer()
{
    ::shutdown(m_listener, SHUT_RDWR);
    ::close(m_listener);
    // The shutdown wakes an accept() that is still blocked, so serve() can return. Only after the
    // join may this thread touch m_heldConnections.
    m_thread.join();
    for (int connection : m_heldConnections)
        ::close(connection);
}

void CannedHTTPServer::serve()
{
    while (true) {
        int connection = ::accept(m_listener, nullptr, nullptr);
        if (connection < 0)
            return;
        auto request = readRequest(connection);
        if (!request) {
            ::close(connection);
            continue;
        }
        {
            // Recorded before the answer is sent, so a test that has its answer also finds the
            // request in requests().
            std::lock_guard lock(m_lock);
            m_requests.push_back(*request);
        }
        auto answer = m_responder(*request);
        if (!answer) {
            m_heldConnections.push_back(connection);
            continue;
        }
        sendAll(connection, *answer);
        ::shutdown(connection, SHUT_WR);
        ::close(connection);
    }
}

std::string CannedHTTPServer::url(std::string_view path) const
{
    return fmt::format("http://127.0.0.1:{}{}", m_port, path);
}

std::vector<ReceivedRequest> CannedHTTPServer::requests() const
{
    std::lock_guard lock(m_lock);
    return m_requests;
}

std::string CannedHTTPServer::response(
    int status, std::string_view body, const std::vector<std::pair<std::string, std::string>>& headers)
{
    std::string answer = fmt::format("HTTP/1.1 {} Canned\r\n", status);
    for (const auto& [name, value] : headers)
        answer += fmt::format("{}: {}\r\n", name, value);
    // These two lines are added to whatever the caller passes, so `headers` should not repeat
    // them. "Connection: close" matches serve(), which reads a single request per connection.
    answer += fmt::format("Content-Length: {}\r\nConnection: close\r\n\r\n", body.size());
    answer += body;
    return answer;
}


} // namespace vu::test
