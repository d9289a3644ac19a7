#include "platform/foundation/BinaryPropertyListWriter.h"

#include "platform/foundation/BinaryPropertyListReader.h"
#include "platform/foundation/PropertyListRecords.h"
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

using platform::Array;
using platform::Data;
using platform::Date;
using platform::Dictionary;
using platform::Value;

namespace {

Data write(const Value& value)
{
    platform::BinaryPropertyListWriter writer;
    auto bytes = writer.write(value);
    EXPECT_TRUE(bytes) << writer.errorMessage();
    return bytes.value_or(Data {});
}

Value read(const Data& bytes)
{
    platform::BinaryPropertyListReader reader;
    auto value = reader.read(bytes);
    EXPECT_TRUE(value) << reader.errorMessage();
    return value.value_or(Value {});
}

std::uint64_t bigEndian(const Data& bytes, std::size_t offset, std::size_t size)
{
    std::uint64_t value = 0;
    for (std::size_t index = 0; index < size; ++index)
        value = (value << 8) | bytes.at(offset + index);
    return value;
}

struct Trailer {
    std::size_t offsetSize;
    std::size_t referenceSize;
    std::uint64_t objectCount;
    std::uint64_t topObject;
    std::uint64_t offsetTableOffset;
};

Trailer trailerOf(const Data& file)
{
    auto at = file.size() - 32;
    return { file.at(at + 6), file.at(at + 7), bigEndian(file, at + 8, 8), bigEndian(file, at + 16, 8),
        bigEndian(file, at + 24, 8) };
}

Data fromHex(std::string_view hex)
{
    Data bytes;
    for (std::size_t index = 0; index + 1 < hex.size(); index += 3)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(index, 2)), nullptr, 16)));
    return bytes;
}

// Big enough for two-byte references and four-byte offsets, with strings of all kinds shared
// between keys and values.
Value richRecord()
{
    Array strings;
    for (int index = 0; index < 400; ++index)
        strings.push_back(Value("item " + std::to_string(index % 300)));
    return Value {
        { "string", "Grüße, 世界 😀" },
        { "ascii", "string" },
        { "largest", std::numeric_limits<std::int64_t>::max() },
        { "smallest", std::numeric_limits<std::int64_t>::min() },
        { "counts", Array { Value(0), Value(255), Value(256), Value(65536), Value(4294967296LL), Value(-1) } },
        { "real", -3.25 },
        { "flags", Array { Value(true), Value(false), Value(true) } },
        { "date", Date::fromTimeIntervalSinceReferenceDate(736257600.5) },
        { "old date", Date::fromTimeIntervalSinceReferenceDate(-31622401) },
        { "icon", Data(70000, 0xAB) },
        { "strings", strings },
        { "nested", Value { { "records", Array { Value { { "ascii", "string" } }, Value(Dictionary {}) } } } },
    };
}

// Python's plistlib reads the same record in PropertyListInteroperabilityTests.
TEST(BinaryPropertyListWriter, WidensReferencesAndOffsetsForALargeRecord)
{
    auto record = richRecord();
    auto bytes = write(record);
    auto trailer = trailerOf(bytes);
    EXPECT_EQ(trailer.offsetSize, 4u);
    EXPECT_EQ(trailer.referenceSize, 2u);
    EXPECT_EQ(read(bytes), record);
}

TEST(BinaryPropertyListWriter, WritesEqualStringsAndBooleansOnce)
{
    // Keys and values share: "a" and "b" are both. One array, three dictionaries, "a", "b",
    // "flag" and true.
    Value record { { "a", "b" }, { "b", "a" }, { "flag", true } };
    Value records = Array { record, record, record };
    auto bytes = write(records);
    EXPECT_EQ(trailerOf(bytes).objectCount, 8u);
    EXPECT_EQ(read(bytes), records);

    // Strings that differ only in case or in a trailing letter stay apart.
    Value similar = Array { Value("x"), Value("X"), Value("x "), Value("x") };
    auto similarBytes = write(similar);
    EXPECT_EQ(trailerOf(similarBytes).objectCount, 4u);
    EXPECT_EQ(read(similarBytes), similar);

    // A long run of strings, each looked up well after its slot was asked for, and records whose
    // values are strings that other records have as keys.
    Array run;
    for (int index = 0; index < 50; ++index)
        run.push_back(Value(std::string(1 + index % 3, 'r')));
    for (int index = 0; index < 10; ++index)
        run.push_back(Value { { "r", "rr" }, { "rrr", "r" } });
    Value runValue = std::move(run);
    auto runBytes = write(runValue);
    EXPECT_EQ(trailerOf(runBytes).objectCount, 1u + 3u + 10u);
    EXPECT_EQ(read(runBytes), runValue);
}

struct EncodingCase {
    const char* name;
    Value value;
    std::string_view hex; // the object's bytes
};

class ObjectEncodings : public testing::TestWithParam<EncodingCase> { };

TEST_P(ObjectEncodings, TakeTheSmallestFormThatHoldsTheValue)
{
    auto bytes = write(GetParam().value);
    auto trailer = trailerOf(bytes);
    ASSERT_EQ(trailer.objectCount, 1u);
    EXPECT_EQ(Data(bytes.begin() + 8, bytes.begin() + static_cast<std::ptrdiff_t>(trailer.offsetTableOffset)),
        fromHex(GetParam().hex));
}

INSTANTIATE_TEST_SUITE_P(Samples, ObjectEncodings,
    testing::Values(EncodingCase { "Zero", Value(0), "10 00" }, EncodingCase { "OneByteLimit", Value(255), "10 ff" },
        EncodingCase { "TwoBytes", Value(256), "11 01 00" }, EncodingCase { "TwoByteLimit", Value(65535), "11 ff ff" },
        EncodingCase { "FourBytes", Value(65536), "12 00 01 00 00" },
        EncodingCase { "FourByteLimit", Value(4294967295LL), "12 ff ff ff ff" },
        EncodingCase { "EightBytes", Value(4294967296LL), "13 00 00 00 01 00 00 00 00" },
        EncodingCase { "NegativeTakesEightBytes", Value(-1), "13 ff ff ff ff ff ff ff ff" },
        EncodingCase { "Real", Value(1.5), "23 3f f8 00 00 00 00 00 00" }, EncodingCase { "True", Value(true), "09" },
        EncodingCase { "False", Value(false), "08" },
        EncodingCase { "Date", Value(Date::fromTimeIntervalSinceReferenceDate(-1.5)), "33 bf f8 00 00 00 00 00 00" },
        EncodingCase { "ASCII", Value("abc"), "53 61 62 63" },
        EncodingCase { "FourteenLetters", Value("abcdefghijklmn"), "5e 61 62 63 64 65 66 67 68 69 6a 6b 6c 6d 6e" },
        EncodingCase { "FifteenLettersTakeALengthInteger", Value("abcdefghijklmno"),
            "5f 10 0f 61 62 63 64 65 66 67 68 69 6a 6b 6c 6d 6e 6f" },
        EncodingCase { "NonASCIIIsUTF16", Value("aé"), "62 00 61 00 e9" },
        EncodingCase { "SurrogatePair", Value("😀"), "62 d8 3d de 00" },
        EncodingCase { "FirstCodePointBeyondSixteenBits", Value("\U00010000"), "62 d8 00 dc 00" },
        EncodingCase { "MalformedUTF8BecomesAReplacementCharacter", Value("a\xff"), "62 00 61 ff fd" },
        EncodingCase { "Data", Value(Data { 1, 2 }), "42 01 02" }, EncodingCase { "EmptyData", Value(Data {}), "40" },
        EncodingCase { "EmptyArray", Value(Array {}), "a0" },
        EncodingCase { "EmptyDictionary", Value(Dictionary {}), "d0" }),
    [](const auto& info) { return std::string(info.param.name); });

struct SizeCase {
    const char* name;
    Value value;
    std::size_t offsetSize;
    std::size_t referenceSize;
};

class TableSizes : public testing::TestWithParam<SizeCase> { };

Value integers(int count)
{
    Array elements;
    for (int index = 0; index < count; ++index)
        elements.push_back(Value(index));
    return Value(std::move(elements));
}

TEST_P(TableSizes, GrowOnlyAtTheirLimits)
{
    auto bytes = write(GetParam().value);
    auto trailer = trailerOf(bytes);
    EXPECT_EQ(trailer.offsetSize, GetParam().offsetSize);
    EXPECT_EQ(trailer.referenceSize, GetParam().referenceSize);
    EXPECT_EQ(read(bytes), GetParam().value);
}

// A data object of n bytes from offset 8 takes a marker and a length integer of 2 bytes (n up to
// 255) or 3 bytes (up to 65535): the offset table starts at 11 + n or 12 + n. References must
// hold the object count itself, which other readers check.
INSTANTIATE_TEST_SUITE_P(Samples, TableSizes,
    testing::Values(SizeCase { "TableAt255", Value(Data(244, 1)), 1, 1 },
        SizeCase { "TableAt256", Value(Data(245, 1)), 2, 1 }, SizeCase { "TableAt65536", Value(Data(65524, 1)), 4, 1 },
        SizeCase { "ObjectCount255", integers(254), 2, 1 }, SizeCase { "ObjectCount256", integers(255), 2, 2 },
        SizeCase { "ObjectCount65536", integers(65535), 4, 4 }),
    [](const auto& info) { return std::string(info.param.name); });

// Records as the stores keep them, in every shape an array of them takes: dictionaries of none to
// forty entries (string values anywhere among them, shared between records and with keys, long
// texts and data), with other values and nested lists of records between them.
Value mixedRecords(int count, const std::string& prefix)
{
    Array records;
    for (int index = 0; index < count; ++index) {
        Dictionary record;
        auto entries = index % 11 == 10 ? 40 : index % 9;
        for (int entry = 0; entry < entries; ++entry) {
            auto key = "k" + std::to_string((entry * 7 + index) % 50);
            switch ((index + entry) % 5) {
            case 0:
                record.emplace(key, prefix + std::to_string(index));
                break;
            case 1:
                record.emplace(key, "k" + std::to_string(index % 13));
                break;
            case 2:
                record.emplace(key, Value(Data(index % 300, static_cast<std::uint8_t>(index))));
                break;
            case 3:
                record.emplace(key, index % 4 == 0);
                break;
            default:
                record.emplace(key, std::string(index % 200, 'x') + "é");
            }
        }
        if (index % 17 == 16)
            records.push_back(Value(prefix + " alone " + std::to_string(index)));
        else if (index % 23 == 22)
            records.push_back(Value(Array { Value(record), Value(Dictionary {}), Value(record) }));
        else
            records.push_back(Value(std::move(record)));
    }
    return Value(std::move(records));
}

// The objects a value takes when equal strings and equal booleans are written once.
std::size_t distinctObjects(const Value& value)
{
    std::set<std::string> strings;
    std::set<bool> booleans;
    std::size_t others = 0;
    auto count = [&](const Value& item, auto& self) -> void {
        if (auto* text = item.string())
            strings.insert(*text);
        else if (item.isBoolean())
            booleans.insert(item.boolValue());
        else
            ++others;
        if (auto* elements = item.array())
            for (auto& element : *elements)
                self(element, self);
        if (auto* entries = item.dictionary()) {
            for (auto& [key, member] : *entries) {
                strings.insert(key);
                self(member, self);
            }
        }
    };
    count(value, count);
    return strings.size() + booleans.size() + others;
}

// Bytes as a thread's first write makes them, with tables of its own.
Data writeOnAFreshThread(const Value& value)
{
    Data bytes;
    std::thread([&] { bytes = write(value); }).join();
    return bytes;
}

// Many records, whose nodes and strings are loaded ahead of their turn, written into a file of
// many megabytes: each string once, and the file read back whole.
TEST(BinaryPropertyListWriter, WritesLongListsOfRecordsOfEveryShape)
{
    auto records = mixedRecords(6000, "https://www.example.com/articles/");
    auto bytes = write(records);
    EXPECT_GT(bytes.size(), 1u << 20);
    EXPECT_EQ(trailerOf(bytes).objectCount, distinctObjects(records));
    EXPECT_EQ(read(bytes), records);
}

// A settings file of one record with many keys: every key is numbered before the first value, so
// the references widen before any entry of the record is whole. From 65,534 keys on, that is at
// the first value.
TEST(BinaryPropertyListWriter, WritesAWideRecordWholeInMemory)
{
    for (int keys : { 65534, 100000 }) {
        Dictionary entries;
        for (int key = 0; key < keys; ++key)
            entries.emplace("setting " + std::to_string(key), Value(std::int64_t { key }));
        Value record(std::move(entries));
        auto bytes = write(record);
        EXPECT_EQ(trailerOf(bytes).referenceSize, 4u) << keys;
        EXPECT_LT(bytes.size(), std::size_t { 64 } << 20) << keys;
        EXPECT_EQ(read(bytes), record) << keys;
    }
}

// The writer keeps its tables from one write to the next on a thread: what a write left in them
// must not show in the next, smaller or larger.
TEST(BinaryPropertyListWriter, WritesTheSameBytesWhateverCameBefore)
{
    auto large = richRecord();
    Value small { { "a", "b" }, { "flag", true }, { "list", Array { Value("b"), Value(false) } } };
    // Enough strings to grow the string table several times over.
    auto many = mixedRecords(3000, "first ");
    auto otherMany = mixedRecords(3000, "second ");
    std::vector<Data> fresh;
    for (auto* value : { &large, &small, &many, &otherMany })
        fresh.push_back(writeOnAFreshThread(*value));
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(write(large), fresh[0]);
        EXPECT_EQ(write(small), fresh[1]);
        EXPECT_EQ(write(many), fresh[2]);
        EXPECT_EQ(write(otherMany), fresh[3]);
        EXPECT_EQ(write(small), fresh[1]);
    }
    EXPECT_EQ(read(fresh[1]), small);
    EXPECT_EQ(read(fresh[3]), otherMany);
}

// The pieces of a streamed write, put together where the writer says they go.
struct Streamed {
    bool written { false };
    Data bytes;
    std::size_t largestPiece { 0 };
    std::size_t piecesBytes { 0 };
};

Streamed writeStreamed(const Value& value)
{
    Streamed result;
    platform::BinaryPropertyListWriter writer;
    result.written = writer.write(value, [&result](std::uint64_t offset, std::span<const std::uint8_t> piece) {
        if (result.bytes.size() < offset + piece.size())
            result.bytes.resize(offset + piece.size());
        std::copy(piece.begin(), piece.end(), result.bytes.begin() + static_cast<std::ptrdiff_t>(offset));
        result.largestPiece = std::max(result.largestPiece, piece.size());
        result.piecesBytes += piece.size();
        return true;
    });
    EXPECT_TRUE(result.written) << writer.errorMessage();
    return result;
}

// A file streamed in pieces is the file written whole, byte for byte, whatever crosses the end of
// a piece: a list of records of many megabytes, data far larger than a piece, and an array whose
// references alone fill several. Each byte comes once, and no piece holds most of a large file.
TEST(BinaryPropertyListWriter, StreamsTheBytesItWritesWholeInBoundedPieces)
{
    Data large(3 << 20);
    for (std::size_t index = 0; index < large.size(); ++index)
        large[index] = static_cast<std::uint8_t>(index * 13 % 251);
    struct Case {
        const char* name;
        Value value;
        bool isLarge;
    };
    std::vector<Case> cases;
    cases.push_back({ "small record", richRecord(), false });
    cases.push_back({ "records", mixedRecords(6000, "https://www.example.com/articles/"), true });
    cases.push_back({ "large data", Value(Array { Value("before"), Value(large), Value("after") }), true });
    cases.push_back({ "many references", integers(300000), true });
    for (auto& [name, value, isLarge] : cases) {
        SCOPED_TRACE(name);
        auto whole = write(value);
        auto streamed = writeStreamed(value);
        EXPECT_EQ(streamed.bytes, whole);
        EXPECT_EQ(streamed.piecesBytes, whole.size());
        if (isLarge)
            EXPECT_LT(streamed.largestPiece, whole.size() / 4);
    }
}

// Streamed pieces that cover the file once, put together where the writer says they go; empty
// if a piece overlaps another or a byte is missing.
Data coveredOnce(const Streamed& streamed, const Value& value)
{
    std::vector<int> times(streamed.bytes.size());
    platform::BinaryPropertyListWriter writer;
    writer.write(value, [&times](std::uint64_t offset, std::span<const std::uint8_t> piece) {
        for (std::size_t index = offset; index < offset + piece.size(); ++index)
            ++times[index];
        return true;
    });
    if (!std::ranges::all_of(times, [](int count) { return count == 1; }))
        return {};
    return streamed.bytes;
}

// Nested `levels` deep, each level a large data value before the next and integers after it: the
// containers' references are filled long after their bytes left a piece, at every level.
Value deepListsOfData(int levels, int integersPerLevel)
{
    Value value = Array {};
    for (int level = 0; level < levels; ++level) {
        Array elements { Value(Data(2000, static_cast<std::uint8_t>(level))), std::move(value) };
        for (int index = 0; index < integersPerLevel; ++index)
            elements.push_back(Value(level * 1000 + index));
        value = level % 2 ? Value(Dictionary { { "k", Value(std::move(elements)) }, { "shared", "k" } })
                          : Value(std::move(elements));
    }
    return value;
}

// A write holds its bytes while the size of its references is not known, and narrows them to
// one or two bytes if it ends with few objects. A streamed write sends what it held once more
// objects come (four-byte references), and counts first a value of few objects but more bytes
// than it may hold: each way, the bytes are those of the write in memory, which only narrows.
TEST(BinaryPropertyListWriter, StreamsTheSameBytesWhenTheReferencesSizeIsKnownLateOrCountedFirst)
{
    struct Case {
        const char* name;
        Value value;
        std::size_t referenceSize;
    };
    Data large(3 << 20, 0x5A);
    std::vector<Case> cases;
    cases.push_back({ "the most objects of two-byte references", integers(65534), 2 });
    cases.push_back({ "the fewest objects of four-byte references", integers(65535), 4 });
    cases.push_back({ "few objects, many bytes",
        Value(Array { Value("shared"), Value(large), Value { { "shared", Value(large) }, { "k", "shared" } },
            Value("shared") }),
        1 });
    Array beyond { Value(Data(5 << 20, 1)), Value("k") };
    for (int index = 0; index < 140000; ++index)
        beyond.push_back(index % 2 ? Value(index) : Value("k"));
    cases.push_back({ "many bytes, then many objects", Value(std::move(beyond)), 4 });
    cases.push_back({ "containers open at every depth", deepListsOfData(300, 250), 4 });
    cases.push_back({ "containers open at every depth, few objects", deepListsOfData(300, 3), 2 });
    for (auto& [name, value, referenceSize] : cases) {
        SCOPED_TRACE(name);
        auto whole = write(value);
        EXPECT_EQ(trailerOf(whole).referenceSize, referenceSize);
        EXPECT_EQ(trailerOf(whole).objectCount, distinctObjects(value));
        EXPECT_EQ(read(whole), value);
        auto streamed = writeStreamed(value);
        EXPECT_EQ(coveredOnce(streamed, value), whole);
        EXPECT_LE(streamed.largestPiece, 256u << 10);
    }
}

// A sink that refuses a piece (a full disk) fails the write, and is not asked again; a value that
// cannot be written fails as it does in memory, before any piece.
TEST(BinaryPropertyListWriter, AStreamedWriteStopsAtTheFirstRefusedPiece)
{
    platform::BinaryPropertyListWriter writer;
    int pieces = 0;
    EXPECT_FALSE(writer.write(mixedRecords(6000, "refused "), [&pieces](std::uint64_t, std::span<const std::uint8_t>) {
        ++pieces;
        return pieces < 2;
    }));
    EXPECT_EQ(pieces, 2);
    EXPECT_NE(writer.errorMessage().find("refused its bytes"), std::string::npos) << writer.errorMessage();

    Value unwritable { { "list", Array { Value(1), Value(std::string("a\0b", 3)) } } };
    pieces = 0;
    EXPECT_FALSE(writer.write(unwritable, [&pieces](std::uint64_t, std::span<const std::uint8_t>) {
        ++pieces;
        return true;
    }));
    EXPECT_EQ(pieces, 0);
    auto streamedMessage = writer.errorMessage();
    EXPECT_FALSE(writer.write(unwritable));
    EXPECT_EQ(streamedMessage, writer.errorMessage());

    // The same where the write counts first, after holding more bytes than it may.
    Value unwritableAfterData { { "data", Value(Data(5 << 20, 1)) }, { "list", Array { Value(std::string("a\0b", 3)) } } };
    EXPECT_FALSE(writer.write(unwritableAfterData, [&pieces](std::uint64_t, std::span<const std::uint8_t>) {
        ++pieces;
        return true;
    }));
    EXPECT_EQ(pieces, 0);
    streamedMessage = writer.errorMessage();
    EXPECT_FALSE(writer.write(unwritableAfterData));
    EXPECT_EQ(streamedMessage, writer.errorMessage());
    EXPECT_NE(streamedMessage.find("\"list[0]\""), std::string::npos) << streamedMessage;
}

TEST(BinaryPropertyListWriter, RoundTripsValuesAtTheEdgesOfTheirTypes)
{
    std::string longUnicode;
    for (int index = 0; index < 70000; ++index)
        longUnicode += index % 2 ? "ж" : "😀";
    Value record {
        { "largest", std::numeric_limits<std::int64_t>::max() },
        { "smallest", std::numeric_limits<std::int64_t>::min() },
        { "negative zero", -0.0 },
        { "infinity", std::numeric_limits<double>::infinity() },
        { "denormal", std::numeric_limits<double>::denorm_min() },
        { "distant past", Date::distantPast() },
        { "distant future", Date::distantFuture() },
        { "", "" },
        { "ключ", "ключ" },
        { "long unicode", longUnicode },
        { "empties", Array { Value(Array {}), Value(Dictionary {}), Value(Data {}), Value("") } },
    };
    auto back = read(write(record));
    EXPECT_EQ(back, record);
    EXPECT_TRUE(std::signbit(back["negative zero"].realValue()));

    auto notANumber = read(write(Value(Array { Value(std::nan("")) })));
    EXPECT_TRUE(std::isnan(notANumber[0].realValue()));
}

TEST(BinaryPropertyListWriter, WritesNestingToTheDepthTheReaderAllows)
{
    // An array's records take a path of their own: a dictionary at the bottom as well.
    for (auto innermost : { Value(Array {}), Value(Dictionary {}) }) {
        Value deepest = std::move(innermost);
        for (int level = 1; level < 513; ++level)
            deepest = Array { std::move(deepest) };
        EXPECT_EQ(read(write(deepest)), deepest);

        platform::BinaryPropertyListWriter writer;
        EXPECT_FALSE(writer.write(Value(Array { deepest })));
        EXPECT_NE(writer.errorMessage().find("nested too deeply"), std::string::npos) << writer.errorMessage();
    }

    // Records in arrays in records, all the way down: each level counts, whichever path writes it.
    auto alternating = [](int levels) {
        Value value = Array {};
        for (int level = 1; level < levels; ++level)
            value = level % 2 ? Value(Dictionary { { "k", std::move(value) } }) : Value(Array { std::move(value) });
        return value;
    };
    EXPECT_EQ(read(write(alternating(513))), alternating(513));
    platform::BinaryPropertyListWriter writer;
    EXPECT_FALSE(writer.write(alternating(514)));
    EXPECT_NE(writer.errorMessage().find("nested too deeply"), std::string::npos) << writer.errorMessage();
}

// Records as their holder keeps them, given to the writer one at a time: each entry a key and a
// text, a Boolean, an integer or a list of texts, in the order of the keys.
using HeldMember = std::variant<std::string, bool, std::int64_t, std::vector<std::string>>;
using HeldRecord = std::vector<std::pair<std::string, HeldMember>>;

class HeldRecords final : public platform::PropertyListRecords {
public:
    explicit HeldRecords(std::vector<HeldRecord> records)
        : m_records(std::move(records))
    {
    }

    std::size_t count() const override { return m_records.size(); }

    void members(std::size_t index, std::vector<Member>& members) const override
    {
        members.clear();
        for (auto& [key, held] : m_records[index]) {
            if (auto* text = std::get_if<std::string>(&held))
                members.push_back({ &key, text });
            else if (auto* flag = std::get_if<bool>(&held))
                members.push_back({ &key, *flag });
            else if (auto* integer = std::get_if<std::int64_t>(&held))
                members.push_back({ &key, *integer });
            else
                members.push_back({ &key, std::span<const std::string>(std::get<std::vector<std::string>>(held)) });
        }
    }

    // The same records as an Array of Dictionary values.
    Value value() const
    {
        Array records;
        for (auto& record : m_records) {
            Dictionary entries;
            for (auto& [key, held] : record) {
                entries.emplace(key,
                    std::visit(
                        [](const auto& member) {
                            if constexpr (std::is_same_v<std::decay_t<decltype(member)>, std::vector<std::string>>)
                                return Value(Array(member.begin(), member.end()));
                            else
                                return Value(member);
                        },
                        held));
            }
            records.push_back(Value(std::move(entries)));
        }
        return Value(std::move(records));
    }

private:
    std::vector<HeldRecord> m_records;
};

// Written from their holder, records are the file of their Dictionary values byte for byte, in
// memory and streamed: a few (references of one byte), so many that the references widen in the
// middle of the write, and a few of many bytes, which a streamed write counts first.
TEST(BinaryPropertyListWriter, WritesRecordsGivenOneAtATimeAsTheirDictionaries)
{
    struct Case {
        const char* name;
        std::vector<HeldRecord> records;
        std::size_t referenceSize;
    };
    std::vector<Case> cases;
    cases.push_back({ "a few",
        { { { "action", std::int64_t { 0 } }, { "domains", std::vector<std::string> { "a.example", "action" } },
              { "enabled", true }, { "filter", std::string("ads") } },
            {},
            { { "ads", std::string("action") }, { "domains", std::vector<std::string> {} }, { "enabled", false },
                { "large", std::int64_t { 4294967296LL } }, { "negative", std::int64_t { -1 } },
                { "text", std::string("Grüße 😀") } },
            { { "action", std::int64_t { 256 } }, { "enabled", true }, { "filter", std::string("ads") } } },
        1 });
    std::vector<HeldRecord> many;
    for (int index = 0; index < 30000; ++index)
        many.push_back(
            { { "enabled", index % 3 == 0 }, { "filter", std::string("ads") + std::to_string(index % 20000) },
                { "loadtype", std::int64_t { index % 300 } } });
    cases.push_back({ "more objects than two-byte references number", std::move(many), 4 });
    cases.push_back({ "few objects, many bytes",
        { { { "filter", std::string(3 << 20, 'a') } }, { { "filter", std::string(3 << 20, 'b') } } }, 1 });
    for (auto& [name, held, referenceSize] : cases) {
        SCOPED_TRACE(name);
        HeldRecords records(std::move(held));
        auto value = records.value();
        auto whole = write(value);
        platform::BinaryPropertyListWriter writer;
        EXPECT_EQ(writer.write(records), whole) << writer.errorMessage();
        EXPECT_EQ(trailerOf(whole).referenceSize, referenceSize);
        Data streamed;
        EXPECT_TRUE(writer.write(records, [&streamed](std::uint64_t offset, std::span<const std::uint8_t> piece) {
            if (streamed.size() < offset + piece.size())
                streamed.resize(offset + piece.size());
            std::copy(piece.begin(), piece.end(), streamed.begin() + static_cast<std::ptrdiff_t>(offset));
            return true;
        })) << writer.errorMessage();
        EXPECT_EQ(streamed, whole);
        EXPECT_EQ(read(whole), value);
    }
}

// Records in the place of arrays inside a value (a group's among small groups, in a dictionary
// among others) are the file of the value whose arrays hold their Dictionary values, byte for byte,
// in memory and streamed: few objects, and so many records that the references widen midway.
TEST(BinaryPropertyListWriter, WritesRecordsInThePlaceOfArraysOfAValue)
{
    std::vector<HeldRecord> many;
    for (int index = 0; index < 30000; ++index)
        many.push_back({ { "enabled", index % 2 == 0 }, { "filter", std::string("ads") + std::to_string(index) } });
    HeldRecords large(std::move(many));
    HeldRecords small({ { { "domains", std::vector<std::string> { "a.example" } }, { "enabled", true } } });
    for (auto* records : { &small, &large }) {
        SCOPED_TRACE(records->count());
        Value value = Array { Value { { "filters", Array {} }, { "id", "first" } }, Value { { "id", "empty" }, { "filters", Array {} } },
            Value { { "nested", Value { { "filters", Array {} }, { "title", "a.example" } } } } };
        auto& groups = *value.array();
        auto* first = &groups[0].dictionary()->at("filters");
        auto* nested = &groups[2].dictionary()->at("nested").dictionary()->at("filters");
        std::vector<platform::PropertyListRecordsPlacement> placements { { first, records }, { nested, &small } };

        Value whole = value;
        whole.array()->at(0).dictionary()->at("filters") = records->value();
        whole.array()->at(2).dictionary()->at("nested").dictionary()->at("filters") = small.value();
        auto expected = write(whole);
        platform::BinaryPropertyListWriter writer;
        EXPECT_EQ(writer.write(value, placements), expected) << writer.errorMessage();
        Data streamed;
        EXPECT_TRUE(writer.write(value, placements, [&streamed](std::uint64_t offset, std::span<const std::uint8_t> piece) {
            if (streamed.size() < offset + piece.size())
                streamed.resize(offset + piece.size());
            std::copy(piece.begin(), piece.end(), streamed.begin() + static_cast<std::ptrdiff_t>(offset));
            return true;
        })) << writer.errorMessage();
        EXPECT_EQ(streamed, expected);
        EXPECT_EQ(read(expected), whole);
        EXPECT_EQ(platform::binaryPropertyListSize(value, placements), expected.size()) << "counted, never kept";

        // Records placed at an array the value does not hold (a copy's) are refused, not lost.
        auto copy = value;
        EXPECT_FALSE(writer.write(copy, placements));
        EXPECT_NE(writer.errorMessage().find("no array"), std::string::npos) << writer.errorMessage();
    }
}

// What no Dictionary could hold, keys out of order or twice, is refused rather than written in
// another order; a text the format cannot hold is refused as in a Dictionary, at the same place.
TEST(BinaryPropertyListWriter, RefusesRecordsThatNoDictionaryWouldWrite)
{
    platform::BinaryPropertyListWriter writer;
    for (auto keys : { std::vector<std::string> { "b", "a" }, std::vector<std::string> { "a", "a" } }) {
        HeldRecords records({ { { "a", true } }, { { keys[0], true }, { keys[1], false } } });
        EXPECT_FALSE(writer.write(records));
        EXPECT_EQ(writer.errorMessage(),
            "Cannot write a record whose keys are not in order at \"[1]." + keys[1] + "\" in a property list");
    }

    HeldRecords withNUL(
        { { { "a", true } }, { { "list", std::vector<std::string> { "x", std::string("a\0b", 3) } } } });
    EXPECT_FALSE(writer.write(withNUL));
    auto message = writer.errorMessage();
    EXPECT_FALSE(writer.write(withNUL.value()));
    EXPECT_EQ(message, writer.errorMessage());
    EXPECT_NE(message.find("\"[1].list[1]\""), std::string::npos) << message;
}

} // namespace
