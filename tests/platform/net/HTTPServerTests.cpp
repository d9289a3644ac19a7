#include "platform/net/HTTPServer.h"

#include "platform/foundation/FileHandle.h"

#include "support/RawHTTPClient.h"
#include "support/RunUntil.h"
#include "support/TemporaryFolder.h"
#include "support/TimeScale.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <stop_token>
#include <thread>

namespace {

using platform::HTTPServer;
using platform::HTTPServerResponse;
using vu::test::rawHTTPExchange;
using vu::test::rawHTTPGet;

// Keeps every chunk; refuses once more than `capacity` bytes came.
class RecordingSink final : public platform::HTTPBodySink {
public:
    RecordingSink(std::string& bytes, std::atomic<bool>& dropped, std::size_t capacity)
        : m_bytes(bytes)
        , m_dropped(dropped)
        , m_capacity(capacity)
    {
    }
    ~RecordingSink() override { m_dropped = true; }
    bool consume(std::span<const std::uint8_t> chunk) override
    {
        m_bytes.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        return m_bytes.size() <= m_capacity;
    }

private:
    std::string& m_bytes;
    std::atomic<bool>& m_dropped;
    std::size_t m_capacity;
};

// Answers by the path: "/echo" with what it saw, "/file" with the file, "/later" keeps the
// responder for the test, "/chunks" and "/whole" read the body.
class TestHandler final : public platform::HTTPServerHandler {
public:
    std::string fileName;
    std::uint64_t fileSize { 10 };
    std::string sunk;
    std::atomic<bool> sinkDropped { false };
    std::size_t sinkCapacity { 1 << 20 };

    platform::HTTPBodyReading bodyReading(const platform::HTTPServerRequest& request) override
    {
        if (request.path == "/whole")
            return { platform::HTTPBodyReading::Whole { 16 } };
        if (request.path == "/chunks")
            return { platform::HTTPBodyReading::Chunks {
                std::make_unique<RecordingSink>(sunk, sinkDropped, sinkCapacity) } };
        return { platform::HTTPBodyReading::Discard {} };
    }

    void handleRequest(platform::HTTPServerRequest request, platform::HTTPServerResponder responder) override
    {
        if (request.path == "/later") {
            std::lock_guard lock(m_mutex);
            m_waiting.push_back(responder);
            m_arrived.notify_all();
            return;
        }
        if (request.path == "/file") {
            int descriptor = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
            responder.respond({ 200, {}, platform::HTTPFileBody { descriptor, fileSize } });
            return;
        }
        std::string text = request.method + " " + request.path + " " + request.headers.value("x-test").value_or("-")
            + " " + request.clientAddress;
        if (request.body)
            text = std::string(request.body->begin(), request.body->end());
        if (request.sink)
            text = "sunk " + std::to_string(sunk.size());
        responder.respond({ 200, { { "Content-Type", "text/plain" }, { "Content-Length", "999" } },
            platform::Data(text.begin(), text.end()) });
    }

    // The next request kept for the test; nothing when none comes within the bound (a request
    // that never reaches the handler fails the test instead of stopping it).
    std::optional<platform::HTTPServerResponder> nextWaitingRequest()
    {
        std::unique_lock lock(m_mutex);
        if (!m_arrived.wait_for(lock, std::chrono::seconds(30), [&] { return !m_waiting.empty(); }))
            return std::nullopt;
        auto responder = m_waiting.back();
        m_waiting.pop_back();
        return responder;
    }

    std::size_t waitingCount()
    {
        std::lock_guard lock(m_mutex);
        return m_waiting.size();
    }

    platform::HTTPServerResponder waitForWaitingRequest()
    {
        std::unique_lock lock(m_mutex);
        m_arrived.wait(lock, [&] { return !m_waiting.empty(); });
        auto responder = m_waiting.back();
        m_waiting.pop_back();
        return responder;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<platform::HTTPServerResponder> m_waiting;
};

class HTTPServerTest : public ::testing::Test {
protected:
    void start(std::string address = "127.0.0.1", platform::HTTPServerLimits limits = {})
    {
        auto created = HTTPServer::create({ address, 0, limits }, handler);
        ASSERT_TRUE(created) << created.error().message;
        server = std::move(*created);
        port = server->port();
    }

    std::string post(std::string_view path, std::vector<std::string> bodyPieces, bool withLength = true)
    {
        std::size_t length = 0;
        for (const auto& piece : bodyPieces)
            length += piece.size();
        std::string head = "POST " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
            + (withLength ? "Content-Length: " + std::to_string(length) + "\r\n"
                          : std::string("Transfer-Encoding: chunked\r\n"))
            + "\r\n";
        std::vector<std::string> pieces { head };
        for (auto& piece : bodyPieces) {
            if (withLength)
                pieces.push_back(piece);
            else
                pieces.push_back(fmt(piece));
        }
        if (!withLength)
            pieces.push_back("0\r\n\r\n");
        auto response = rawHTTPExchange("127.0.0.1", port, pieces);
        return response ? std::to_string(response->status) + " " + response->body : "no answer";
    }

    static std::string fmt(const std::string& piece)
    {
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        return size + piece + "\r\n";
    }

    std::shared_ptr<TestHandler> handler { std::make_shared<TestHandler>() };
    std::unique_ptr<HTTPServer> server;
    int port { 0 };
};

TEST_F(HTTPServerTest, HandsOverTheRawPathHeadersByAnyCaseAndTheClientAddress)
{
    start();
    auto response = rawHTTPGet("127.0.0.1", port, "/a%2Fb%2e%2e/C?query=1", { "X-TEST: yes" });
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "GET /a%2Fb%2e%2e/C yes 127.0.0.1");
    // The library frames the body itself, whatever length the handler claimed.
    EXPECT_EQ(response->header("Content-Length"), "32");
    EXPECT_EQ(response->header("Content-Type"), "text/plain");
}

TEST_F(HTTPServerTest, OneDualStackListenerTakesIPv4AndIPv6Clients)
{
    start("::");
    auto v4 = rawHTTPGet("127.0.0.1", port, "/x");
    auto v6 = rawHTTPGet("::1", port, "/x");
    ASSERT_TRUE(v4 && v6);
    EXPECT_EQ(v4->body, "GET /x - 127.0.0.1");
    EXPECT_EQ(v6->body, "GET /x - ::1");
}

TEST_F(HTTPServerTest, ARequestWaitsForItsAnswerWhileOthersAreServed)
{
    start();
    auto waiting = std::async(std::launch::async, [&] { return rawHTTPGet("127.0.0.1", port, "/later"); });
    auto responder = handler->waitForWaitingRequest();
    auto other = rawHTTPGet("127.0.0.1", port, "/other");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 200);
    std::thread([responder] { responder.respond({ 201, {}, platform::Data { 'o', 'k' } }); }).join();
    auto answered = waiting.get();
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->status, 201);
    EXPECT_EQ(answered->body, "ok");
    // A second answer to the same request is dropped.
    responder.respond({ 500, {}, {} });
}

TEST_F(HTTPServerTest, StoppingAnswersTheWaitingRequestsAndAnAnswerAfterwardsIsDropped)
{
    start();
    auto waiting = std::async(std::launch::async, [&] { return rawHTTPGet("127.0.0.1", port, "/later"); });
    auto responder = handler->waitForWaitingRequest();
    server.reset();
    auto answered = waiting.get();
    EXPECT_TRUE(!answered || answered->status == 503);
    responder.respond({ 200, {}, {} });
    EXPECT_FALSE(rawHTTPGet("127.0.0.1", port, "/x"));
}

TEST_F(HTTPServerTest, AWholeBodyIsBoundedAndAStreamedOneReachesItsSinkInOrder)
{
    start();
    EXPECT_EQ(post("/whole", { "0123456789", "abcdef" }), "200 0123456789abcdef");
    EXPECT_EQ(post("/whole", { "0123456789", "abcdefg" }), "413 ");
    // Without a length the limit is found while reading.
    EXPECT_EQ(post("/whole", { "0123456789", "abcdefg" }, false), "413 ");
    EXPECT_EQ(post("/chunks", { "first ", "second ", "third" }, false), "200 sunk 18");
    EXPECT_EQ(handler->sunk, "first second third");
    EXPECT_TRUE(handler->sinkDropped);
}

TEST_F(HTTPServerTest, ASinkThatRefusesMoreGetsItsRefusalAnswered)
{
    handler->sinkCapacity = 4;
    start();
    EXPECT_EQ(post("/chunks", { "0123", "4567" }, false), "507 ");
}

TEST_F(HTTPServerTest, ASinkWhoseClientLeavesMidBodyIsDropped)
{
    start();
    {
        platform::FileHandle connection(vu::test::connectToLoopback(port));
        ASSERT_TRUE(connection.isOpen());
        std::string request = "POST /chunks HTTP/1.1\r\nHost: h\r\nContent-Length: 100\r\n\r\nonly part of it";
        ::send(connection.descriptor(), request.data(), request.size(), MSG_NOSIGNAL);
    }
    // The server drops the sink when it closes the connection; another request sees that done.
    for (int attempt = 0; attempt < 1000 && !handler->sinkDropped; ++attempt)
        rawHTTPGet("127.0.0.1", port, "/x");
    EXPECT_TRUE(handler->sinkDropped);
    EXPECT_EQ(handler->sunk, "only part of it");
}

TEST_F(HTTPServerTest, AFileAnswersOneRangePartiallyAndSeveralWhole)
{
    vu::test::TemporaryFolder folder;
    handler->fileName = (folder.path() / "ten").string();
    std::ofstream(handler->fileName) << "0123456789";
    start();
    struct Case {
        const char* range;
        int status;
        const char* body;
        const char* contentRange;
    };
    for (const auto& example : std::initializer_list<Case> {
             { nullptr, 200, "0123456789", nullptr },
             { "bytes=2-4", 206, "234", "bytes 2-4/10" },
             { "bytes=7-", 206, "789", "bytes 7-9/10" },
             { "bytes=-3", 206, "789", "bytes 7-9/10" },
             { "bytes=8-100", 206, "89", "bytes 8-9/10" },
             { "bytes=10-", 416, "", "bytes */10" },
             { "bytes=0-1,3-4", 200, "0123456789", nullptr },
             { "bytes=x-y", 200, "0123456789", nullptr },
             { "bytes=-0", 416, "", "bytes */10" },
             { "bytes=-y", 200, "0123456789", nullptr },
             { "bytes=0-0", 206, "0", "bytes 0-0/10" },
             { "bytes=2x-4", 200, "0123456789", nullptr },
             { "bytes=5-2", 200, "0123456789", nullptr },
         }) {
        std::vector<std::string> lines;
        if (example.range)
            lines.push_back(std::string("Range: ") + example.range);
        auto response = rawHTTPGet("127.0.0.1", port, "/file", lines);
        ASSERT_TRUE(response) << (example.range ? example.range : "none");
        EXPECT_EQ(response->status, example.status) << (example.range ? example.range : "none");
        EXPECT_EQ(response->body, example.body) << (example.range ? example.range : "none");
        EXPECT_EQ(response->header("Content-Range"), example.contentRange ? std::optional<std::string>(example.contentRange)
                                                                          : std::nullopt);
    }
}

// A download tool or a page of many files opens more connections at once than one address may
// hold: those past its share wait their turn and every request is answered, while another address
// is served meanwhile.
TEST_F(HTTPServerTest, ConnectionsPastAnAddresssShareWaitTheirTurnAndAreAllAnswered)
{
    constexpr int kRequests = 100;
    start();
    std::vector<platform::FileHandle> connections;
    std::string request = "GET /later HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n";
    for (int index = 0; index < kRequests; ++index) {
        connections.emplace_back(vu::test::connectToLoopback(port));
        ASSERT_TRUE(connections.back().isOpen());
        ASSERT_EQ(::send(connections.back().descriptor(), request.data(), request.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(request.size()));
    }
    std::vector<platform::HTTPServerResponder> held;
    for (unsigned index = 0; index < platform::HTTPServerLimits {}.connectionsPerAddress; ++index)
        held.push_back(handler->waitForWaitingRequest());
    auto other = vu::test::rawHTTPExchange(
        "127.0.0.1", port, { "GET /echo HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n" }, "127.0.0.2");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->body, "GET /echo - 127.0.0.2");
    // No more of the first address's requests came in than its share.
    EXPECT_EQ(handler->waitingCount(), 0u);

    std::thread answering([&] {
        for (int index = 0; index < kRequests; ++index) {
            auto responder
                = index < static_cast<int>(held.size()) ? std::optional(held[index]) : handler->nextWaitingRequest();
            if (!responder)
                return;
            auto text = std::string("answer");
            responder->respond({ 200, {}, platform::Data(text.begin(), text.end()) });
        }
    });
    int answered = 0;
    for (auto& connection : connections) {
        std::string reply;
        char buffer[512];
        for (ssize_t count; (count = ::recv(connection.descriptor(), buffer, sizeof buffer, 0)) > 0;)
            reply.append(buffer, static_cast<std::size_t>(count));
        answered += reply.starts_with("HTTP/1.1 200") && reply.ends_with("answer");
    }
    answering.join();
    EXPECT_EQ(answered, kRequests);
}

// What a connection received until the server closed it, or until `bound` passed without that.
struct ConnectionEnd {
    std::string received;
    bool closed { false };
};

ConnectionEnd readUntilClosed(const platform::FileHandle& connection, std::chrono::seconds bound)
{
    ConnectionEnd end;
    auto deadline = std::chrono::steady_clock::now() + bound;
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready { connection.descriptor(), POLLIN, 0 };
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            return end;
        char buffer[512];
        auto count = ::recv(connection.descriptor(), buffer, sizeof buffer, 0);
        if (count <= 0) {
            end.closed = true;
            return end;
        }
        end.received.append(buffer, static_cast<std::size_t>(count));
    }
}

platform::FileHandle sendOnNewConnection(
    int port, std::string_view bytes, std::optional<std::string_view> source = std::nullopt)
{
    platform::FileHandle connection(vu::test::connectToLoopback(port, source));
    if (connection.isOpen())
        (void)::send(connection.descriptor(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    return connection;
}

// Sends one header line a second on each connection until stopped, as a client that trickles its
// request's head to hold a place does.
class TricklingClients {
public:
    explicit TricklingClients(std::vector<platform::FileHandle>& connections)
        : m_thread([&connections, this](std::stop_token stop) {
            std::mutex mutex;
            std::unique_lock lock(mutex);
            for (int line = 0;; ++line) {
                m_paced.wait_for(lock, stop, std::chrono::seconds(1), [] { return false; });
                if (stop.stop_requested())
                    return;
                auto text = "X-Line: " + std::to_string(line) + "\r\n";
                for (auto& connection : connections)
                    (void)::send(connection.descriptor(), text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            }
        })
    {
    }

private:
    std::condition_variable_any m_paced;
    std::jthread m_thread;
};

// More clients than the server has places, from several addresses, trickle their heads a line a
// second: each is let go when its head is not whole by its deadline, which runs from its accept
// however long it waited its turn meanwhile, so a person's request sent after them all is answered
// once they are let go, and not while the places are still being sent on. A kept-alive connection
// that only waits for its next request gives its place up; a request whose head is in keeps the long
// bound while its body comes.
TEST_F(HTTPServerTest, ClientsTricklingTheirHeadsAreLetGoAtTheirDeadlineAndARealRequestIsAnsweredWithinIt)
{
    constexpr auto kPatience = std::chrono::seconds(30);
    constexpr auto kHeadDeadline = std::chrono::seconds(3);
    constexpr int kTrickling = 10;
    platform::HTTPServerLimits limits;
    limits.connections = 4;
    limits.connectionsPerAddress = 2;
    limits.headerTimeout = kHeadDeadline;
    start("127.0.0.1", limits);

    auto upload = sendOnNewConnection(
        port, "POST /whole HTTP/1.1\r\nHost: h\r\nConnection: close\r\nContent-Length: 4\r\n\r\nab");
    auto keptAlive = sendOnNewConnection(port, "GET /echo HTTP/1.1\r\nHost: h\r\n\r\n");
    std::string firstAnswer;
    char buffer[512];
    for (ssize_t count;
         !firstAnswer.ends_with("127.0.0.1") && (count = ::recv(keptAlive.descriptor(), buffer, sizeof buffer, 0)) > 0;)
        firstAnswer.append(buffer, static_cast<std::size_t>(count));
    ASSERT_TRUE(firstAnswer.starts_with("HTTP/1.1 200"));

    // Two from each of five addresses: the first take the free places, the rest wait their turn.
    std::vector<platform::FileHandle> trickling;
    for (int index = 0; index < kTrickling; ++index) {
        auto source = "127.0.0." + std::to_string(2 + index / 2);
        trickling.push_back(sendOnNewConnection(port, "GET /echo HTTP/1.1\r\nHost: h\r\n", source));
        ASSERT_TRUE(trickling.back().isOpen());
    }
    TricklingClients trickler(trickling);

    auto person = sendOnNewConnection(port, "GET /echo HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
    auto answer = readUntilClosed(person, kPatience);
    auto counts = server->gateCounts();
    EXPECT_TRUE(answer.received.starts_with("HTTP/1.1 200")) << answer.received;
    EXPECT_TRUE(answer.received.ends_with("GET /echo - 127.0.0.1")) << answer.received;
    // Its turn came once trickling heads were let go at their deadline, not before: only the
    // kept-alive connection that waited for its next request gave its place up meanwhile.
    EXPECT_GE(counts.lateHeads, 1u);
    EXPECT_EQ(counts.placesGivenUp, 1u);
    for (auto& connection : trickling) {
        auto end = readUntilClosed(connection, kPatience);
        EXPECT_TRUE(end.closed);
        EXPECT_EQ(end.received, "");
    }
    auto keptEnd = readUntilClosed(keptAlive, kPatience);
    EXPECT_TRUE(keptEnd.closed);
    EXPECT_EQ(keptEnd.received, "");

    // Idle longer than the head's deadline, the upload is still open and gets its answer.
    ASSERT_EQ(::send(upload.descriptor(), "cd", 2, MSG_NOSIGNAL), 2);
    auto uploaded = readUntilClosed(upload, kPatience);
    EXPECT_TRUE(uploaded.received.starts_with("HTTP/1.1 200")) << uploaded.received;
    EXPECT_TRUE(uploaded.received.ends_with("abcd")) << uploaded.received;
}

// The patience of a test for answers that come from the server's threads.
std::chrono::steady_clock::time_point patientDeadline()
{
    return std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::seconds(30) * vu::test::timeScale());
}

// A page of many pictures asks from one computer on a hundred connections at once, twice on each,
// and holds them open: the connections done with their requests give their places to those waiting
// their turn, instead of holding them until their head deadline.
TEST_F(HTTPServerTest, AHundredKeptAliveConnectionsOfOneAddressAreAllAnswered)
{
    start();
    EXPECT_EQ(vu::test::keptAliveAnswers(port, 100, 2, "/echo", patientDeadline()), 200);
    EXPECT_GT(server->gateCounts().placesGivenUp, 0u);
}

// A client that writes both of its requests before it reads an answer, and never opens another
// connection, gets both answers on each of a hundred connections: a connection whose client sent more
// than the requests read so far (in the socket, or in the library's buffer) neither gives its place
// up nor is answered with "Connection: close".
TEST_F(HTTPServerTest, AHundredConnectionsThatPipelineTwoRequestsGetEveryAnswer)
{
    start();
    EXPECT_EQ(vu::test::pipelinedAnswers(port, 100, 2, "/echo", patientDeadline()), 200);
    EXPECT_GT(server->gateCounts().placesGivenUp, 0u);
}

// The bytes of an upload on a kept-alive connection arrive before the server fills: the connection
// keeps its place, and the upload gets its answer. The place a waiting one takes is given up by a
// connection whose answer said so before its client could send more.
TEST_F(HTTPServerTest, AnUploadOnAReusedConnectionIsAnsweredWhenTheServerFillsAfterItsBytesArrived)
{
    platform::HTTPServerLimits limits;
    limits.connectionsPerAddress = 2;
    start("127.0.0.1", limits);
    auto reused = sendOnNewConnection(port, "GET /echo HTTP/1.1\r\nHost: h\r\n\r\n");
    std::string firstAnswer;
    char buffer[512];
    for (ssize_t count;
         !firstAnswer.ends_with("127.0.0.1") && (count = ::recv(reused.descriptor(), buffer, sizeof buffer, 0)) > 0;)
        firstAnswer.append(buffer, static_cast<std::size_t>(count));
    ASSERT_TRUE(firstAnswer.starts_with("HTTP/1.1 200")) << firstAnswer;
    EXPECT_EQ(firstAnswer.find("Connection: close"), std::string::npos) << "nobody waited for its place";
    std::string upload = "POST /whole HTTP/1.1\r\nHost: h\r\nConnection: close\r\nContent-Length: 4\r\n\r\nabcd";
    auto uploadHeadStart = upload.substr(0, 30);
    ASSERT_EQ(::send(reused.descriptor(), uploadHeadStart.data(), uploadHeadStart.size(), MSG_NOSIGNAL),
        static_cast<ssize_t>(uploadHeadStart.size()));

    // The server fills: one request held, one more waiting its turn.
    auto held = sendOnNewConnection(port, "GET /later HTTP/1.1\r\nHost: h\r\n\r\n");
    auto responder = handler->waitForWaitingRequest();
    auto waiting = sendOnNewConnection(port, "GET /echo HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
    ASSERT_TRUE(vu::test::runUntil([&] { return server->gateCounts().waiting == 1; }));
    std::thread([responder] { responder.respond({ 200, {}, platform::Data { 'o', 'k' } }); }).join();
    auto heldEnd = readUntilClosed(held, std::chrono::seconds(30));
    EXPECT_TRUE(heldEnd.closed);
    EXPECT_TRUE(heldEnd.received.starts_with("HTTP/1.1 200")) << heldEnd.received;
    EXPECT_NE(heldEnd.received.find("Connection: close"), std::string::npos) << heldEnd.received;
    auto waitingEnd = readUntilClosed(waiting, std::chrono::seconds(30));
    EXPECT_TRUE(waitingEnd.received.ends_with("GET /echo - 127.0.0.1")) << waitingEnd.received;

    auto uploadRest = upload.substr(uploadHeadStart.size());
    ASSERT_EQ(::send(reused.descriptor(), uploadRest.data(), uploadRest.size(), MSG_NOSIGNAL),
        static_cast<ssize_t>(uploadRest.size()));
    auto uploaded = readUntilClosed(reused, std::chrono::seconds(30));
    EXPECT_TRUE(uploaded.received.starts_with("HTTP/1.1 200")) << uploaded.received;
    EXPECT_TRUE(uploaded.received.ends_with("abcd")) << uploaded.received;
    EXPECT_EQ(server->gateCounts().placesGivenUp, 1u);
}

// A download streams for longer than the head deadline, while one of its address waits for its place
// and a client of another address is let go for trickling its head: the connection sending the
// answer keeps its place, and the answer arrives whole. So it does however its head came: with the
// connection, after the server took the connection in (the deadline then runs until the head is
// whole), or as the next request on a kept-alive connection (whose deadline runs from the end of the
// request before).
TEST_F(HTTPServerTest, ADownloadThatStreamsForLongerThanTheHeadDeadlineArrivesWhole)
{
    constexpr std::uint64_t kSize = 32u << 20;
    vu::test::TemporaryFolder folder;
    handler->fileName = (folder.path() / "big").string();
    handler->fileSize = kSize;
    {
        std::ofstream out(handler->fileName, std::ios::binary);
        for (std::uint64_t index = 0; index < kSize; ++index)
            out.put(static_cast<char>(index % 251));
    }
    constexpr std::string_view kDownloadHead = "GET /file HTTP/1.1\r\nHost: h\r\n\r\n";
    constexpr std::string_view kWaitingHead = "GET /echo HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n";
    enum class HeadComes { WithTheConnection, AfterTheConnectionWasTakenIn, AsTheNextRequest };
    for (auto comes : { HeadComes::WithTheConnection, HeadComes::AfterTheConnectionWasTakenIn, HeadComes::AsTheNextRequest }) {
        SCOPED_TRACE(static_cast<int>(comes));
        platform::HTTPServerLimits limits;
        limits.connectionsPerAddress = 1;
        limits.headerTimeout = std::chrono::seconds(1);
        start("127.0.0.1", limits);

        platform::FileHandle download;
        platform::FileHandle waiting;
        switch (comes) {
        case HeadComes::WithTheConnection:
            download = sendOnNewConnection(port, kDownloadHead);
            waiting = sendOnNewConnection(port, kWaitingHead);
            break;
        case HeadComes::AfterTheConnectionWasTakenIn:
            download = sendOnNewConnection(port, "");
            // One of its address waits: the silent connection holds the address's place.
            waiting = sendOnNewConnection(port, kWaitingHead);
            ASSERT_TRUE(vu::test::runUntil([&] { return server->gateCounts().waiting == 1; }));
            ASSERT_EQ(::send(download.descriptor(), kDownloadHead.data(), kDownloadHead.size(), MSG_NOSIGNAL),
                static_cast<ssize_t>(kDownloadHead.size()));
            break;
        case HeadComes::AsTheNextRequest: {
            download = sendOnNewConnection(port, "GET /echo HTTP/1.1\r\nHost: h\r\n\r\n");
            std::string firstAnswer;
            char buffer[512];
            for (ssize_t count; !firstAnswer.ends_with("127.0.0.1")
                 && (count = ::recv(download.descriptor(), buffer, sizeof buffer, 0)) > 0;)
                firstAnswer.append(buffer, static_cast<std::size_t>(count));
            ASSERT_TRUE(firstAnswer.starts_with("HTTP/1.1 200")) << firstAnswer;
            ASSERT_EQ(::send(download.descriptor(), kDownloadHead.data(), kDownloadHead.size(), MSG_NOSIGNAL),
                static_cast<ssize_t>(kDownloadHead.size()));
            waiting = sendOnNewConnection(port, kWaitingHead);
            break;
        }
        }
        // The trickler's head deadline passes while the download is not read: the answer outlasts it.
        auto trickler = sendOnNewConnection(port, "GET /echo HTTP/1.1\r\n", "127.0.0.2");
        EXPECT_TRUE(readUntilClosed(trickler, std::chrono::seconds(30)).closed);
        ASSERT_GE(server->gateCounts().lateHeads, 1u);

        std::string received;
        std::vector<char> buffer(1 << 16);
        auto headEnd = std::string::npos;
        while (headEnd == std::string::npos || received.size() < headEnd + 4 + kSize) {
            pollfd ready { download.descriptor(), POLLIN, 0 };
            if (::poll(&ready, 1, 30000) <= 0)
                break;
            auto count = ::recv(download.descriptor(), buffer.data(), buffer.size(), 0);
            if (count <= 0)
                break;
            received.append(buffer.data(), static_cast<std::size_t>(count));
            if (headEnd == std::string::npos)
                headEnd = received.find("\r\n\r\n");
        }
        ASSERT_NE(headEnd, std::string::npos);
        EXPECT_TRUE(received.starts_with("HTTP/1.1 200")) << received.substr(0, headEnd);
        EXPECT_EQ(received.size(), headEnd + 4 + kSize) << "the download was cut";
        bool isWhole = received.size() == headEnd + 4 + kSize;
        for (std::uint64_t index = 0; index < kSize && isWhole; ++index)
            isWhole = received[headEnd + 4 + index] == static_cast<char>(index % 251);
        EXPECT_TRUE(isWhole);
        // The one waiting gets the place once the download is done.
        download = {};
        EXPECT_TRUE(readUntilClosed(waiting, std::chrono::seconds(30)).received.ends_with("GET /echo - 127.0.0.1"));
        server.reset();
    }
}

TEST(HTTPServer, ReportsAnAddressItCannotListenOn)
{
    auto handler = std::make_shared<TestHandler>();
    auto first = HTTPServer::create({ "127.0.0.1", 0, {} }, handler);
    ASSERT_TRUE(first);
    auto second = HTTPServer::create({ "127.0.0.1", (*first)->port(), {} }, handler);
    EXPECT_FALSE(second);
    EXPECT_FALSE(HTTPServer::create({ "localhost", 0, {} }, handler));
}

} // namespace
