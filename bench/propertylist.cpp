// Loading and saving a large binary property list: our codec, straight between the bytes and
// Value, beside libplist's own parse and serialise of the same file (into and out of its tree).
// Goals: our parse at least as fast as libplist's plist_from_bin + plist_free, our serialise
// faster than plist_to_bin and linear in the size (the 10,000 and 50,000 record runs show it).

#include "platform/foundation/PropertyList.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fmt/core.h>
#include <map>
#include <memory>
#include <plist/plist.h>

namespace {

constexpr int kRecordCount = 50000;

// Records of six keys, one of each scalar type, as the stores keep them.
platform::Value makeRecords(int count)
{
    platform::Array records;
    records.reserve(count);
    for (int index = 0; index < count; ++index) {
        platform::Data icon(16);
        for (std::size_t byte = 0; byte < icon.size(); ++byte)
            icon[byte] = static_cast<std::uint8_t>(index + byte * 7);
        records.push_back(platform::Value {
            { "title", fmt::format("https://www.example.com/articles/{}/index.html", index) },
            { "visitCount", index * 37 },
            { "score", index * 0.25 - 100 },
            { "isFavorite", index % 3 == 0 },
            { "lastVisited", platform::Date::fromTimeIntervalSinceReferenceDate(736257600.25 + index * 61.5) },
            { "icon", std::move(icon) },
        });
    }
    return platform::Value(std::move(records));
}

struct Fixture {
    explicit Fixture(int count)
        : records(makeRecords(count))
        , bytes(platform::serializePropertyList(records).value())
    {
    }

    platform::Value records;
    platform::Data bytes;
};

const Fixture& fixture(int count = kRecordCount)
{
    static std::map<int, std::unique_ptr<Fixture>> s_fixtures;
    auto& entry = s_fixtures[count];
    if (!entry)
        entry = std::make_unique<Fixture>(count);
    return *entry;
}

struct NodeDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};

void LibplistParse(benchmark::State& state)
{
    auto& bytes = fixture().bytes;
    for (auto _ : state) {
        plist_t root = nullptr;
        plist_from_bin(reinterpret_cast<const char*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()), &root);
        if (!root)
            state.SkipWithError("libplist could not parse the file");
        benchmark::DoNotOptimize(root);
        plist_free(root);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void OurParse(benchmark::State& state)
{
    auto& bytes = fixture().bytes;
    for (auto _ : state) {
        auto value = platform::parsePropertyList(bytes);
        if (!value || value->size() != kRecordCount)
            state.SkipWithError("the file did not parse to the records");
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void LibplistSerialize(benchmark::State& state)
{
    auto& bytes = fixture(static_cast<int>(state.range(0))).bytes;
    plist_t rawRoot = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()), &rawRoot);
    std::unique_ptr<void, NodeDeleter> root(rawRoot);
    for (auto _ : state) {
        char* output = nullptr;
        std::uint32_t length = 0;
        plist_to_bin(root.get(), &output, &length);
        benchmark::DoNotOptimize(output);
        std::free(output);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void OurSerialize(benchmark::State& state)
{
    auto& records = fixture(static_cast<int>(state.range(0))).records;
    for (auto _ : state) {
        auto bytes = platform::serializePropertyList(records);
        if (!bytes)
            state.SkipWithError("the records could not be serialised");
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * fixture(static_cast<int>(state.range(0))).bytes.size()));
}

} // namespace

BENCHMARK(LibplistParse)->Unit(benchmark::kMillisecond);
BENCHMARK(OurParse)->Unit(benchmark::kMillisecond);
BENCHMARK(LibplistSerialize)->Arg(10000)->Arg(kRecordCount)->Unit(benchmark::kMillisecond);
BENCHMARK(OurSerialize)->Arg(10000)->Arg(kRecordCount)->Unit(benchmark::kMillisecond);
