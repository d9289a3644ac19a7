#include "TestServers.h"

#include "platform/runloop/RunLoop.h"
#include "support/LoopbackPort.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

namespace vu::test {

namespace {

// Ends every connection the server at this port accepted: a duplicate of each descriptor of the
// process is checked and shut down, so a descriptor that its worker closes meanwhile (and the
// process hands out again) is never mistaken for one of them.
void shutDownAcceptedConnections(int port)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        auto name = entry.path().filename().string();
        int descriptor = -1;
        if (std::from_chars(name.data(), name.data() + name.size(), descriptor).ec != std::errc {})
            continue;
        int copy = ::dup(descriptor);
        if (copy < 0)
            continue;
        sockaddr_in local {};
        socklen_t length = sizeof local;
        int listening = 0;
        socklen_t optionLength = sizeof listening;
        if (::getsockname(copy, reinterpret_cast<sockaddr*>(&local), &length) == 0 && local.sin_family == AF_INET
            && ntohs(local.sin_port) == port && local.sin_addr.s_addr == htonl(INADDR_LOOPBACK)
            && ::getsockopt(copy, SOL_SOCKET, SO_ACCEPTCONN, &listening, &optionLength) == 0 && !listening) {
            ::shutdown(copy, SHUT_RDWR);
        }
        ::close(copy);
    }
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

void TestHTTPServer::start()
{
    // One request per connection: a kept-alive connection would hold the server's stop()
    // for its whole keep-alive time.
    m_server->set_keep_alive_max_count(1);
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // The port is bound already, so connections queue until the listening thread accepts them.
    // Wait until it runs all the same: a stop() that comes before would be lost, and the join
    // in the destructor would never return.
    while (m_port > 0 && !m_server->is_running())
        std::this_thread::yield();
}

TestHTTPServer::~TestHTTPServer()
{
    m_server->stop();
    // stop() closes only the listening socket. A connection that the client opened ahead of a
    // request it never sent (web engines connect early) keeps its worker waiting for that
    // request for the whole keep-alive time, five seconds, and the join below waits with it.
    // The test is over: end those connections so the workers finish now.
    shutDownAcceptedConnections(m_port);
    if (m_thread.joinable())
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


} // namespace vu::test
