// Loading and saving a large binary property list: our conversion to and from Value
// beside libplist's own parse and serialise of the same bytes, which it is built on.
// Goal: the conversion adds under 50 % to libplist's time.

#include "platform/foundation/PropertyList.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fmt/core.h>
#include <memory>
#include <plist/plist.h>

namespace {

constexpr int kRecordCount = 50000;

// Records of six keys, one of each scalar type, as the stores keep them.
platform::Value makeRecords()
{
    platform::Array records;
    records.reserve(kRecordCount);
    for (int index = 0; index < kRecordCount; ++index) {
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
    platform::Value records = makeRecords();
    platform::Data bytes = platform::serializePropertyList(records).value();
};

const Fixture& fixture()
{
    static const Fixture s_fixture;
    return s_fixture;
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
    auto& bytes = fixture().bytes;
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
    auto& records = fixture().records;
    for (auto _ : state) {
        auto bytes = platform::serializePropertyList(records);
        if (!bytes)
            state.SkipWithError("the records could not be serialised");
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture().bytes.size()));
}

} // namespace

BENCHMARK(LibplistParse)->Unit(benchmark::kMillisecond);
BENCHMARK(OurParse)->Unit(benchmark::kMillisecond);
BENCHMARK(LibplistSerialize)->Unit(benchmark::kMillisecond);
BENCHMARK(OurSerialize)->Unit(benchmark::kMillisecond);
