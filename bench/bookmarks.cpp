// The bookmark tree at the size of a long-used profile: 100,000 entries (and 50,000) in about 5,000
// folders three levels deep. Measured: loading and saving the tree, a smart folder collecting over
// all of it, one bookmark added three folders down, and the import of a 10 MB (and 5 MB) bookmark
// file beside Python's HTML parser walking the same file.
#include "models/bookmarks/Bookmarks.h"
#include "models/bookmarks/NetscapeBookmarkFile.h"
#include "foundation/storage/StorageManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/security/Keychain.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <memory>

namespace {

using platform::Value;

// The three counts multiply to 4,900 leaf folders. The leaf ids run from L0 to L4899, and the
// benchmark that adds a bookmark names L2450, so a smaller tree must still reach that id.
constexpr int kTopFolders = 10;
constexpr int kMiddleFolders = 10;
constexpr int kLeafFolders = 49;

// Owns the temporary folder that holds the trees, the bookmark files and the storage and keychain
// folders, and deletes it all on destruction.
class BookmarksBenchRoot {
public:
    BookmarksBenchRoot()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vu-bench-bookmarks-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in `pattern`, so the path is read from it
        // only after success. On failure a fixed folder is used instead.
        m_path = mkdtemp(pattern.data()) ? std::filesystem::path(pattern)
                                         : std::filesystem::path("/tmp/vu-bench-bookmarks");
        vu::StorageManager::resetShared({ .documents = m_path / "Documents" });
        platform::Keychain::setStandardFolder(m_path / "Keychain");
    }
    ~BookmarksBenchRoot()
    {
        // With an error code remove_all reports a failure without throwing, which a destructor
        // must not do.
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    std::filesystem::path folder(std::string_view name) const
    {
        auto path = m_path / name;
        std::filesystem::create_directories(path);
        return path;
    }

private:
    std::filesystem::path m_path;
};

// Built on the first call and destroyed at program exit, so files written by one benchmark are
// still there for the next, and storage and keychain are redirected before a collection is created
// from a folder under this root.
const BookmarksBenchRoot& benchRoot()
{
    static BookmarksBenchRoot s_root;
    return s_root;
}

// The one shape used for the root, all three folder levels and the smart folder. `childs` is taken
// by value and moved in, so a finished subtree is passed up without being copied at each level.
platform::Dictionary benchFolder(std::string id, std::string title, platform::Array childs)
{
    return { { "id", Value(std::move(id)) }, { "title", Value(std::move(title)) },
        { "childs", Value(std::move(childs)) } };
}

// `entries` bookmarks spread over 4,900 folders at the third level, under 110 folders above them.
platform::Dictionary bookmarkTree(int entries)
{
    int leaves = kTopFolders * kMiddleFolders * kLeafFolders;
    // Runs on across all leaves and is never reset, which keeps the bookmark ids and addresses
    // unique in the whole tree.
    int number = 0;
    platform::Array top;
    for (int first = 0; first < kTopFolders; ++first) {
        platform::Array middle;
        for (int second = 0; second < kMiddleFolders; ++second) {
            platform::Array leafFolders;
            for (int third = 0; third < kLeafFolders; ++third) {
                int leaf = (first * kMiddleFolders + second) * kLeafFolders + third;
                // The remainder goes to the first leaves, one each: 100,000 / 4,900 is 20 with
                // 2,000 left over, so leaves 0 to 1999 get 21 bookmarks and the others 20, which
                // adds up to exactly `entries`.
                int count = entries / leaves + (leaf < entries % leaves ? 1 : 0);
                platform::Array bookmarks;
                for (int index = 0; index < count; ++index, ++number) {
                    bookmarks.emplace_back(platform::Dictionary { { "id", Value(fmt::format("B{}", number)) },
                        { "title", Value(fmt::format("Article {} about topic {}", number, number % 131)) },
                        { "url",
                            Value(fmt::format(
                                "https://site{}.example.org/articles/{}/index.html", number % 997, number)) },
                        { "date", Value(700000000.0 + number) } });
                }
                leafFolders.emplace_back(
                    benchFolder(fmt::format("L{}", leaf), fmt::format("Leaf {}", leaf), std::move(bookmarks)));
            }
            middle.emplace_back(benchFolder(
                fmt::format("M{}-{}", first, second), fmt::format("Middle {}", second), std::move(leafFolders)));
        }
        top.emplace_back(benchFolder(fmt::format("T{}", first), fmt::format("Top {}", first), std::move(middle)));
    }
    return benchFolder("0", "Bookmarks", std::move(top));
}

// A user's folder holding the tree's file.
std::filesystem::path treeFolder(int entries)
{
    // The size is part of the folder's name, so trees of different sizes never share a file.
    auto folder = benchRoot().folder(fmt::format("tree-{}", entries));
    auto file = folder / vu::Bookmarks::kStorageFileName;
    if (!std::filesystem::exists(file))
        platform::writePropertyListFile(file, Value(platform::Array { Value(bookmarkTree(entries)) }));
    return folder;
}

std::unique_ptr<vu::Bookmarks> loadedTree(int entries)
{
    return vu::ItemsCollection::create<vu::Bookmarks>(nullptr, treeFolder(entries));
}

void BM_LoadTree(benchmark::State& state)
{
    // Generating and writing the tree happens here, ahead of the timed loop.
    auto folder = treeFolder(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto bookmarks = vu::ItemsCollection::create<vu::Bookmarks>(nullptr, folder);
        // Asking for the count inside the timed part also includes any reading put off until first
        // use.
        benchmark::DoNotOptimize(bookmarks->count());
        state.PauseTiming();
        // Freeing the whole tree is kept out of the load time.
        bookmarks.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadTree)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SaveTree(benchmark::State& state)
{
    // Loaded once and left unchanged between turns, so each turn has the same number of entries to
    // save.
    auto bookmarks = loadedTree(static_cast<int>(state.range(0)));
    for (auto _ : state)
        bookmarks->setNeedsSave(false, true);
}
BENCHMARK(BM_SaveTree)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SmartFolderOverTheWholeTree(benchmark::State& state)
{
    auto bookmarks = loadedTree(static_cast<int>(state.range(0)));
    // The limit of 2^40 lies far above the tree's size, and the 64-bit cast is needed because the
    // shift would overflow an int. "topic 7" occurs in the titles for topics 7 and 70 to 79, 11 of
    // the 131: 8,394 of 100,000 bookmarks.
    platform::Dictionary rules { { "maxCount", Value(std::int64_t(1) << 40) }, { "AND", Value(true) },
        { "checks",
            Value(platform::Array { Value(platform::Dictionary {
                { "key", Value("title") }, { "operator", Value("contains") }, { "value", Value("topic 7") } }) }) } };
    auto smart = benchFolder("S", "Smart", {});
    smart.emplace("rules", Value(std::move(rules)));
    bookmarks->insertItem(std::nullopt, false, std::nullopt, std::move(smart));
    for (auto _ : state) {
        state.PauseTiming();
        // Each refresh starts from an empty folder, so that it collects and writes.
        auto emptied = bookmarks->findItem("S")->node;
        emptied.insert_or_assign("childs", Value(platform::Array {}));
        bookmarks->replaceInFolder(std::nullopt, false, "S", std::move(emptied));
        state.ResumeTiming();
        benchmark::DoNotOptimize(bookmarks->updateSmartFolder("S"));
    }
}
BENCHMARK(BM_SmartFolderOverTheWholeTree)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

// L2450 is third-level folder 0 of middle folder 0 in top folder 5, since 2450 = (5 * 10 + 0) * 49
// + 0. Its address number rises each turn, so no bookmark repeats an earlier one, and the folder
// grows by one per turn.
void BM_AddABookmarkThreeFoldersDown(benchmark::State& state)
{
    auto bookmarks = loadedTree(static_cast<int>(state.range(0)));
    int number = 0;
    for (auto _ : state) {
        auto added = bookmarks->addItems(platform::Dictionary { { "title", Value("New") },
                                             { "url", Value(fmt::format("https://new.example/{}", ++number)) } },
            "L2450", std::nullopt, true);
        benchmark::DoNotOptimize(added);
    }
}
BENCHMARK(BM_AddABookmarkThreeFoldersDown)->Arg(50000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// A bookmark file of about `megabytes`, written once.
std::filesystem::path bookmarkFile(int megabytes)
{
    auto file = benchRoot().folder("files") / fmt::format("bookmarks-{}mb.html", megabytes);
    if (std::filesystem::exists(file))
        return file;
    // About 125 bytes a bookmark in the file.
    auto tree = bookmarkTree(megabytes * 8400);
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before its path is returned.
    std::ofstream(file, std::ios::binary) << vu::bookmarkFileHTML(&tree);
    return file;
}

// Runs the script on the file and reads the first line it prints as seconds. The result is 0 when
// the command can't be started, prints nothing or prints no number.
double pythonParserSeconds(const std::filesystem::path& file)
{
    auto command = fmt::format(
        "python3 '{}' '{}'", (std::filesystem::path(VU_BENCH_DIR) / "bookmarks-htmlparser.py").string(), file.string());
    // pclose as the deleter also waits for the script to end, on every way out of the function.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char line[64] = {};
    if (!pipe || !fgets(line, sizeof(line), pipe.get()))
        return 0;
    return std::strtod(line, nullptr);
}

void BM_ImportBookmarkFile(benchmark::State& state)
{
    auto file = bookmarkFile(static_cast<int>(state.range(0)));
    std::ifstream input(file, std::ios::binary);
    // The whole file is read into memory first, so the import is timed without the disk.
    platform::Data data((std::istreambuf_iterator<char>(input)), {});
    auto bookmarks = vu::ItemsCollection::create<vu::Bookmarks>(nullptr, benchRoot().folder("import"));
    for (auto _ : state) {
        state.PauseTiming();
        // Emptied outside the timing, so that every turn imports into an empty collection instead
        // of onto the result of the last.
        bookmarks->setItems({});
        state.ResumeTiming();
        benchmark::DoNotOptimize(bookmarks->importItems(&data, "bookmarks.html", false));
    }
    state.counters["megabytes"] = static_cast<double>(data.size()) / 1e6;
    // Python runs after the loop and so adds nothing to the measured time; a value of 0 here means
    // there was no result to compare with.
    state.counters["python_ms"] = pythonParserSeconds(file) * 1000;
}
BENCHMARK(BM_ImportBookmarkFile)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);

} // namespace
