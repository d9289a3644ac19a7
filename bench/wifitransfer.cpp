// The Wi-Fi transfer server beside reference servers on loopback, in turns:
// - throughput sending a 1 GiB file, beside Python's http.server, lighttpd and nginx (the same client,
//   curl, three rounds); the goal is at least 0.8 of nginx's rate;
// - a hundred connections opened at once from one computer, each asking twice on its kept-alive
//   connection and holding it open as a page of many pictures does, beside nginx: the time until all
//   two hundred answers are in (five rounds, the median); the goal is about nginx's time. The same
//   again with clients that write both requests before reading an answer and never reconnect
//   (pipelined_ms): every answer must come.
// A reference server that is not installed, or does not start, is reported and left out.
#include "platform/net/HTTPServer.h"
#include "support/LoopbackPort.h"
#include "support/RawHTTPClient.h"
#include "support/TemporaryFolder.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Starts the transfer server in this process and each reference server as a child process, all
// serving one generated file from a temporary folder. Each benchmark then runs rounds inside a
// single iteration, collects a rate or a time per server, and publishes means or medians as
// counters. The throughput run measures through curl, the hundred-connection run through the raw
// client helpers. A reference is measured only after its process is seen running and its port
// accepts a connection; without a usable result it gets no counter.
extern char** environ;

namespace {

constexpr std::uint64_t kFileSize = 1ull << 30;
constexpr int kRounds = 3;
constexpr int kClientsAtOnce = 100;
constexpr int kRequestsEach = 2;
constexpr int kRoundsAtOnce = 5;
// Sixteen bytes, so the time goes into connections and requests rather than into moving data.
constexpr std::string_view kSmallFileText = "a small picture\n";

// Serves the one file at every path.
class FileHandler final : public platform::HTTPServerHandler {
public:
    // The size goes out with each answer as given and is not read from the file, so it must match
    // the file's real length.
    FileHandler(std::filesystem::path file, std::uint64_t size)
        : m_file(std::move(file))
        , m_size(size)
    {
    }
    platform::HTTPBodyReading bodyReading(const platform::HTTPServerRequest&) override
    {
        return { platform::HTTPBodyReading::Discard {} };
    }
    void handleRequest(platform::HTTPServerRequest, platform::HTTPServerResponder responder) override
    {
        // Opened anew for each request, so answers that overlap do not share a file offset.
        int descriptor = ::open(m_file.c_str(), O_RDONLY | O_CLOEXEC);
        responder.respond(
            { 200, { { "Content-Type", "application/octet-stream" } }, platform::HTTPFileBody { descriptor, m_size } });
    }

private:
    std::filesystem::path m_file;
    std::uint64_t m_size;
};

// A reference server in a process of its own, ended with the object.
class ServerProcess {
public:
    // Taken by value because argv points into these strings, which must stay alive and writable
    // until the spawn returns.
    ServerProcess(std::vector<std::string> arguments)
    {
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        // The spawn call finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's output and errors are dropped so that its log lines do not mix with the
        // benchmark's report.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // The name is looked up in PATH. A failed spawn leaves -1, which isRunning() and the
        // destructor both take as no process.
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ))
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ServerProcess()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    // Two copies would both signal and wait for the same process; Reference therefore holds it by
    // unique_ptr, which lets it move into a vector.
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    // With WNOHANG, waitpid gives 0 only while the child still runs. For one that has exited it
    // gives the pid once and -1 after that, and both read as not running.
    bool isRunning() const { return m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == 0; }

private:
    pid_t m_pid { -1 };
};

// Waits for a server that is still starting: up to 100 tries with 50 ms between them, so about 5
// seconds before it gives up.
bool listens(int port)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A new socket for each try, since the state of a socket after a failed connect is not
        // specified.
        int descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
        bool connected = !::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::close(descriptor);
        if (connected)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Bytes a second that curl reports for the whole file, or nothing when it did not get it.
std::optional<double> fetch(int port, std::string_view path)
{
    auto command = fmt::format(
        "curl -s -o /dev/null -w '%{{size_download}} %{{speed_download}}' http://127.0.0.1:{}{}", port, path);
    auto* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    double size = 0;
    double speed = 0;
    bool read = std::fscanf(pipe, "%lf %lf", &size, &speed) == 2;
    ::pclose(pipe);
    // The size is compared as well because an error page or a broken transfer also yields a speed.
    // 2^30 is exact as a double, so the comparison is reliable.
    if (!read || size != static_cast<double>(kFileSize))
        return std::nullopt;
    return speed;
}

struct Reference {
    std::string name;
    int port;
    std::unique_ptr<ServerProcess> process;
};

// nginx serving the folder on a free port.
Reference nginxServing(const std::filesystem::path& folder)
{
    int port = vu::test::unusedLoopbackPort();
    auto config = folder / "nginx.conf";
    // The temporary stream closes at the end of this statement, so the configuration is on disk
    // before nginx starts. With "daemon off" and "master_process off" the spawned process is the
    // server itself, so its pid is the one to check and to end. The log, pid and temporary paths
    // all lie in the folder, away from the system's own directories.
    std::ofstream(config) << fmt::format(
        "daemon off; master_process off; worker_processes 1; pid {0}/nginx.pid; error_log {0}/nginx.log;\n"
        "events {{}}\nhttp {{ access_log off; sendfile on; client_body_temp_path {0}; proxy_temp_path {0};\n"
        "fastcgi_temp_path {0}; uwsgi_temp_path {0}; scgi_temp_path {0};\n"
        "server {{ listen 127.0.0.1:{1}; root {0}; }} }}\n",
        folder.string(), port);
    return { "nginx", port,
        std::make_unique<ServerProcess>(
            std::vector<std::string> { "nginx", "-c", config.string(), "-p", folder.string() }) };
}

void WiFiTransferServingAGibibyteFile(benchmark::State& state)
{
    // Declared first so that it is destroyed last, after the servers that use it have ended.
    vu::test::TemporaryFolder folder;
    auto file = folder.path() / "big.bin";
    {
        std::ofstream out(file, std::ios::binary);
        std::vector<char> block(1 << 20);
        for (std::size_t index = 0; index < block.size(); ++index)
            block[index] = static_cast<char>(index * 31);
        // 1024 blocks of 1 MiB make exactly kFileSize; the block size must divide it, or the file
        // would come out longer than the size fetch() expects. The enclosing scope closes the
        // stream before any server reads the file.
        for (std::uint64_t written = 0; written < kFileSize; written += block.size())
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }

    std::vector<Reference> references;
    {
        int port = vu::test::unusedLoopbackPort();
        references.push_back({ "python", port,
            std::make_unique<ServerProcess>(std::vector<std::string> { "python3", "-m", "http.server", "--bind",
                "127.0.0.1", "--directory", folder.path().string(), std::to_string(port) }) });
    }
    {
        int port = vu::test::unusedLoopbackPort();
        auto config = folder.path() / "lighttpd.conf";
        std::ofstream(config) << fmt::format("server.document-root = \"{}\"\nserver.port = {}\nserver.bind = \"127.0.0.1\"\n",
            folder.path().string(), port);
        // "-D" keeps lighttpd in the foreground, so the spawned pid stays that of the server.
        references.push_back({ "lighttpd", port,
            std::make_unique<ServerProcess>(std::vector<std::string> { "lighttpd", "-D", "-f", config.string() }) });
    }
    references.push_back(nginxServing(folder.path()));

    auto server = platform::HTTPServer::create({ "::", 0, {} }, std::make_shared<FileHandler>(file, kFileSize));
    if (!server) {
        state.SkipWithError("the transfer server did not start");
        return;
    }
    std::map<std::string, double> totals;
    std::map<std::string, int> counts;
    for (auto _ : state) {
        // One fetch from each server per round spreads a change in the machine's load over all of
        // them.
        for (int round = 0; round < kRounds; ++round) {
            if (auto speed = fetch((*server)->port(), "/big.bin")) {
                totals["transfer"] += *speed;
                ++counts["transfer"];
            }
            for (auto& reference : references) {
                // The process check comes first, so a server that never started does not cost the
                // 5 seconds of listens().
                if (!reference.process->isRunning() || !listens(reference.port))
                    continue;
                if (auto speed = fetch(reference.port, "/big.bin")) {
                    totals[reference.name] += *speed;
                    ++counts[reference.name];
                }
            }
        }
    }
    constexpr double mebibyte = 1024.0 * 1024.0;
    // Mean over the successful fetches only, in MiB/s: three at 2147483648 bytes a second give
    // 2048. A server without any gives 0, which the loop below treats as left out, and so never
    // divides by it.
    auto rate = [&](const std::string& name) { return counts[name] ? totals[name] / counts[name] / mebibyte : 0.0; };
    state.counters["transfer_MiB/s"] = rate("transfer");
    for (auto& reference : references) {
        auto reached = rate(reference.name);
        if (!reached) {
            std::fprintf(stderr, "%s: not installed or did not serve the file; left out\n", reference.name.c_str());
            continue;
        }
        state.counters[reference.name + "_MiB/s"] = reached;
        // Above 1 the transfer server is faster: 1600 against 2000 MiB/s gives 0.8.
        state.counters["transfer/" + reference.name] = rate("transfer") / reached;
    }
}
// The benchmark's own time covers every server's fetches together; the counters carry the
// comparison.
BENCHMARK(WiFiTransferServingAGibibyteFile)->Iterations(1)->Unit(benchmark::kSecond);

// Milliseconds until every answer of a hundred clients at once was in; nothing when some did not come
// within a minute.
std::optional<double> hundredAtOnce(int port, std::string_view target, bool pipelines = false)
{
    auto started = std::chrono::steady_clock::now();
    auto deadline = started + std::chrono::minutes(1);
    auto answered = pipelines ? vu::test::pipelinedAnswers(port, kClientsAtOnce, kRequestsEach, target, deadline)
                              : vu::test::keptAliveAnswers(port, kClientsAtOnce, kRequestsEach, target, deadline);
    // All 200 answers or no time at all: a round that lost some would otherwise look fast.
    if (answered != kClientsAtOnce * kRequestsEach)
        return std::nullopt;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

double median(std::vector<double> values)
{
    std::ranges::sort(values);
    // With five values this is the third smallest; with an even number, the upper of the middle
    // two.
    return values.empty() ? 0 : values[values.size() / 2];
}

void WiFiTransferAnsweringAHundredAtOnce(benchmark::State& state)
{
    vu::test::TemporaryFolder folder;
    auto file = folder.path() / "small.txt";
    std::ofstream(file) << kSmallFileText;
    auto nginx = nginxServing(folder.path());
    auto server
        = platform::HTTPServer::create({ "::", 0, {} }, std::make_shared<FileHandler>(file, kSmallFileText.size()));
    if (!server) {
        state.SkipWithError("the transfer server did not start");
        return;
    }
    // Checked once before the loop, so waiting for nginx to start stays out of the measured time.
    bool hasNginx = nginx.process->isRunning() && listens(nginx.port);
    std::vector<double> transfer;
    std::vector<double> pipelined;
    std::vector<double> reference;
    // Counts failed rounds of either kind, not single answers. Rounds that nginx fails are not
    // counted, so they cannot fail the benchmark.
    int unanswered = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRoundsAtOnce; ++round) {
            if (auto took = hundredAtOnce((*server)->port(), "/small.txt"))
                transfer.push_back(*took);
            else
                ++unanswered;
            if (auto took = hundredAtOnce((*server)->port(), "/small.txt", true))
                pipelined.push_back(*took);
            else
                ++unanswered;
            if (!hasNginx)
                continue;
            if (auto took = hundredAtOnce(nginx.port, "/small.txt"))
                reference.push_back(*took);
        }
    }
    if (unanswered)
        state.SkipWithError("the transfer server left answers out");
    state.counters["transfer_ms"] = median(transfer);
    state.counters["pipelined_ms"] = median(pipelined);
    if (reference.empty()) {
        std::fprintf(stderr, "nginx: not installed or did not serve the file; left out\n");
        return;
    }
    state.counters["nginx_ms"] = median(reference);
    // Times, not rates, so here a value below 1 means the transfer server is faster.
    state.counters["transfer/nginx"] = median(transfer) / median(reference);
}
BENCHMARK(WiFiTransferAnsweringAHundredAtOnce)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
