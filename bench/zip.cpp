// Packing and unpacking of the downloads' ZIP archives: 256 MiB in 1,000 files, packed with the
// platform's archive writer and unpacked with its extraction, beside `zip -r -q` and `unzip -q` of
// the same files in the same run. The goal is at most 1.5 times the tools' time for each.

#include "platform/foundation/Progress.h"
#include "platform/services/ZipArchive.h"
#include "support/TemporaryFolder.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kZipBenchFiles = 1000;
// The division drops the remainder: 268,435,456 / 1000 gives 268,435 bytes a file, 456 bytes short
// of 256 MiB in total.
constexpr std::size_t kZipBenchFileSize = 256 * 1024 * 1024 / kZipBenchFiles;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Text-like files that compress about as well as documents do.
void makeFiles(const std::filesystem::path& folder)
{
    std::mt19937 random(7);
    std::vector<std::string> words { "download", "archive", "folder", "browser", "page", "entry", "label", "rule" };
    for (int index = 0; index < kZipBenchFiles; ++index) {
        // The last digit of the index picks one of ten folders: file 123 becomes
        // "set3/file0123.txt".
        auto file = folder / fmt::format("set{}", index % 10) / fmt::format("file{:04}.txt", index);
        std::filesystem::create_directories(file.parent_path());
        std::string text;
        text.reserve(kZipBenchFileSize);
        while (text.size() < kZipBenchFileSize)
            text += fmt::format("{} {} ", words[random() % words.size()], random() % 100000);
        // The loop above stops only once the size is reached or passed, so the last words are cut
        // to give every file exactly the same length.
        text.resize(kZipBenchFileSize);
        // The temporary stream closes at the end of this statement, so the file is written out
        // before anything packs it.
        std::ofstream(file, std::ios::binary) << text;
    }
}

// The files are made once, outside the loop. Each iteration then times four steps by hand, one
// after the other: our packing, zip, our extraction and unzip.
void BM_ZipBesideTools(benchmark::State& state)
{
    vu::test::TemporaryFolder root;
    auto source = root.path() / "Files";
    makeFiles(source);
    for (auto _ : state) {
        auto ours = root.path() / "ours.zip";
        auto tools = root.path() / "tools.zip";
        // An existing archive would make zip update it instead of packing afresh. Removing a file
        // that is not there is no error, so the first iteration passes too.
        std::filesystem::remove(ours);
        std::filesystem::remove(tools);

        auto start = Clock::now();
        auto writer = platform::ZipArchiveWriter::create(ours);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(source)) {
            // Folders get no entry of their own here. Names are taken relative to the root, as in
            // "Files/set3/file0123.txt", to match what zip stores when run from that folder.
            if (entry.is_regular_file())
                (void)(*writer)->addFile(entry.path().lexically_relative(root.path()).generic_string(), entry.path());
        }
        platform::Progress packing;
        // Finishing belongs to the measured time, so the figure covers the whole archive however
        // the writer divides its work.
        if (!(*writer)->finish(packing))
            state.SkipWithError("packing failed");
        double ourPack = secondsSince(start);

        start = Clock::now();
        auto zipCommand = fmt::format("cd '{}' && zip -r -q '{}' Files", root.path().string(), tools.string());
        if (std::system(zipCommand.c_str()) != 0)
            state.SkipWithError("zip failed");
        double toolPack = secondsSince(start);

        auto ourTarget = root.path() / "ours";
        auto toolTarget = root.path() / "tools";
        // Both targets are cleared before the clock starts, since unzip asks before it replaces
        // existing files.
        std::filesystem::remove_all(ourTarget);
        std::filesystem::remove_all(toolTarget);
        start = Clock::now();
        platform::Progress unpacking;
        // Our extraction reads the archive zip made, not our own, so both unpackers work on the
        // same input.
        if (!platform::extractZipArchive(tools, ourTarget, unpacking))
            state.SkipWithError("unpacking failed");
        double ourUnpack = secondsSince(start);

        start = Clock::now();
        auto unzipCommand = fmt::format("unzip -q '{}' -d '{}'", tools.string(), toolTarget.string());
        if (std::system(unzipCommand.c_str()) != 0)
            state.SkipWithError("unzip failed");
        double toolUnpack = secondsSince(start);

        state.counters["pack_s"] = ourPack;
        state.counters["zip_s"] = toolPack;
        // A ratio above 1 means the tool was faster: 3 s against 2 s gives 1.5, the most the goal
        // allows.
        state.counters["pack_ratio"] = ourPack / toolPack;
        state.counters["unpack_s"] = ourUnpack;
        state.counters["unzip_s"] = toolUnpack;
        state.counters["unpack_ratio"] = ourUnpack / toolUnpack;
    }
}
// Real time is needed because zip and unzip run as child processes, whose work this process's CPU
// time leaves out. The reported time spans all four steps; the counters tell them apart.
BENCHMARK(BM_ZipBesideTools)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
