// Throughput of the download engine on loopback, beside curl fetching the same files in the
// same run: one 1 GiB download, and 20 downloads of 64 MiB side by side, each from the entry's
// start to the finished file in the downloads folder. The goal is at least 1.2x the rate of curl
// writing the same files (engine/curl_to_files); curl into /dev/null (engine/curl) writes nothing.

#include "models/downloads/BackgroundDownloadSession.h"
#include "models/downloads/Download.h"
#include "models/downloads/DownloadFolder.h"
#include "models/downloads/DownloadManager.h"
#include "foundation/storage/StorageManager.h"
#include "platform/foundation/AppContainer.h"
#include "platform/net/support/TestServers.h"
#include "platform/runloop/RunLoop.h"
#include "platform/security/Keychain.h"
#include "support/TemporaryFolder.h"
#include "users/AdminUser.h"
#include "users/User.h"
#include "users/UserManager.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A data root of its own whose administrator listens to the transfer session.
class DownloadBenchRoot {
public:
    DownloadBenchRoot()
    {
        platform::AppContainer::setRoot(m_root.path());
        vu::StorageManager::resetShared(
            { .documents = m_root / "Documents", .caches = m_root / "Caches", .temporary = m_root / "tmp" });
        platform::Keychain::setStandardFolder(m_root / "Keychain");
        vu::UserManager::resetShared();
        vu::BackgroundDownloadSession::resetShared();
        manager().activate();
    }
    ~DownloadBenchRoot()
    {
        manager().deactivate();
        vu::UserManager::resetShared();
        vu::BackgroundDownloadSession::resetShared();
        platform::AppContainer::setRoot({});
    }
    vu::DownloadManager& manager() { return vu::UserManager::shared().adminUser().downloadManager(); }

    // Seconds from the entries' start until every file lies finished in the folder.
    double download(const std::vector<std::string>& urls)
    {
        auto start = Clock::now();
        auto folder = manager().rootFolder();
        std::vector<std::shared_ptr<vu::Download>> entries;
        for (const auto& url : urls) {
            manager().startURLDownload(platform::URL::create(url), std::nullopt, std::nullopt, {});
            entries.push_back(folder->files().back());
        }
        auto& loop = platform::RunLoop::main();
        auto finished = [&] {
            return std::ranges::all_of(
                entries, [](const auto& entry) { return entry->state() == vu::Download::State::finished; });
        };
        while (!finished()) {
            loop.runUntilIdle();
            loop.waitForWork(std::chrono::milliseconds(5));
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

private:
    vu::test::TemporaryFolder m_root;
};

// Seconds curl takes for the addresses, all at once, into /dev/null or into files of the folder.
double curl(const std::vector<std::string>& urls, const std::optional<std::filesystem::path>& folder = std::nullopt)
{
    std::string command = "curl -s -Z --parallel-max 32 --no-progress-meter";
    for (std::size_t index = 0; index < urls.size(); ++index) {
        auto target = folder ? (*folder / fmt::format("curl-{}.out", index)).string() : std::string("/dev/null");
        command += " -o '" + target + "' '" + urls[index] + "'";
    }
    auto start = Clock::now();
    if (std::system(command.c_str()) != 0)
        return 0;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void runThroughput(benchmark::State& state, std::uint64_t size, int count)
{
    vu::test::DownloadTestServer server;
    std::vector<std::string> urls;
    for (int index = 0; index < count; ++index)
        urls.push_back(server.url(fmt::format("/bytes/{}/file{}.bin", size, index)));
    double bytes = static_cast<double>(size) * count;
    double engineSeconds = 0;
    double curlSeconds = 0;
    double curlFileSeconds = 0;
    for (auto _ : state) {
        DownloadBenchRoot root;
        engineSeconds = root.download(urls);
        curlSeconds = curl(urls);
        // The same bytes written to files beside the downloads: what the disk costs both.
        vu::test::TemporaryFolder files;
        curlFileSeconds = curl(urls, files.path());
        state.SetIterationTime(engineSeconds);
    }
    double mebibyte = 1024.0 * 1024.0;
    state.counters["engine_MiB/s"] = bytes / engineSeconds / mebibyte;
    state.counters["curl_MiB/s"] = curlSeconds > 0 ? bytes / curlSeconds / mebibyte : 0;
    state.counters["engine/curl"] = curlSeconds > 0 ? curlSeconds / engineSeconds : 0;
    state.counters["curl_to_files_MiB/s"] = curlFileSeconds > 0 ? bytes / curlFileSeconds / mebibyte : 0;
    state.counters["engine/curl_to_files"] = curlFileSeconds > 0 ? curlFileSeconds / engineSeconds : 0;
}

void BM_OneDownloadOf1GiB(benchmark::State& state) { runThroughput(state, std::uint64_t(1) << 30, 1); }
void BM_TwentyDownloadsOf64MiB(benchmark::State& state) { runThroughput(state, std::uint64_t(64) << 20, 20); }

} // namespace

BENCHMARK(BM_OneDownloadOf1GiB)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwentyDownloadsOf64MiB)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
