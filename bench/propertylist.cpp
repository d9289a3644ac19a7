// Reading and writing large property lists with our codecs, straight between the bytes and Value.
// Goals, read from the same run:
// - XML and binary reads of a dictionary of 10,000 and of 800,000 keys: the XML time per key at
//   800,000 within 1.5x of that at 10,000 (linear), and XML within 4x of binary on the same keys.
// - The binary write per record at 1,000,000 records within 1.5x of that at 10,000, as the stores
//   write their records: into a file (BM_WriteBinaryRecordsToFile). BM_WriteBinaryRecords times the
//   write into bytes in memory, which the callers that need the bytes themselves use; its 1,000,000
//   records fill 172 MB of fresh memory that the file write never touches.
// - Hostile XML files whose one node (a comment, processing instruction, CDATA section, element name
//   or attribute list; forms 0 to 4) grows from 4 MiB to 64 MiB: each read, or refused, in time
//   linear in the file: under 5 s at 64 MiB, the bytes per second there within 6x of those at
//   4 MiB (a square would be 16x; the copies of a large text, not the parser, cost the rest). A
//   comment (form 0), which is skipped and never copied, within 1.5x.
//   libxml2's streaming reader, fed in chunks, took 150 s for each of the first three at 16 MiB,
//   and 23 s for 1 MiB of attributes.
// Items per second are keys or records, so the rows compare directly.

#include "platform/foundation/PropertyList.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fmt/core.h>
#include <map>
#include <memory>
#include <utility>

namespace {

// Records of six keys, one of each scalar type, as the stores keep them.
platform::Value makeRecord(int index)
{
    platform::Data icon(16);
    for (std::size_t byte = 0; byte < icon.size(); ++byte)
        icon[byte] = static_cast<std::uint8_t>(index + byte * 7);
    return platform::Value {
        { "title", fmt::format("https://www.example.com/articles/{}/index.html", index) },
        { "visitCount", index * 37 },
        { "score", index * 0.25 - 100 },
        { "isFavorite", index % 3 == 0 },
        { "lastVisited", platform::Date::fromTimeIntervalSinceReferenceDate(736257600 + index * 61.0) },
        { "icon", std::move(icon) },
    };
}

platform::Value makeRecords(int count)
{
    platform::Array records;
    records.reserve(count);
    for (int index = 0; index < count; ++index)
        records.push_back(makeRecord(index));
    return platform::Value(std::move(records));
}

// One dictionary of `count` keys, each to a short text: the shape of a large cookie jar or
// defaults file, where every key is a new one.
platform::Value makeKeys(int count)
{
    platform::Dictionary entries;
    for (int index = 0; index < count; ++index)
        entries.emplace_hint(entries.end(), fmt::format("key{:07}", index), fmt::format("value {}", index));
    return platform::Value(std::move(entries));
}

struct Encoded {
    platform::Data binary;
    platform::Data xml;
};

const Encoded& keysFile(int count)
{
    static std::map<int, std::unique_ptr<Encoded>> s_files;
    auto& entry = s_files[count];
    if (!entry) {
        auto value = makeKeys(count);
        entry = std::make_unique<Encoded>(Encoded { platform::serializePropertyList(value).value(),
            platform::serializePropertyList(value, platform::PropertyListFormat::XML).value() });
    }
    return *entry;
}

void read(benchmark::State& state, const platform::Data& bytes)
{
    auto count = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        auto value = platform::parsePropertyList(bytes);
        if (!value || value->size() != count)
            state.SkipWithError("the file did not read back to its keys");
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_ReadBinaryKeys(benchmark::State& state) { read(state, keysFile(static_cast<int>(state.range(0))).binary); }
void BM_ReadXMLKeys(benchmark::State& state) { read(state, keysFile(static_cast<int>(state.range(0))).xml); }

void BM_WriteBinaryRecords(benchmark::State& state)
{
    auto count = static_cast<int>(state.range(0));
    auto records = makeRecords(count);
    std::size_t size = 0;
    for (auto _ : state) {
        auto bytes = platform::serializePropertyList(records);
        if (!bytes)
            state.SkipWithError("the records could not be written");
        size = bytes->size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * count);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// A folder of its own for the files written, removed at the end: in memory (/dev/shm) where the
// system has one, so that the figure is the writer's and the copy into the page cache, not a
// disk's. The stores flush each file; flushing 170 MB to a disk that other programs share
// would time the disk, and its cost per byte does not depend on the writer.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::error_code error;
        auto parent = std::filesystem::is_directory("/dev/shm", error) ? std::filesystem::path("/dev/shm")
                                                                      : std::filesystem::temp_directory_path();
        std::string pattern = (parent / "vu-bench-propertylist-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code error;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, error);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

void BM_WriteBinaryRecordsToFile(benchmark::State& state)
{
    auto count = static_cast<int>(state.range(0));
    auto records = makeRecords(count);
    ScratchFolder folder;
    if (folder.path().empty()) {
        state.SkipWithError("no folder for the file");
        return;
    }
    auto file = folder.path() / "records.plist";
    for (auto _ : state) {
        if (!platform::writePropertyListFile(file, records))
            state.SkipWithError("the records could not be written");
    }
    std::error_code error;
    auto size = std::filesystem::file_size(file, error);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * count);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (error ? 0 : size)));
}

// A property list whose one node of each hostile form is `size` bytes long.
enum class HostileForm { Comment, ProcessingInstruction, CDATA, ElementName, Attributes };

std::string hostileXML(HostileForm form, std::size_t size)
{
    std::string filler(size, 'a');
    switch (form) {
    case HostileForm::Comment:
        return "<plist version=\"1.0\"><!--" + filler + "--><true/></plist>";
    case HostileForm::ProcessingInstruction:
        return "<plist version=\"1.0\"><?pi " + filler + "?><true/></plist>";
    case HostileForm::CDATA:
        return "<plist version=\"1.0\"><string><![CDATA[" + filler + "]]></string></plist>";
    case HostileForm::ElementName:
        return "<plist version=\"1.0\"><" + filler + "/></plist>";
    case HostileForm::Attributes: {
        std::string attributes;
        for (std::size_t index = 0; attributes.size() < size; ++index)
            attributes += fmt::format(" a{}=\"\"", index);
        return "<plist version=\"1.0\"" + attributes + "><true/></plist>";
    }
    }
    return {};
}

void BM_ReadHostileXML(benchmark::State& state)
{
    auto text = hostileXML(static_cast<HostileForm>(state.range(0)), static_cast<std::size_t>(state.range(1)) << 20);
    platform::Data bytes(text.begin(), text.end());
    for (auto _ : state) {
        auto value = platform::parsePropertyList(bytes);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

} // namespace

BENCHMARK(BM_ReadHostileXML)
    ->ArgsProduct({ { 0, 1, 2, 3, 4 }, { 4, 16, 64 } })
    ->ArgNames({ "form", "MiB" })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBinaryKeys)->Arg(10000)->Arg(800000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadXMLKeys)->Arg(10000)->Arg(800000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteBinaryRecords)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteBinaryRecordsToFile)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);
