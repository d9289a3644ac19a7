// Loopback throughput of a download task against the curl command line, and 200 small requests at
// once against libcurl's own parallel transfers with the same connection reuse (all complete;
// thread count and memory reported). The server is lighttpd, so that the figures time the clients
// rather than a server of ours, and both sides of each pair do the same work.

#include "platform/net/URLSession.h"
#include "platform/runloop/RunLoop.h"
#include "support/LoopbackPort.h"

#include <benchmark/benchmark.h>

#include <curl/curl.h>

#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using namespace platform;

namespace {

constexpr std::size_t kLargeBody = 512ull * 1024 * 1024;
constexpr int kSmallRequests = 200;

std::filesystem::path scratchFolder()
{
    auto folder = std::filesystem::temp_directory_path() / "vu-bench-network";
    std::filesystem::create_directories(folder);
    return folder;
}

bool acceptsConnections(int port)
{
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    bool connected = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return connected;
}

// lighttpd on 127.0.0.1 serving "/large" (a sparse file of 512 MiB) and "/small" (512 bytes).
class LoopbackServer {
public:
    LoopbackServer()
    {
        auto root = scratchFolder() / "root";
        std::filesystem::create_directories(root);
        std::ofstream(root / "large").close();
        std::filesystem::resize_file(root / "large", kLargeBody);
        std::ofstream(root / "small") << std::string(512, 's');
        m_port = vu::test::unusedLoopbackPort();
        auto configuration = scratchFolder() / "lighttpd.conf";
        std::ofstream(configuration) << fmt::format(
            "server.document-root = \"{}\"\nserver.bind = \"127.0.0.1\"\nserver.port = {}\n"
            "server.max-connections = 1024\nserver.errorlog = \"{}\"\n",
            root.string(), m_port, (scratchFolder() / "error.log").string());
        std::string program = "/usr/sbin/lighttpd";
        std::string path = configuration.string();
        std::vector<char*> arguments { program.data(), const_cast<char*>("-D"), const_cast<char*>("-f"), path.data(),
            nullptr };
        if (::access(program.c_str(), X_OK) != 0
            || ::posix_spawn(&m_process, program.c_str(), nullptr, nullptr, arguments.data(), environ) != 0) {
            m_process = -1;
            return;
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!acceptsConnections(m_port) && std::chrono::steady_clock::now() < deadline)
            ::poll(nullptr, 0, 5);
    }
    ~LoopbackServer()
    {
        if (m_process <= 0)
            return;
        ::kill(m_process, SIGTERM);
        ::waitpid(m_process, nullptr, 0);
    }
    bool isRunning() const { return m_process > 0 && acceptsConnections(m_port); }
    std::string url(const char* path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    pid_t m_process { -1 };
    int m_port { 0 };
};

LoopbackServer& server()
{
    static LoopbackServer instance;
    return instance;
}

bool skipWithoutServer(benchmark::State& state)
{
    if (server().isRunning())
        return false;
    state.SkipWithError("lighttpd is not installed or did not start");
    return true;
}

void removeFile(const std::filesystem::path& path)
{
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

void runUntil(const bool& done)
{
    while (!done) {
        RunLoop::main().runUntilIdle();
        std::this_thread::yield();
    }
}

long threadCount()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Threads:", 0) == 0)
            return std::stol(line.substr(8));
    }
    return -1;
}

void BM_DownloadTask512MiB(benchmark::State& state)
{
    if (skipWithoutServer(state))
        return;
    RunLoop::main();
    auto configuration = URLSessionConfiguration::ephemeral();
    configuration.setDownloadsFolder(scratchFolder());
    auto session = URLSession::create(configuration);
    for (auto _ : state) {
        bool done = false;
        std::uintmax_t size = 0;
        std::optional<std::filesystem::path> written;
        session->downloadTask(URLRequest(URL::create(server().url("/large")).value()),
            [&](std::optional<std::filesystem::path> location, auto, std::optional<Error> error) {
                std::error_code ignored;
                size = location ? std::filesystem::file_size(*location, ignored) : 0;
                written = location;
                if (error)
                    state.SkipWithError(error->message.c_str());
                done = true;
            })->resume();
        runUntil(done);
        state.PauseTiming();
        if (size != kLargeBody)
            state.SkipWithError("the download is incomplete");
        if (written)
            removeFile(*written);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLargeBody));
}
BENCHMARK(BM_DownloadTask512MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same download by the curl command line into a fresh file of the same folder.
void BM_CurlCommandLine512MiB(benchmark::State& state)
{
    if (skipWithoutServer(state))
        return;
    int run = 0;
    for (auto _ : state) {
        auto target = scratchFolder() / fmt::format("curl-{}.out", run++);
        auto command = fmt::format("curl -s -o '{}' '{}'", target.string(), server().url("/large"));
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("curl is not installed or failed");
        state.PauseTiming();
        removeFile(target);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLargeBody));
}
BENCHMARK(BM_CurlCommandLine512MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_200ConcurrentSmallRequests(benchmark::State& state)
{
    if (skipWithoutServer(state))
        return;
    RunLoop::main();
    auto session = URLSession::create(URLSessionConfiguration::ephemeral());
    long peakThreads = 0;
    for (auto _ : state) {
        int finished = 0;
        int failed = 0;
        for (int index = 0; index < kSmallRequests; ++index) {
            session->dataTask(URLRequest(URL::create(server().url("/small")).value()),
                [&](std::optional<Data> body, auto, std::optional<Error> error) {
                    ++finished;
                    failed += error || !body || body->size() != 512;
                })->resume();
        }
        // The main thread sleeps until the network thread posts, as the app's does and as the
        // curl side sleeps in curl_multi_poll, rather than spinning on a core of its own.
        while (finished < kSmallRequests) {
            RunLoop::main().runUntilIdle();
            peakThreads = std::max(peakThreads, threadCount());
            if (finished < kSmallRequests)
                RunLoop::main().waitForWork(std::chrono::milliseconds(50));
        }
        if (failed)
            state.SkipWithError("some requests failed");
    }
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peakThreads"] = static_cast<double>(peakThreads);
    state.counters["maxRSS_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.SetItemsProcessed(state.iterations() * kSmallRequests);
}
BENCHMARK(BM_200ConcurrentSmallRequests)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same 200 requests through libcurl as the session makes them: one multi handle kept for
// the whole run, as the session keeps its network thread's, so both sides reuse the connections
// of the run before; at most 6 connections to the host, as the session allows; bodies kept in
// memory. (A new curl process per run would time connection setup and process start that the
// warm session never pays.) Compare the pair pinned to the same cores, one iteration per
// repetition, many repetitions and their medians: libcurl 7.88 now and then leaves a transfer
// that waits for one of the 6 connections until its poll times out (1 s), on either side.
void BM_CurlMulti200SmallRequests(benchmark::State& state)
{
    if (skipWithoutServer(state))
        return;
    std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(), &curl_multi_cleanup);
    curl_multi_setopt(multi.get(), CURLMOPT_MAX_HOST_CONNECTIONS, 6L);
    auto url = server().url("/small");
    auto append = +[](char* data, std::size_t size, std::size_t count, void* body) {
        static_cast<std::string*>(body)->append(data, size * count);
        return size * count;
    };
    for (auto _ : state) {
        std::vector<std::string> bodies(kSmallRequests);
        std::vector<CURL*> transfers;
        for (auto& body : bodies) {
            auto* easy = curl_easy_init();
            curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, append);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
            curl_multi_add_handle(multi.get(), easy);
            transfers.push_back(easy);
        }
        int running = 0;
        do {
            curl_multi_perform(multi.get(), &running);
            if (running)
                curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
        } while (running);
        int failed = 0;
        int queued = 0;
        while (auto* message = curl_multi_info_read(multi.get(), &queued))
            failed += message->msg == CURLMSG_DONE && message->data.result != CURLE_OK;
        for (auto* easy : transfers) {
            curl_multi_remove_handle(multi.get(), easy);
            curl_easy_cleanup(easy);
        }
        failed += static_cast<int>(std::ranges::count_if(bodies, [](auto& body) { return body.size() != 512; }));
        if (failed)
            state.SkipWithError("some requests failed");
    }
    state.SetItemsProcessed(state.iterations() * kSmallRequests);
}
BENCHMARK(BM_CurlMulti200SmallRequests)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
