#include "TestServers.h"

#include "platform/runloop/RunLoop.h"
#include "support/LoopbackPort.h"
#include "support/TestThreadOrder.h"
#include "support/TimeScale.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <fmt/format.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

namespace vu::test {

namespace {

// Whether the descriptor is a connection that the server listening on 127.0.0.1 at this port
// accepted (not its listening socket, nor a client's connection to it).
bool isAcceptedConnection(int descriptor, int port)
{
    sockaddr_in local {};
    socklen_t length = sizeof local;
    int listening = 0;
    socklen_t optionLength = sizeof listening;
    return ::syscall(SYS_getsockname, descriptor, &local, &length) == 0 && local.sin_family == AF_INET
        && ntohs(local.sin_port) == port && local.sin_addr.s_addr == htonl(INADDR_LOOPBACK)
        && ::syscall(SYS_getsockopt, descriptor, SOL_SOCKET, SO_ACCEPTCONN, &listening, &optionLength) == 0 && !listening;
}

// Ends every connection the server at this port accepted. The server's workers close their
// descriptors meanwhile and the process hands the numbers out again, so the work is done by a
// thread on a copy of the descriptor table of its own, taken in one step (unshare): a number there
// stays the socket it was, and shutting a socket down ends it for every copy of its descriptor. The
// copy goes with the thread. It makes system calls alone, which the thread sanitizer does not take for
// the process's own descriptors of the same numbers. No process is forked for it: a child of a
// process with threads would end among threads it does not have (the thread sanitizer reports them
// as leaked).
void shutDownAcceptedConnections(int port)
{
    std::thread([port] {
        if (::unshare(CLONE_FILES) != 0)
            return;
        int directory = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, "/proc/thread-self/fd", O_RDONLY | O_DIRECTORY));
        alignas(dirent64) char entries[4096];
        long length = 0;
        while (directory >= 0 && (length = ::syscall(SYS_getdents64, directory, entries, sizeof entries)) > 0) {
            for (long offset = 0; offset < length;) {
                auto* entry = reinterpret_cast<const dirent64*>(entries + offset);
                offset += entry->d_reclen;
                int descriptor = -1;
                std::string_view name(entry->d_name);
                if (std::from_chars(name.data(), name.data() + name.size(), descriptor).ec == std::errc {}
                    && descriptor != directory && isAcceptedConnection(descriptor, port))
                    ::syscall(SYS_shutdown, descriptor, SHUT_RDWR);
            }
        }
    }).join();
}

} // namespace

TestHTTPServer::TestHTTPServer()
    : m_server(std::make_unique<httplib::Server>())
{
}

TestHTTPServer::TestHTTPServer(
    const std::filesystem::path& certificate, const std::filesystem::path& key, const std::optional<std::filesystem::path>& clientCA)
    : m_server(std::make_unique<httplib::SSLServer>(certificate.c_str(), key.c_str(), clientCA ? clientCA->c_str() : nullptr))
    , m_isSecure(true)
{
}

void TestHTTPServer::noteEachRequest(std::function<void(const httplib::Request&)> note) { m_noteRequest = std::move(note); }

void TestHTTPServer::start()
{
    // One request per connection: a kept-alive connection would hold the server's stop()
    // for its whole keep-alive time.
    m_server->set_keep_alive_max_count(1);
    // The server gives up on a client that sends nothing for five seconds (its TLS handshake, its
    // request); a sanitized client on a busy machine can take that long, and the fetch then fails
    // for the test's server, not for the code under test. Those waits stretch by the run's time scale.
    auto wait = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::duration<double>(5 * timeScale()));
    m_server->set_read_timeout(wait);
    m_server->set_write_timeout(wait);
    m_server->set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(wait).count());
    // A request comes once the test waits for it, through a socket or the engine's own processes,
    // where the thread sanitizer sees no order: the handler takes over what the test's thread did
    // before it waited (a route added, the answer it set), as the real order has it.
    m_server->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        takeOverWhatTheTestDidBeforeItWaited();
        if (m_noteRequest)
            m_noteRequest(request);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // The port is bound already, so connections queue until the listening thread accepts them.
    // Wait until it runs all the same: a stop() that comes before would be lost, and the join
    // in the destructor would never return.
    while (m_port > 0 && !m_server->is_running())
        std::this_thread::yield();
}

TestHTTPServer::~TestHTTPServer() { stop(); }

void TestHTTPServer::stop()
{
    if (!m_thread.joinable())
        return;
    m_server->stop();
    // stop() closes only the listening socket. A connection that the client opened ahead of a
    // request it never sent (web engines connect early) keeps its worker waiting for that
    // request for the whole keep-alive time, five seconds, and the join below waits with it.
    // The test is over: end those connections so the workers finish now.
    shutDownAcceptedConnections(m_port);
    m_thread.join();
}

std::string TestHTTPServer::url(const std::string& path) const
{
    return std::string(m_isSecure ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port) + path;
}

bool RawServer::Connection::send(std::string_view bytes) const
{
    while (!bytes.empty()) {
        ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

RawServer::RawServer(Script script)
    : m_script(std::move(script))
{
    auto listener = listenOnLoopback();
    m_listener = listener.socket;
    m_port = listener.port;
    m_thread = std::thread([this] {
        while (!m_stopping) {
            int socket = ::accept(m_listener, nullptr, nullptr);
            if (socket < 0)
                break;
            if (m_stopping) {
                ::close(socket);
                break;
            }
            int index = m_connections++;
            m_workers.emplace_back([this, socket, index] {
                Connection connection { socket, {} };
                char buffer[4096];
                while (connection.request.find("\r\n\r\n") == std::string::npos) {
                    ssize_t received = ::recv(socket, buffer, sizeof buffer, 0);
                    if (received <= 0)
                        break;
                    connection.request.append(buffer, static_cast<std::size_t>(received));
                }
                m_script(connection, index);
                ::shutdown(socket, SHUT_RDWR);
                ::close(socket);
            });
        }
    });
}

RawServer::~RawServer()
{
    m_stopping = true;
    {
        std::lock_guard lock(m_lock);
        m_releases = 1 << 20;
    }
    m_condition.notify_all();
    ::shutdown(m_listener, SHUT_RDWR);
    ::close(m_listener);
    if (m_thread.joinable())
        m_thread.join();
    for (auto& worker : m_workers)
        worker.join();
}

std::string RawServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void RawServer::waitForRelease()
{
    std::unique_lock lock(m_lock);
    m_condition.wait(lock, [&] { return m_releases > 0; });
    --m_releases;
}

void RawServer::release()
{
    {
        std::lock_guard lock(m_lock);
        ++m_releases;
    }
    m_condition.notify_all();
}


namespace {

std::optional<std::string> headerValue(const std::string& head, std::string_view name)
{
    std::size_t position = head.find("\r\n");
    while (position != std::string::npos && position + 2 < head.size()) {
        auto end = head.find("\r\n", position + 2);
        auto line = std::string_view(head).substr(position + 2, end == std::string::npos ? std::string::npos : end - position - 2);
        auto colon = line.find(':');
        if (colon != std::string_view::npos && line.size() >= name.size() && colon == name.size()
            && std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
            auto value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ')
                value.remove_prefix(1);
            return std::string(value);
        }
        position = end;
    }
    return std::nullopt;
}

std::string percentDecoded(std::string_view text)
{
    std::string result;
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] == '%' && index + 2 < text.size()) {
            result += static_cast<char>(std::stoi(std::string(text.substr(index + 1, 2)), nullptr, 16));
            index += 2;
        } else {
            result += text[index];
        }
    }
    return result;
}

std::optional<std::string> queryValue(std::string_view query, std::string_view name)
{
    while (!query.empty()) {
        auto end = query.find('&');
        auto pair = query.substr(0, end);
        if (pair.starts_with(name) && pair.size() > name.size() && pair[name.size()] == '=')
            return percentDecoded(pair.substr(name.size() + 1));
        if (end == std::string_view::npos)
            break;
        query.remove_prefix(end + 1);
    }
    return std::nullopt;
}

std::optional<std::string> dispositionSample(std::string_view sample)
{
    if (sample == "quoted")
        return R"(attachment; filename="report one.pdf")";
    if (sample == "utf8")
        return "attachment; filename*=UTF-8''%E2%82%AC%20rates.pdf";
    if (sample == "dotdot")
        return R"(attachment; filename="../../x")";
    if (sample == "passwd")
        return R"(attachment; filename="/etc/passwd")";
    if (sample == "backslash")
        return R"(attachment; filename="a\\b")";
    if (sample == "empty")
        return R"(attachment; filename="")";
    return std::nullopt;
}

// The body's bytes a block of 256 at a time: within an aligned block only the offset's low byte
// changes, so each block is one of 256 rows. Made a byte at a time, the body came slower than the
// clients being measured could take it.
using BodyRows = std::array<std::array<char, 256>, 256>;

const BodyRows& bodyRows()
{
    static const BodyRows rows = [] {
        BodyRows made {};
        for (std::uint64_t key = 0; key < 256; ++key) {
            for (std::uint64_t low = 0; low < 256; ++low)
                made[key][low] = static_cast<char>(DownloadTestServer::bodyByte(low ^ key));
        }
        return made;
    }();
    return rows;
}

bool sendBody(const RawServer::Connection& connection, std::uint64_t from, std::uint64_t to)
{
    constexpr std::uint64_t kChunk = 256 * 1024;
    const auto& rows = bodyRows();
    std::string chunk;
    for (std::uint64_t offset = from; offset < to;) {
        auto length = std::min(kChunk, to - offset);
        chunk.resize(length);
        for (std::uint64_t index = 0; index < length;) {
            auto at = offset + index;
            if ((at & 0xFF) == 0 && length - index >= 256) {
                auto key = static_cast<std::uint8_t>((at >> 8) ^ (at >> 19));
                std::memcpy(&chunk[index], rows[key].data(), 256);
                index += 256;
            } else {
                chunk[index++] = static_cast<char>(DownloadTestServer::bodyByte(at));
            }
        }
        if (!connection.send(chunk))
            return false;
        offset += length;
    }
    return true;
}

std::string statusLine(int code)
{
    switch (code) {
    case 200:
        return "HTTP/1.1 200 OK\r\n";
    case 206:
        return "HTTP/1.1 206 Partial Content\r\n";
    case 302:
        return "HTTP/1.1 302 Found\r\n";
    case 403:
        return "HTTP/1.1 403 Forbidden\r\n";
    case 404:
        return "HTTP/1.1 404 Not Found\r\n";
    default:
        return "HTTP/1.1 " + std::to_string(code) + " Status\r\n";
    }
}

} // namespace

DownloadTestServer::DownloadTestServer()
    : m_server([this](RawServer::Connection& connection, int) { answer(connection); })
{
}

std::string DownloadTestServer::otherHostURL(const std::string& path) const
{
    return "http://localhost:" + std::to_string(port()) + path;
}

std::vector<DownloadTestServer::Request> DownloadTestServer::requests() const
{
    std::lock_guard lock(m_requestsLock);
    return m_requests;
}

std::uint8_t DownloadTestServer::bodyByte(std::uint64_t offset)
{
    return static_cast<std::uint8_t>((offset ^ (offset >> 8) ^ (offset >> 19)) * 31 + 7);
}

std::string DownloadTestServer::entityTag(std::uint64_t size)
{
    return "\"body-" + std::to_string(size) + "\"";
}

std::string DownloadTestServer::bodySHA256(std::uint64_t size)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
    std::vector<std::uint8_t> chunk;
    for (std::uint64_t offset = 0; offset < size;) {
        auto length = std::min<std::uint64_t>(1 << 20, size - offset);
        chunk.resize(length);
        for (std::uint64_t index = 0; index < length; ++index)
            chunk[index] = bodyByte(offset + index);
        EVP_DigestUpdate(context.get(), chunk.data(), chunk.size());
        offset += length;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    EVP_DigestFinal_ex(context.get(), digest, &digestLength);
    std::string text;
    for (unsigned int index = 0; index < digestLength; ++index)
        text += fmt::format("{:02X}", digest[index]);
    return text;
}

void DownloadTestServer::answer(RawServer::Connection& connection)
{
    const auto& head = connection.request;
    auto lineEnd = head.find("\r\n");
    auto requestLine = head.substr(0, lineEnd);
    auto firstSpace = requestLine.find(' ');
    auto secondSpace = requestLine.find(' ', firstSpace + 1);
    if (firstSpace == std::string::npos || secondSpace == std::string::npos)
        return;
    auto target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    Request request { target, headerValue(head, "Range"), headerValue(head, "If-Range"), headerValue(head, "Cookie"),
        headerValue(head, "User-Agent") };
    {
        std::lock_guard lock(m_requestsLock);
        m_requests.push_back(request);
    }
    auto question = target.find('?');
    std::string path = target.substr(0, question);
    std::string_view query = question == std::string::npos ? std::string_view {} : std::string_view(target).substr(question + 1);

    auto page = [&](int code, const std::string& extra = {}) {
        std::string body = "<html><body>" + std::to_string(code) + "</body></html>";
        connection.send(statusLine(code) + "Content-Type: text/html\r\nContent-Length: " + std::to_string(body.size())
            + "\r\nConnection: close\r\n" + extra + "\r\n" + body);
    };
    if (path.starts_with("/status/")) {
        page(std::stoi(path.substr(8)));
        return;
    }
    if (path.starts_with("/redirect/")) {
        int remaining = std::stoi(path.substr(10));
        auto to = queryValue(query, "to").value_or("/status/404");
        std::string location = remaining > 1 ? "/redirect/" + std::to_string(remaining - 1) + "?" + std::string(query) : to;
        page(302, "Location: " + location + "\r\n");
        return;
    }
    if (!path.starts_with("/bytes/")) {
        page(404);
        return;
    }
    auto rest = path.substr(7);
    std::uint64_t size = std::stoull(rest.substr(0, rest.find('/')));
    if (auto wanted = queryValue(query, "cookie")) {
        if (!request.cookie || request.cookie->find(*wanted) == std::string::npos) {
            page(403);
            return;
        }
    }
    bool takesRanges = !queryValue(query, "noranges");
    std::uint64_t from = 0;
    if (takesRanges && request.range && request.range->starts_with("bytes=") && (!request.ifRange || *request.ifRange == entityTag(size))) {
        from = std::min<std::uint64_t>(std::stoull(request.range->substr(6)), size);
    }
    bool partial = from > 0;
    std::string headers = statusLine(partial ? 206 : 200) + "Content-Type: " + queryValue(query, "type").value_or("application/octet-stream")
        + "\r\nContent-Length: " + std::to_string(size - from) + "\r\n"
        + (takesRanges ? "ETag: " + entityTag(size) + "\r\nAccept-Ranges: bytes\r\n" : std::string()) + "Connection: close\r\n";
    if (partial)
        headers += "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(size - 1) + "/" + std::to_string(size) + "\r\n";
    if (auto sample = queryValue(query, "disposition")) {
        if (auto disposition = dispositionSample(*sample))
            headers += "Content-Disposition: " + *disposition + "\r\n";
    }
    if (!connection.send(headers + "\r\n"))
        return;
    if (!partial) {
        if (auto hold = queryValue(query, "hold")) {
            auto at = std::min<std::uint64_t>(std::stoull(*hold), size);
            if (!sendBody(connection, 0, at))
                return;
            m_server.waitForRelease();
            from = at;
        }
        if (auto drop = queryValue(query, "drop")) {
            sendBody(connection, from, std::max(from, std::min<std::uint64_t>(std::stoull(*drop), size)));
            return;
        }
    }
    sendBody(connection, from, size);
}

} // namespace vu::test
