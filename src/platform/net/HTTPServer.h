#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/net/HTTPHeaderFields.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace platform {

// Where a streamed request body goes, chunk by chunk, on a server thread. The request's
// handler gets the sink back once the body ended; a sink dropped before that belongs to a
// request whose client went away mid-body, so its destructor throws away what it kept.
class HTTPBodySink {
public:
    virtual ~HTTPBodySink() = default;
    // False stops reading: the request is answered with `refusal()` at once.
    virtual bool consume(std::span<const std::uint8_t>) = 0;
    virtual int refusal() const { return 507; }
};

// How the server takes in a request's body, decided once its headers are in.
struct HTTPBodyReading {
    struct Discard { };
    // In memory, refused with 413 when longer than the limit.
    struct Whole {
        std::size_t limit;
    };
    struct Chunks {
        std::unique_ptr<HTTPBodySink> sink;
    };
    std::variant<Discard, Whole, Chunks> mode;
};

struct HTTPServerRequest {
    std::string method;
    // As it came, percent escapes and query included.
    std::string path;
    HTTPHeaderFields headers;
    // The client's numeric address.
    std::string clientAddress;
    // The body read whole, or the sink that received it in chunks.
    std::optional<Data> body;
    std::unique_ptr<HTTPBodySink> sink;
};

// A file answered from an open descriptor with sendfile; the server owns the descriptor and
// answers a single byte range of it (206, or 416 past its end); several ranges get it whole.
struct HTTPFileBody {
    int descriptor { -1 };
    std::uint64_t size { 0 };
};

struct HTTPServerResponse {
    int status { 404 };
    HTTPHeaderFields headers;
    std::variant<Data, HTTPFileBody> body;
};

// Answers one request, once, from any thread; a request whose client is gone, or whose server
// stopped, drops the answer.
class HTTPServerResponder {
public:
    struct Exchange;
    explicit HTTPServerResponder(std::shared_ptr<Exchange>);
    void respond(HTTPServerResponse) const;

private:
    std::shared_ptr<Exchange> m_exchange;
};

class HTTPServerHandler {
public:
    virtual ~HTTPServerHandler() = default;
    // On a server thread, headers in, body not yet read.
    virtual HTTPBodyReading bodyReading(const HTTPServerRequest&) = 0;
    // On a server thread, body read. The answer may come later and from any thread: the
    // request waits without holding a thread meanwhile.
    virtual void handleRequest(HTTPServerRequest, HTTPServerResponder) = 0;
};

// The bounds that keep one client, or many, from taking the whole server. A connection past the
// bounds on places is not dropped: it waits its turn, and is served once one of its address
// closes (or any, for the bound on all), or once a kept-alive connection gave its place up: its
// answer says "Connection: close", or, already answered and waiting for its next request, it is
// closed; its client opens a new one, as browsers do. A request the client sent before is answered.
struct HTTPServerLimits {
    unsigned connections { 64 };
    unsigned connectionsPerAddress { 16 };
    // A connection whose request's head is in is closed after this long without traffic; a request
    // waiting for its answer is not.
    std::chrono::seconds idleTimeout { 240 };
    // A request's head must be whole this long after its connection was accepted (however long it
    // then waited its turn) or after the previous request on it ended; a connection whose head is
    // late is closed however steadily it trickles, so that slow clients cannot hold every
    // connection while a real request waits its turn.
    std::chrono::seconds headerTimeout { 10 };
    std::size_t connectionMemory { 128 * 1024 };
};

// What the server did with the connections past its bounds, so far.
struct HTTPServerGateCounts {
    // Kept-alive connections that gave their place to one waiting its turn: answered with
    // "Connection: close", or shut down while they waited for their next request.
    std::size_t placesGivenUp { 0 };
    // Connections closed because their request's head was not whole by its deadline.
    std::size_t lateHeads { 0 };
    // Connections accepted and waiting for their place now.
    std::size_t waiting { 0 };
};

// An embedded HTTP/1.1 server (libmicrohttpd): a small pool of threads serves every connection.
// Bound to an IPv6 address it takes IPv4 clients as well.
class HTTPServer {
public:
    struct Configuration {
        // Numeric; "::" is every address of the machine, IPv4 among them.
        std::string address { "::" };
        std::uint16_t port { 0 };
        HTTPServerLimits limits;
    };

    // Listening when it returns; the handler lives as long as the server.
    static Expected<std::unique_ptr<HTTPServer>> create(Configuration, std::shared_ptr<HTTPServerHandler>);
    // Stops listening, answers the requests still waiting with 503 and closes every connection.
    ~HTTPServer();
    HTTPServer(const HTTPServer&) = delete;
    HTTPServer& operator=(const HTTPServer&) = delete;

    std::uint16_t port() const;
    HTTPServerGateCounts gateCounts() const;

    struct State;
    // Only create() has a State to give.
    explicit HTTPServer(std::unique_ptr<State>);

private:
    std::unique_ptr<State> m_state;
};

} // namespace platform
