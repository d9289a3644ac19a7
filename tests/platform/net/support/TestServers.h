#pragma once

#include "support/RunUntil.h"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace vu::test {

// An HTTP or HTTPS server of cpp-httplib on 127.0.0.1 and a free port, running on its own
// threads from construction to destruction. Tests add handlers through server().
class TestHTTPServer {
public:
    TestHTTPServer();
    // HTTPS with the given certificate chain and key; with a client CA file the server
    // demands a client certificate issued by it.
    TestHTTPServer(const std::filesystem::path& certificate, const std::filesystem::path& key,
        const std::optional<std::filesystem::path>& clientCA = std::nullopt);
    ~TestHTTPServer();

    httplib::Server& server() { return *m_server; }
    // Starts listening; call after adding the handlers.
    void start();
    int port() const { return m_port; }
    std::string url(const std::string& path) const;

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port { 0 };
    bool m_isSecure { false };
};

// A bare TCP server for answers no proper server gives: each accepted connection's request
// head is passed to the script, which writes whatever bytes it likes and may keep the
// connection open until the test ends.
class RawServer {
public:
    struct Connection {
        int socket;
        std::string request;
        bool send(std::string_view bytes) const;
    };
    // Returns when the script is done with the connection; the connection is closed then.
    using Script = std::function<void(Connection&, int connectionIndex)>;

    explicit RawServer(Script);
    ~RawServer();

    int port() const { return m_port; }
    std::string url(const std::string& path) const;
    int connectionCount() const { return m_connections.load(); }
    // Blocks the script until the test releases it; released for good when the server ends.
    void waitForRelease();
    void release();

private:
    Script m_script;
    int m_listener { -1 };
    int m_port { 0 };
    std::thread m_thread;
    std::vector<std::thread> m_workers;
    std::atomic<int> m_connections { 0 };
    std::atomic<bool> m_stopping { false };
    std::mutex m_lock;
    std::condition_variable m_condition;
    int m_releases { 0 };
};


} // namespace vu::test
