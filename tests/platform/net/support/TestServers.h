#pragma once

#include "support/RunUntil.h"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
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
    // Called with each request as it arrives, before its handler runs (a handler would see it only
    // after its answer had reached the client). Set before start().
    void noteEachRequest(std::function<void(const httplib::Request&)>);
    // Starts listening; call after adding the handlers.
    void start();
    // Ends the server and waits for its handlers to return (the destructor does it too): a fixture
    // whose handlers read its members stops it before it lets go of its server.
    void stop();
    int port() const { return m_port; }
    std::string url(const std::string& path) const;

private:
    std::unique_ptr<httplib::Server> m_server;
    std::function<void(const httplib::Request&)> m_noteRequest;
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

// The server of the download tests and benchmarks, on RawServer so that every byte is its own:
//   /bytes/<size>[/<name>]   a body of that many bytes made on the fly (the same bytes for every
//                            size: bodyByte), with an ETag, Range ("bytes=N-") and If-Range; a
//                            Range whose If-Range does not match gets the whole body
//     ?hold=N                a whole-body answer stops after N bytes until the test releases it
//     ?drop=N                a whole-body answer ends the connection after N bytes (after the
//                            hold, when both are given)
//     ?disposition=<sample>  a Content-Disposition header: quoted, utf8, dotdot, passwd,
//                            backslash, empty
//     ?cookie=<name=value>   403 unless the request carries that cookie
//     ?type=<MIME type>      the Content-Type (application/octet-stream otherwise)
//     ?noranges=1            no ETag and no ranges: a Range request gets the whole body
//   /redirect/<n>?to=<URL>   n redirects (302) before the address `to` (percent-encoded)
//   /status/<code>           an HTML page with that status
class DownloadTestServer {
public:
    struct Request {
        std::string target;
        std::optional<std::string> range;
        std::optional<std::string> ifRange;
        std::optional<std::string> cookie;
        std::optional<std::string> userAgent;
    };

    DownloadTestServer();

    int port() const { return m_server.port(); }
    std::string url(const std::string& path) const { return m_server.url(path); }
    // The same address by name ("localhost"): another host for the browser.
    std::string otherHostURL(const std::string& path) const;
    std::vector<Request> requests() const;
    // Lets one held answer go on.
    void release() { m_server.release(); }

    static std::uint8_t bodyByte(std::uint64_t offset);
    // Upper-case hexadecimal SHA-256 of the body of that size.
    static std::string bodySHA256(std::uint64_t size);
    static std::string entityTag(std::uint64_t size);

private:
    void answer(RawServer::Connection&);

    mutable std::mutex m_requestsLock;
    std::vector<Request> m_requests;
    RawServer m_server;
};

} // namespace vu::test
