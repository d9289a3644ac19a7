// The file provider's mount: reading a 1 GiB file through it against reading it from the storage
// folder itself (goal: at least half the rate), and listing a folder of 10,000 files (goal: under
// 200 ms). Both run the real viduv-fileprovider on a FUSE mount; without one they say so and skip.

#include "extensions/fileprovider/FileProviderItem.h"
#include "platform/fileprovider/support/MountedFileProvider.h"
#include "platform/foundation/AppContainer.h"
#include "support/TemporaryFolder.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <fmt/core.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kFileSize = std::size_t(1) << 30;
constexpr int kListedFiles = 10000;

// A data root with its storage folder, mounted for as long as the benchmark runs.
struct MountedStorage {
    MountedStorage()
    {
        platform::AppContainer::setRoot(root.path());
        storage = std::filesystem::path(vu::FileProviderItem::rootURL()->path()).parent_path();
        std::filesystem::create_directories(storage);
    }
    bool mount(benchmark::State& state)
    {
        auto started
            = vu::test::MountedFileProvider::start(VU_FILEPROVIDER_EXECUTABLE, root.path(), root.path() / "mnt");
        if (!started) {
            state.SkipWithError(started.error().reason.c_str());
            return false;
        }
        provider = std::move(*started);
        return true;
    }

    vu::test::TemporaryFolder root { "vu-bench-fileprovider" };
    std::filesystem::path storage;
    std::unique_ptr<vu::test::MountedFileProvider> provider;
};

// Reads the whole file in 1 MiB pieces; its rate in GiB/s.
double readRate(const std::filesystem::path& path)
{
    std::vector<char> buffer(std::size_t(1) << 20);
    auto start = std::chrono::steady_clock::now();
    int descriptor = ::open(path.c_str(), O_RDONLY);
    std::size_t total = 0;
    for (ssize_t count; descriptor >= 0 && (count = ::read(descriptor, buffer.data(), buffer.size())) > 0;)
        total += count;
    ::close(descriptor);
    std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    if (total != kFileSize)
        return 0;
    return 1.0 / seconds.count();
}

void BM_ReadOneGiBThroughTheMount(benchmark::State& state)
{
    MountedStorage storage;
    {
        int descriptor = ::open((storage.storage / "large.bin").c_str(), O_WRONLY | O_CREAT, 0600);
        std::vector<char> piece(std::size_t(1) << 20, 'x');
        for (std::size_t written = 0; written < kFileSize; written += piece.size())
            benchmark::DoNotOptimize(::write(descriptor, piece.data(), piece.size()));
        ::close(descriptor);
    }
    if (!storage.mount(state))
        return;
    // The first reading through the mount fills the kernel's cache of the mounted file; the
    // storage folder's file is in the cache already, as it was just written.
    auto mountedFile = storage.root.path() / "mnt" / "large.bin";
    double first = readRate(mountedFile);
    double backing = 0, mounted = 0;
    for (auto _ : state) {
        backing = readRate(storage.storage / "large.bin");
        mounted = readRate(mountedFile);
        state.SetIterationTime(1 / mounted);
    }
    state.counters["first_mount_GiB_per_s"] = first;
    state.counters["backing_GiB_per_s"] = backing;
    state.counters["mount_GiB_per_s"] = mounted;
    state.counters["mount_share"] = backing > 0 ? mounted / backing : 0;
    state.SetLabel(mounted >= backing / 2 ? "goal met: at least half the backing rate"
                                          : "goal missed: below half the backing rate");
}
BENCHMARK(BM_ReadOneGiBThroughTheMount)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

void BM_ListTenThousandFilesThroughTheMount(benchmark::State& state)
{
    MountedStorage storage;
    auto folder = storage.storage / "Many";
    std::filesystem::create_directories(folder);
    for (int index = 0; index < kListedFiles; ++index) {
        int descriptor = ::open((folder / fmt::format("Download {:05}.pdf", index)).c_str(), O_WRONLY | O_CREAT, 0600);
        ::close(descriptor);
    }
    if (!storage.mount(state))
        return;
    auto mounted = storage.root.path() / "mnt" / "Many";
    std::size_t listed = 0;
    for (auto _ : state) {
        listed = 0;
        DIR* directory = ::opendir(mounted.c_str());
        while (auto* entry = directory ? ::readdir(directory) : nullptr)
            listed += entry->d_name[0] != '.';
        if (directory)
            ::closedir(directory);
    }
    if (listed != kListedFiles)
        state.SkipWithError("the listing missed files");
    state.counters["files"] = static_cast<double>(listed);
}
BENCHMARK(BM_ListTenThousandFilesThroughTheMount)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
