// The chunked file digest of a large download beside one digest of the same bytes held in
// memory: reading through the fixed buffer should cost little more than hashing itself.
#include "platform/security/Digest.h"
#include "platform/security/DigestState.h"
#include "ui/controls/DataUtilities.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

// A multiple of 8, so the eight-byte fill below ends exactly at the buffer's end; another size
// could write past it.
constexpr std::size_t kFileSize = 256 * 1024 * 1024;

struct LargeFile {
    std::filesystem::path path;
    std::vector<std::uint8_t> bytes;

    LargeFile()
        : path(std::filesystem::temp_directory_path() / ("vu-digest-bench-" + std::to_string(::getpid())))
        , bytes(kFileSize)
    {
        // The fixed seed gives the same bytes in every run.
        std::mt19937_64 random(7);
        for (std::size_t index = 0; index < bytes.size(); index += 8) {
            auto value = random();
            std::memcpy(bytes.data() + index, &value, 8);
        }
        // The temporary stream closes at the end of this statement, so the file is flushed before
        // anything reads it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~LargeFile() { std::filesystem::remove(path); }
};

LargeFile& largeFile()
{
    // Built on the first call and shared by both benchmarks, then removed from disk at normal
    // exit.
    static LargeFile file;
    return file;
}

void fileDigestInChunks(benchmark::State& state)
{
    // Fetched before the loop, which keeps generating and writing the file out of the measured
    // time.
    auto& file = largeFile();
    for (auto _ : state) {
        // Each pass needs a new state, as finalize() ends the digest.
        platform::DigestState digest(platform::DigestState::Algorithm::SHA256);
        benchmark::DoNotOptimize(vu::updateFromFile(digest, file.path));
        benchmark::DoNotOptimize(digest.finalize());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}

void digestInMemory(benchmark::State& state)
{
    auto& file = largeFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::sha256(file.bytes));
    // Total over all passes: 4 iterations count as 1 GiB.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}

} // namespace

BENCHMARK(fileDigestInChunks)->Unit(benchmark::kMillisecond);
BENCHMARK(digestInMemory)->Unit(benchmark::kMillisecond);
