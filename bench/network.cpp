// Loopback throughput of a download task against the curl command line on the same server,
// and many small requests at once (all complete; thread count and memory reported).

#include "platform/net/URLSession.h"
#include "platform/runloop/RunLoop.h"

#include <httplib.h>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace platform;

namespace {

constexpr std::size_t kLargeBody = 512ull * 1024 * 1024;

class LoopbackServer {
public:
    LoopbackServer()
    {
        m_chunk.assign(1 << 20, 'v');
        m_server.Get("/large", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(kLargeBody, "application/octet-stream",
                [this](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    std::size_t size = std::min({ length, m_chunk.size(), kLargeBody - offset });
                    return sink.write(m_chunk.data(), size);
                });
        });
        m_server.Get("/small", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(512, 's'), "text/plain");
        });
        m_server.new_task_queue = [] { return new httplib::ThreadPool(16); };
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~LoopbackServer()
    {
        m_server.stop();
        m_thread.join();
    }
    std::string url(const char* path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    httplib::Server m_server;
    std::string m_chunk;
    std::thread m_thread;
    int m_port { 0 };
};

LoopbackServer& server()
{
    static LoopbackServer instance;
    return instance;
}

std::filesystem::path scratchFolder()
{
    auto folder = std::filesystem::temp_directory_path() / "vu-bench-network";
    std::filesystem::create_directories(folder);
    return folder;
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
    RunLoop::main();
    auto configuration = URLSessionConfiguration::ephemeral();
    configuration.setDownloadsFolder(scratchFolder());
    auto session = URLSession::create(configuration);
    for (auto _ : state) {
        bool done = false;
        std::uintmax_t size = 0;
        session->downloadTask(URLRequest(URL::create(server().url("/large")).value()),
            [&](std::optional<std::filesystem::path> location, auto, std::optional<Error> error) {
                std::error_code ignored;
                size = location ? std::filesystem::file_size(*location, ignored) : 0;
                if (error)
                    state.SkipWithError(error->message.c_str());
                done = true;
            })->resume();
        runUntil(done);
        if (size != kLargeBody)
            state.SkipWithError("the download is incomplete");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLargeBody));
}
BENCHMARK(BM_DownloadTask512MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same download by the curl command line, written to a file as well.
void BM_CurlCommandLine512MiB(benchmark::State& state)
{
    auto target = scratchFolder() / "curl.out";
    std::string command = "curl -s -o '" + target.string() + "' '" + server().url("/large") + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("curl is not installed or failed");
    }
    std::error_code ignored;
    std::filesystem::remove(target, ignored);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLargeBody));
}
BENCHMARK(BM_CurlCommandLine512MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_200ConcurrentSmallRequests(benchmark::State& state)
{
    RunLoop::main();
    auto session = URLSession::create(URLSessionConfiguration::ephemeral());
    long peakThreads = 0;
    for (auto _ : state) {
        int finished = 0;
        int failed = 0;
        for (int index = 0; index < 200; ++index) {
            session->dataTask(URLRequest(URL::create(server().url("/small")).value()),
                [&](std::optional<Data> body, auto, std::optional<Error> error) {
                    ++finished;
                    failed += error || !body || body->size() != 512;
                })->resume();
        }
        while (finished < 200) {
            RunLoop::main().runUntilIdle();
            peakThreads = std::max(peakThreads, threadCount());
            std::this_thread::yield();
        }
        if (failed)
            state.SkipWithError("some requests failed");
    }
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peakThreads"] = static_cast<double>(peakThreads);
    state.counters["maxRSS_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_200ConcurrentSmallRequests)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
