#pragma once

#include "support/RunUntil.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace vu::test {

// A request as it arrived: method, target, header lines in order and the body.
struct ReceivedRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The values of every line of that name (ignoring case).
    std::vector<std::string> headerValues(std::string_view name) const;
    std::optional<std::string> header(std::string_view name) const;
};

// A bare HTTP/1.1 server on 127.0.0.1 and a free port that records each request and answers it
// with the bytes the responder gives, one connection at a time. A responder that gives nothing
// leaves that connection open, unanswered, until the server ends.
class CannedHTTPServer {
public:
    using Responder = std::function<std::optional<std::string>(const ReceivedRequest&)>;

    explicit CannedHTTPServer(Responder);
    ~CannedHTTPServer();
    CannedHTTPServer(const CannedHTTPServer&) = delete;
    CannedHTTPServer& operator=(const CannedHTTPServer&) = delete;

    std::string url(std::string_view path) const;
    std::vector<ReceivedRequest> requests() const;

    // A whole answer: status line, the headers, "Content-Length", "Connection: close" and the body.
    static std::string response(
        int status, std::string_view body, const std::vector<std::pair<std::string, std::string>>& headers = {});

private:
    void serve();

    Responder m_responder;
    int m_listener { -1 };
    int m_port { 0 };
    std::vector<int> m_heldConnections;
    mutable std::mutex m_lock;
    std::vector<ReceivedRequest> m_requests;
    std::thread m_thread;
};


} // namespace vu::test
