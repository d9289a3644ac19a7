#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vu::test {

// An HTTP answer as it came over the socket: the status, the header lines by name (the first
// of a name; names compared without regard to case) and the body bytes.
struct RawHTTPResponse {
    int status { 0 };
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    std::optional<std::string> header(std::string_view name) const;
};

// Sends the request bytes as they stand (in the pieces given, one write each) to the numeric
// host and port, from `source` when given, and reads until the server closes; nothing when no
// connection was made or the server closed without an answer.
std::optional<RawHTTPResponse> rawHTTPExchange(std::string_view host, int port,
    const std::vector<std::string>& requestPieces, std::optional<std::string_view> source = std::nullopt);

// A GET of the target with "Connection: close" and the extra header lines ("Name: value").
std::optional<RawHTTPResponse> rawHTTPGet(std::string_view host, int port, std::string_view target,
    const std::vector<std::string>& headerLines = {});

// Opens `count` connections to 127.0.0.1 at the port before sending anything, then sends the
// request on each and counts those that got an answer, closing each once it has read its answer;
// the rest were closed unanswered.
int answeredConnections(int port, int count, std::string_view request);

// A connection to 127.0.0.1 at the port, from `source` (another loopback address, 127.0.0.x)
// when given; -1 when none was made. The caller closes it.
int connectToLoopback(int port, std::optional<std::string_view> source = std::nullopt);

// Opens `clients` connections to 127.0.0.1 at the port at once, as a page of many pictures or a
// download tool does. Each sends `requests` GETs of the target one after the other on its kept-alive
// connection, opens a new one when the server closed it before answering (as browsers do when a
// server lets an idle connection go just as the next request leaves) and holds its connection open
// until every client is done, as a browser holds its connections. The count of answers with status
// 200 that came before the deadline.
int keptAliveAnswers(
    int port, int clients, int requests, std::string_view target, std::chrono::steady_clock::time_point deadline);

// Opens `clients` connections to 127.0.0.1 at the port at once. Each writes `requests` GETs of the
// target in one go before it reads any answer (as a client that pipelines does), never opens another
// connection, and holds its own open until every client is done. The count of answers with status
// 200 that came before the deadline.
int pipelinedAnswers(
    int port, int clients, int requests, std::string_view target, std::chrono::steady_clock::time_point deadline);

// What a shell command printed on its standard output.
std::string commandOutput(const std::string& command);

} // namespace vu::test
