/*
 * Serves HTTP requests through libmicrohttpd, whose pool threads call back into State for
 * connections that a gate accepts. answer() drives each request: begin() builds its Exchange once
 * the head is in, take() receives body bytes, and finish() calls the handler, then queues the
 * answer or suspends the connection until a responder resumes it. completed() takes the Exchange
 * out of the map when the request ends. Responders, pool threads and the destructor meet at the
 * core's mutex, whose flags settle which of them resumes a sleeping connection, so that it is
 * resumed once.
 */
#include "platform/net/HTTPServer.h"

#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/FileHandle.h"
#include "platform/net/HTTPByteRange.h"
#include "platform/net/HTTPConnectionGate.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace platform {

namespace {

// Used twice in create(): as the pool's size and as the factor on the connection limit, which the
// library divides among its threads. The two must stay equal.
constexpr unsigned kServerThreads = 4;
constexpr int kRequestEntityTooLarge = 413;
constexpr int kServiceUnavailable = 503;

// Headers the library writes itself from the body and the connection.
bool isFramingHeader(std::string_view name)
{
    return equalsIgnoringASCIICase(name, "Content-Length") || equalsIgnoringASCIICase(name, "Transfer-Encoding")
        || equalsIgnoringASCIICase(name, "Connection");
}

} // namespace

// What the server and its waiting requests share: the daemon's life, guarded by one mutex.
struct HTTPServerCore {
    std::mutex mutex;
    std::condition_variable resumesDone;
    bool isStopping { false };
    // Counts responders that have claimed a connection under the mutex but have not finished
    // resuming it. The destructor waits for zero before it stops the daemon.
    unsigned resumesInFlight { 0 };
};

struct HTTPServerResponder::Exchange {
    // Shared rather than borrowed, because a responder may outlive the server: it must still be
    // able to lock the mutex and read isStopping.
    std::shared_ptr<HTTPServerCore> core;
    // Belongs to the library and may be used only while the request is open, which is why
    // respond() checks isClosed and isStopping before touching it.
    MHD_Connection* connection { nullptr };
    HTTPServerRequest request;
    // Copied out of the headers because finish() moves the request into the handler before queue()
    // needs the range.
    std::optional<std::string> range;
    std::variant<HTTPBodyReading::Discard, HTTPBodyReading::Whole, HTTPBodyReading::Chunks> reading;
    Data body;
    // The request's bytes as they came: its head, and its body as the library hands it over.
    std::uint64_t requestBytes { 0 };
    // Guarded by the core's mutex from here on.
    bool isHandled { false };
    // True only while the connection sleeps in the library. Whoever clears it under the mutex
    // takes on the duty of resuming the connection.
    bool isSuspended { false };
    bool isClosed { false };
    std::optional<HTTPServerResponse> response;
};

HTTPServerResponder::HTTPServerResponder(std::shared_ptr<Exchange> exchange)
    : m_exchange(std::move(exchange))
{
}

// Stores the answer and wakes the connection if it sleeps; a pool thread then re-enters answer()
// and queues it. When the handler responds before finish() has suspended the connection, storing
// is enough, since finish() looks for the answer right after the handler returns.
void HTTPServerResponder::respond(HTTPServerResponse response) const
{
    auto& exchange = *m_exchange;
    auto& core = *exchange.core;
    {
        std::lock_guard lock(core.mutex);
        if (exchange.isClosed || core.isStopping || exchange.response)
            return;
        exchange.response = std::move(response);
        if (!exchange.isSuspended)
            return;
        // Claiming the resume and counting it happen in one locked step. The destructor then
        // either finds the connection still suspended and resumes it itself, or sees the count and
        // waits.
        exchange.isSuspended = false;
        ++core.resumesInFlight;
    }
    // Runs without the mutex, so the count is what holds the daemon alive during this call.
    MHD_resume_connection(exchange.connection);
    std::lock_guard lock(core.mutex);
    if (!--core.resumesInFlight)
        core.resumesDone.notify_all();
}

// The server's working state, and the context pointer of the library's callbacks. It must stay at
// one address until the daemon has stopped.
struct HTTPServer::State {
    std::shared_ptr<HTTPServerHandler> handler;
    std::shared_ptr<HTTPServerCore> core { std::make_shared<HTTPServerCore>() };
    // Every open request by its connection's slot; the map keeps each alive until it completes.
    std::unordered_map<HTTPServerResponder::Exchange*, std::shared_ptr<HTTPServerResponder::Exchange>> exchanges;
    MHD_Daemon* daemon { nullptr };
    std::unique_ptr<HTTPConnectionGate> gate;
    std::uint16_t port { 0 };

    using Exchange = HTTPServerResponder::Exchange;

    static void connectionChanged(
        void* context, MHD_Connection* connection, void**, MHD_ConnectionNotificationCode code)
    {
        if (code == MHD_CONNECTION_NOTIFY_CLOSED)
            static_cast<State*>(context)->gate->closed(descriptorOf(connection));
    }

    static int descriptorOf(MHD_Connection* connection)
    {
        // Yields -1 when the library has no information on the connection.
        auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        return info ? info->connect_fd : -1;
    }

    static MHD_Result answer(void* context, MHD_Connection*, const char* url, const char* method, const char*,
        const char* uploadData, size_t* uploadSize, void** slot);
    static void completed(void* context, MHD_Connection*, void** slot, MHD_RequestTerminationCode);
    // The library replaces the text by what this callback leaves and takes the returned length.
    // Returning the full length untouched keeps "/a%2Fb" at its six characters, so an escaped
    // slash stays distinct from a real one.
    static size_t keepEscapes(void*, MHD_Connection*, char* text) { return std::strlen(text); }

    Exchange& begin(MHD_Connection*, const char* url, const char* method);
    void take(Exchange&, std::span<const std::uint8_t>);
    MHD_Result finish(Exchange&);
    MHD_Result queue(Exchange&, HTTPServerResponse);
    // Sends the answer, ending the connection after it when one waiting wants its place.
    MHD_Result send(Exchange&, unsigned status, MHD_Response*);
    static MHD_Result queueStatus(MHD_Connection*, int status);
};

// Builds the Exchange from the request's head, lets the handler choose how the body is read, and
// enters it in the map. The returned reference stays good until completed() erases the entry,
// unless a responder keeps the Exchange longer.
HTTPServer::State::Exchange& HTTPServer::State::begin(MHD_Connection* connection, const char* url, const char* method)
{
    auto exchange = std::make_shared<Exchange>();
    exchange->core = core;
    exchange->connection = connection;
    exchange->request.method = method ? method : "";
    exchange->request.path = url ? url : "";
    MHD_get_connection_values(
        connection, MHD_HEADER_KIND,
        [](void* fields, MHD_ValueKind, const char* name, const char* value) {
            static_cast<HTTPHeaderFields*>(fields)->add(name ? name : "", value ? value : "");
            return MHD_YES;
        },
        &exchange->request.headers);
    if (auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS))
        exchange->request.clientAddress = numericAddress(info->client_addr);
    if (auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE))
        exchange->requestBytes = info->header_size;
    // The head is in: the request may take its time from here (a large upload, a slow reader), within
    // the library's idle bound.
    gate->headArrived(descriptorOf(connection));
    exchange->range = exchange->request.headers.value("Range");
    // Asked before the mutex is taken, so the handler's code does not hold up other requests.
    exchange->reading = handler->bodyReading(exchange->request).mode;
    auto* raw = exchange.get();
    std::lock_guard lock(core->mutex);
    exchanges.emplace(raw, std::move(exchange));
    return *raw;
}

// Takes one piece of the body. In Discard mode, or with a null sink, the bytes are dropped.
void HTTPServer::State::take(Exchange& exchange, std::span<const std::uint8_t> bytes)
{
    // Once refused, the rest of the body is read and dropped, and finish() queues the refusal
    // after its end. No lock is needed here, as no responder exists until finish() makes one.
    if (exchange.response)
        return;
    if (auto* whole = std::get_if<HTTPBodyReading::Whole>(&exchange.reading)) {
        // Checked before the bytes are added, so the body never grows past the limit. With a limit
        // of 10 and 8 bytes held, 2 more are kept and 3 more are refused. This also bounds bodies
        // that came without a usable Content-Length.
        if (exchange.body.size() + bytes.size() > whole->limit) {
            exchange.response = HTTPServerResponse { .status = kRequestEntityTooLarge, .headers = {}, .body = {} };
            exchange.body = {};
            return;
        }
        exchange.body.insert(exchange.body.end(), bytes.begin(), bytes.end());
        return;
    }
    if (auto* chunks = std::get_if<HTTPBodyReading::Chunks>(&exchange.reading); chunks && chunks->sink) {
        if (!chunks->sink->consume(bytes)) {
            // The status is read while the sink still exists; the reset below destroys it.
            exchange.response = HTTPServerResponse { .status = chunks->sink->refusal(), .headers = {}, .body = {} };
            // Dropping the sink before the body's end throws away what it kept.
            chunks->sink.reset();
        }
    }
}

// Runs once the body has ended. A refusal set by take() is queued without calling the handler;
// otherwise the handler gets the request, and the connection is answered or put to sleep.
MHD_Result HTTPServer::State::finish(Exchange& exchange)
{
    if (exchange.response)
        return queue(exchange, std::move(*exchange.response));
    std::shared_ptr<Exchange> shared;
    {
        std::lock_guard lock(core->mutex);
        // The responder needs shared ownership, so the map's pointer is copied. The entry is
        // there, since only completed() removes it.
        shared = exchanges.at(&exchange);
        // Set before the handler runs, so that the call to answer() after a resume does not run
        // the handler a second time.
        exchange.isHandled = true;
    }
    // In Whole mode the body is set even when no bytes came, so the handler can tell an empty body
    // from a discarded one.
    if (std::holds_alternative<HTTPBodyReading::Whole>(exchange.reading))
        exchange.request.body = std::move(exchange.body);
    if (auto* chunks = std::get_if<HTTPBodyReading::Chunks>(&exchange.reading))
        exchange.request.sink = std::move(chunks->sink);
    handler->handleRequest(std::move(exchange.request), HTTPServerResponder(shared));
    // Held from the look at the response through the suspend. A responder on another thread has
    // either stored its answer already or will find isSuspended set; without this the wake-up
    // could be lost and the connection would sleep on.
    std::lock_guard lock(core->mutex);
    if (exchange.response) {
        // Moving the value out leaves the optional engaged, so a second respond() is still turned
        // away.
        auto response = std::move(*exchange.response);
        return queue(exchange, std::move(response));
    }
    // The destructor may already have gathered the sleeping connections. One suspended now would
    // be resumed by nobody, and the daemon cannot be stopped while it sleeps.
    if (core->isStopping)
        return queueStatus(exchange.connection, kServiceUnavailable);
    // The answer comes later: the connection sleeps, holding no thread, until it does.
    MHD_suspend_connection(exchange.connection);
    exchange.isSuspended = true;
    return MHD_YES;
}

MHD_Result HTTPServer::State::queueStatus(MHD_Connection* connection, int status)
{
    auto* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
    auto result = MHD_queue_response(connection, status, response);
    MHD_destroy_response(response);
    return result;
}

// Turns the handler's answer into a library response. A file body is cut to the requested range
// when the status is 200; other statuses and in-memory bodies ignore the Range header.
MHD_Result HTTPServer::State::queue(Exchange& exchange, HTTPServerResponse answer)
{
    MHD_Response* response = nullptr;
    auto status = answer.status;
    std::optional<std::string> contentRange;
    if (auto* file = std::get_if<HTTPFileBody>(&answer.body)) {
        auto offset = std::uint64_t { 0 };
        auto length = file->size;
        bool unsatisfiable = false;
        auto range = status == 200 && exchange.range ? singleByteRange(*exchange.range, file->size, unsatisfiable)
                                                     : std::nullopt;
        if (unsatisfiable) {
            close(file->descriptor);
            auto* refusal = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
            auto text = "bytes */" + std::to_string(file->size);
            MHD_add_response_header(refusal, "Content-Range", text.c_str());
            return send(exchange, 416, refusal);
        }
        if (range) {
            status = 206;
            offset = range->first;
            // Both ends are inclusive: first 200 and last 299 of a 1000-byte file give a length of
            // 100 and "bytes 200-299/1000".
            length = range->last - range->first + 1;
            contentRange = "bytes " + std::to_string(range->first) + "-" + std::to_string(range->last) + "/"
                + std::to_string(file->size);
        }
        // The response owns the descriptor from here and closes it.
        response = MHD_create_response_from_fd_at_offset64(length, file->descriptor, offset);
        // A failed creation does not take the descriptor, which would otherwise stay open.
        if (!response)
            close(file->descriptor);
    } else {
        auto& bytes = std::get<Data>(answer.body);
        // Copied because the answer's bytes die when this method returns, while the library sends
        // them later.
        response = MHD_create_response_from_buffer(bytes.size(), bytes.data(), MHD_RESPMEM_MUST_COPY);
    }
    if (!response)
        return queueStatus(exchange.connection, 500);
    for (const auto& [name, value] : answer.headers.fields()) {
        // A handler's own Connection header is dropped too, so whether the connection closes is
        // left to the gate in send().
        if (!isFramingHeader(name))
            MHD_add_response_header(response, name.c_str(), value.c_str());
    }
    if (contentRange) {
        MHD_add_response_header(response, "Content-Range", contentRange->c_str());
        MHD_add_response_header(response, "Accept-Ranges", "bytes");
    }
    return send(exchange, static_cast<unsigned>(status), response);
}

MHD_Result HTTPServer::State::send(Exchange& exchange, unsigned status, MHD_Response* response)
{
    // Said before the client could send its next request on a connection that then closes.
    if (gate->closesAfterAnswer(descriptorOf(exchange.connection), exchange.requestBytes))
        MHD_add_response_header(response, "Connection", "close");
    auto result = MHD_queue_response(exchange.connection, status, response);
    // Gives up only this method's reference; the queued response lives on in the library until it
    // has been sent.
    MHD_destroy_response(response);
    return result;
}

// The library calls this several times per request: first with an empty slot when the head is in,
// then for each piece of the body, then with no bytes at its end, and again after a resume. Slot,
// upload size and isHandled tell these calls apart.
MHD_Result HTTPServer::State::answer(void* context, MHD_Connection* connection, const char* url, const char* method,
    const char*, const char* uploadData, size_t* uploadSize, void** slot)
{
    auto& state = *static_cast<State*>(context);
    if (!*slot) {
        auto& exchange = state.begin(connection, url, method);
        *slot = &exchange;
        // A body announced longer than its limit is refused before a byte of it is read.
        auto* whole = std::get_if<HTTPBodyReading::Whole>(&exchange.reading);
        auto length = exchange.request.headers.value("Content-Length");
        std::uint64_t announced = 0;
        // With a limit of 1000, an announced 1001 is refused and 1000 goes on. A length that does
        // not parse or overflows 64 bits passes here, and take() counts the real bytes instead.
        if (whole && length
            && std::from_chars(length->data(), length->data() + length->size(), announced).ec == std::errc()
            && announced > whole->limit)
            return queueStatus(connection, kRequestEntityTooLarge);
        return MHD_YES;
    }
    auto& exchange = *static_cast<Exchange*>(*slot);
    if (*uploadSize) {
        exchange.requestBytes += *uploadSize;
        state.take(exchange, { reinterpret_cast<const std::uint8_t*>(uploadData), *uploadSize });
        *uploadSize = 0;
        // An upload size of zero tells the library that all the bytes were taken; what is left
        // above zero would be offered again.
        return MHD_YES;
    }
    bool isHandled = false;
    {
        std::lock_guard lock(state.core->mutex);
        isHandled = exchange.isHandled;
    }
    if (!isHandled)
        return state.finish(exchange);
    // Resumed: the answer is in (or the server is stopping).
    std::optional<HTTPServerResponse> response;
    {
        std::lock_guard lock(state.core->mutex);
        response = std::move(exchange.response);
        exchange.response.reset();
    }
    // Woken without an answer, which is how the destructor ends requests still waiting.
    if (!response)
        return queueStatus(connection, kServiceUnavailable);
    return state.queue(exchange, std::move(*response));
}

// Called by the library when a request ends, well or badly. Marking the Exchange closed under the
// mutex makes later respond() calls return before they use the connection.
void HTTPServer::State::completed(
    void* context, MHD_Connection* connection, void** slot, MHD_RequestTerminationCode termination)
{
    auto& state = *static_cast<State*>(context);
    std::shared_ptr<Exchange> exchange;
    if (*slot) {
        std::lock_guard lock(state.core->mutex);
        if (auto found = state.exchanges.find(static_cast<Exchange*>(*slot)); found != state.exchanges.end()) {
            // Moved out so that the Exchange outlives the erase and its sink is destroyed after
            // the mutex is released.
            exchange = std::move(found->second);
            state.exchanges.erase(found);
            exchange->isClosed = true;
        }
    }
    // A connection kept alive for its next request waits for its head under a deadline again.
    if (termination == MHD_REQUEST_TERMINATED_COMPLETED_OK)
        state.gate->requestEnded(
            descriptorOf(connection), exchange ? std::optional(exchange->requestBytes) : std::nullopt);
    if (!exchange)
        return;
    *slot = nullptr;
    // A sink still here never saw its body end: dropping it throws away the partial body.
    exchange->reading = HTTPBodyReading::Discard {};
}

HTTPServer::HTTPServer(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

namespace {

    // A listening socket at the address; the IPv6 wildcard takes IPv4 clients as well.
    Expected<FileHandle> listenOn(const std::string& numeric, std::uint16_t port)
    {
        sockaddr_storage address {};
        socklen_t length = 0;
        bool isDualStack = false;
        // Tries IPv6, then IPv4; host names are not resolved and end in EINVAL.
        if (auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
            inet_pton(AF_INET6, numeric.c_str(), &v6->sin6_addr) == 1) {
            v6->sin6_family = AF_INET6;
            v6->sin6_port = htons(port);
            isDualStack = IN6_IS_ADDR_UNSPECIFIED(&v6->sin6_addr);
            length = sizeof(sockaddr_in6);
        } else if (auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
                   inet_pton(AF_INET, numeric.c_str(), &v4->sin_addr) == 1) {
            v4->sin_family = AF_INET;
            v4->sin_port = htons(port);
            length = sizeof(sockaddr_in);
        } else {
            return unexpectedError("HTTPServer", EINVAL, "Not a numeric address: " + numeric);
        }
        auto cannotListen = [&] {
            return unexpectedError(
                "HTTPServer", EADDRINUSE, "Could not listen on " + numeric + " port " + std::to_string(port));
        };
        FileHandle listener(::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!listener.isOpen())
            return cannotListen();
        int on = 1;
        (void)::setsockopt(listener.descriptor(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // Must be set before bind. "::" gets 0 and takes IPv4 clients too, while a specific
        // address such as "::1" gets 1.
        if (address.ss_family == AF_INET6) {
            int v6Only = isDualStack ? 0 : 1;
            (void)::setsockopt(listener.descriptor(), IPPROTO_IPV6, IPV6_V6ONLY, &v6Only, sizeof v6Only);
        }
        if (::bind(listener.descriptor(), reinterpret_cast<sockaddr*>(&address), length) != 0
            || ::listen(listener.descriptor(), SOMAXCONN) != 0)
            return cannotListen();
        return listener;
    }

    // Reads back the port in use: when port 0 was asked for, the system picked one at bind.
    // Returns 0 if the socket cannot be queried.
    std::uint16_t boundPort(const FileHandle& listener)
    {
        sockaddr_storage address {};
        socklen_t length = sizeof address;
        if (::getsockname(listener.descriptor(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return 0;
        if (address.ss_family == AF_INET6)
            return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
        return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    }

} // namespace

Expected<std::unique_ptr<HTTPServer>> HTTPServer::create(
    Configuration configuration, std::shared_ptr<HTTPServerHandler> handler)
{
    auto listener = listenOn(configuration.address, configuration.port);
    if (!listener)
        return std::unexpected(listener.error());
    auto state = std::make_unique<State>();
    state->handler = std::move(handler);
    state->port = boundPort(*listener);
    const auto& limits = configuration.limits;
    state->gate = std::make_unique<HTTPConnectionGate>(std::move(*listener), limits);
    // poll() rather than epoll: with epoll the library missed a client that hung up mid-body. The
    // gate accepts and bounds the connections and holds each head to its deadline; the library's own
    // bounds are only wide enough never to refuse one it hands over, whichever of its threads takes
    // it (those the gate let go but the library has not closed yet among them), and its idle bound
    // is for what comes after a head.
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ITC
        | MHD_USE_NO_LISTEN_SOCKET;
    // The callbacks keep this bare pointer. Moving the unique_ptr into the HTTPServer later does
    // not move the State, so it stays good.
    auto* raw = state.get();
    // With 64 connections and four threads the limit passed is 256, which the library splits into
    // 64 per thread, so one thread could hold them all.
    state->daemon = MHD_start_daemon(flags, 0, nullptr, nullptr, &State::answer, raw, MHD_OPTION_THREAD_POOL_SIZE,
        kServerThreads, MHD_OPTION_CONNECTION_LIMIT, limits.connections * kServerThreads, MHD_OPTION_CONNECTION_TIMEOUT,
        static_cast<unsigned>(limits.idleTimeout.count()), MHD_OPTION_CONNECTION_MEMORY_LIMIT,
        limits.connectionMemory, MHD_OPTION_NOTIFY_COMPLETED, &State::completed, raw, MHD_OPTION_NOTIFY_CONNECTION,
        &State::connectionChanged, raw, MHD_OPTION_UNESCAPE_CALLBACK, &State::keepEscapes, nullptr, MHD_OPTION_END);
    if (!state->daemon)
        return unexpectedError("HTTPServer", EADDRINUSE,
            "Could not serve on " + configuration.address + " port " + std::to_string(state->port));
    // Comes last because the gate needs a running daemon to hand connections to.
    state->gate->start(state->daemon);
    return std::make_unique<HTTPServer>(std::move(state));
}

// Shuts down in a fixed order: the gate, the stopping flag, the sleeping connections, then the
// daemon. The State is freed only after its callbacks have ended.
HTTPServer::~HTTPServer()
{
    // No connection comes in from here; those waiting for their turn are closed.
    m_state->gate->stop();
    auto& core = *m_state->core;
    std::vector<MHD_Connection*> waiting;
    {
        std::unique_lock lock(core.mutex);
        core.isStopping = true;
        for (auto& [raw, exchange] : m_state->exchanges) {
            if (exchange->isSuspended) {
                // Claims the resume. Connections a responder claimed first are not in this list
                // and still get their own answer.
                exchange->isSuspended = false;
                waiting.push_back(exchange->connection);
            }
        }
        // A responder between its decision and its resume finishes first.
        core.resumesDone.wait(lock, [&] { return !core.resumesInFlight; });
    }
    // The library stops only once no connection sleeps.
    for (auto* connection : waiting)
        MHD_resume_connection(connection);
    // Returns once the pool threads have ended.
    MHD_stop_daemon(m_state->daemon);
}

std::uint16_t HTTPServer::port() const { return m_state->port; }

HTTPServerGateCounts HTTPServer::gateCounts() const { return m_state->gate->counts(); }

} // namespace platform
