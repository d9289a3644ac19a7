#include "platform/foundation/PropertyList.h"

#include "platform/foundation/BinaryPropertyListReader.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyListFixtures.h"
#include "support/Bytes.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <thread>
#include <string>

namespace fs = std::filesystem;
using platform::Array;
using platform::Data;
using platform::Date;
using platform::Dictionary;
using platform::PropertyListFormat;
using platform::Value;

namespace {

Date referenceDate(double seconds) { return Date::fromTimeIntervalSinceReferenceDate(seconds); }

// What tests/fixtures/plist/make-fixtures.py wrote.
Value fixtureRecord()
{
    return Value {
        { "string", "Grüße, 世界 😀" },
        { "ascii", "plain text" },
        { "integer", 42 },
        { "negative", -7 },
        { "largest", std::numeric_limits<std::int64_t>::max() },
        { "smallest", std::numeric_limits<std::int64_t>::min() },
        { "real", -3.25 },
        { "yes", true },
        { "no", false },
        { "after2001", referenceDate(736257600) },
        { "before2001", referenceDate(-31622401) },
        { "data", Data { 0, 1, 2, 0xFE, 0xFF } },
        { "empty data", Data {} },
        { "list", Array { Value(1), Value("two"), Value(Array { Value(3.5) }), Value { { "four", 4 } } } },
        { "empty list", Array {} },
        { "empty dict", Dictionary {} },
        { "nested", Value { { "inner", Value { { "deepest", "value" } } } } },
    };
}

std::string nameOf(PropertyListFormat format) { return format == PropertyListFormat::Binary ? "Binary" : "XML"; }

TEST(PropertyList, ReadsBinaryAndXMLFilesOfAnotherWriterAsTheSameRecord)
{
    for (auto name : { "record.bplist", "record.xml.plist" }) {
        auto value = platform::parsePropertyList(vu::test::propertyListFixture(name));
        ASSERT_TRUE(value) << name << ": " << value.error().message;
        EXPECT_EQ(*value, fixtureRecord()) << name;
    }
}

class PropertyListFormats : public testing::TestWithParam<PropertyListFormat> { };

TEST_P(PropertyListFormats, RoundTripEveryTypeAndNesting)
{
    auto record = fixtureRecord();
    record.dictionary()->emplace("tiny real", 1e-300);
    record.dictionary()->emplace("key with ünïcode ✓", "and <markup> & \"quotes\"");
    record.dictionary()->emplace("records", Array { fixtureRecord(), fixtureRecord() });

    auto bytes = platform::serializePropertyList(record, GetParam());
    ASSERT_TRUE(bytes) << bytes.error().message;
    auto prefix = std::string_view(GetParam() == PropertyListFormat::Binary ? "bplist00" : "<?xml");
    EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + prefix.size()), prefix);

    auto back = platform::parsePropertyList(*bytes);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, record);
}

TEST_P(PropertyListFormats, RoundTripDatesFarFromTheReferenceDate)
{
    // libplist keeps dates in 32-bit seconds natively; these are the ones that do not fit
    // or sit on the edge.
    for (double seconds : { 0.0, -1.0, 2147483647.0, -2147483647.0, -2147483648.0, 2147483648.0, 3e9, -3e9,
             Date::distantFuture().timeIntervalSinceReferenceDate(),
             Date::distantPast().timeIntervalSinceReferenceDate() }) {
        Value value { { "date", referenceDate(seconds) } };
        auto bytes = platform::serializePropertyList(value, GetParam());
        ASSERT_TRUE(bytes);
        auto back = platform::parsePropertyList(*bytes);
        ASSERT_TRUE(back) << seconds;
        EXPECT_EQ((*back)["date"].dateValue().timeIntervalSinceReferenceDate(), seconds);
    }
}

INSTANTIATE_TEST_SUITE_P(BothFormats, PropertyListFormats,
    testing::Values(PropertyListFormat::Binary, PropertyListFormat::XML),
    [](const auto& info) { return nameOf(info.param); });

TEST(PropertyList, BinaryDatesKeepFractionsToTheMicrosecond)
{
    for (double seconds : { 736257600.5, -31622401.25, 736257600.123456, -31622401.654321, 0.75, -0.5, -0.000001 }) {
        auto bytes = platform::serializePropertyList(Value(Array { Value(referenceDate(seconds)) }));
        ASSERT_TRUE(bytes);
        auto back = platform::parsePropertyList(*bytes);
        ASSERT_TRUE(back);
        EXPECT_NEAR((*back)[0].dateValue().timeIntervalSinceReferenceDate(), seconds, 1.01e-6);
    }
}

struct BrokenCase {
    const char* name;
    const char* fixtureName; // or nullptr for the bytes below
    std::string_view bytes;
};

class BrokenPropertyLists : public testing::TestWithParam<BrokenCase> { };

TEST_P(BrokenPropertyLists, AreAnErrorNotAValue)
{
    auto& test = GetParam();
    auto value = platform::parsePropertyList(
        test.fixtureName ? vu::test::propertyListFixture(test.fixtureName) : vu::test::bytes(test.bytes));
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().domain, platform::kPropertyListErrorDomain);
    EXPECT_EQ(value.error().code, platform::kPropertyListReadError);
    EXPECT_FALSE(value.error().message.empty());
}

INSTANTIATE_TEST_SUITE_P(Samples, BrokenPropertyLists,
    testing::Values(BrokenCase { "TruncatedBinary", "truncated.bplist", {} },
        BrokenCase { "Garbage", "garbage.plist", {} }, BrokenCase { "XMLWithABadTag", "bad-tag.xml.plist", {} },
        BrokenCase { "Empty", nullptr, "" }, BrokenCase { "PlainText", nullptr, "just some words" },
        BrokenCase { "UnclosedXML", nullptr, "<plist><dict><key>a</key><string>b</string>" },
        BrokenCase { "MagicOnly", nullptr, "bplist00" },
        BrokenCase { "OtherBinaryVersion", nullptr, "bplist17 and whatever follows it in such a file" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PropertyList, EveryTruncationOfABinaryFileIsAnError)
{
    auto whole = vu::test::propertyListFixture("record.bplist");
    for (std::size_t length = 0; length < whole.size(); ++length)
        EXPECT_FALSE(platform::parsePropertyList(std::span(whole).first(length))) << length;
}

TEST(PropertyList, DamagedBinaryBytesNeverCrashTheReader)
{
    auto whole = vu::test::propertyListFixture("record.bplist");
    for (std::size_t index = 0; index < whole.size(); ++index) {
        for (std::uint8_t replacement : { 0x00, 0x7F, 0xFF }) {
            auto damaged = whole;
            damaged[index] = replacement;
            // Some damage still decodes (a changed letter); all that counts is a clean answer.
            (void)platform::parsePropertyList(damaged);
        }
    }
}

TEST(PropertyList, NestingBeyondReasonIsAnErrorBothWays)
{
    std::string deepXML = "<plist>";
    for (int level = 0; level < 1000; ++level)
        deepXML += "<array>";
    for (int level = 0; level < 1000; ++level)
        deepXML += "</array>";
    deepXML += "</plist>";
    auto read = platform::parsePropertyList(vu::test::bytes(deepXML));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().domain, platform::kPropertyListErrorDomain);

    Value deep = Array {};
    for (int level = 0; level < 1000; ++level)
        deep = Array { std::move(deep) };
    auto written = platform::serializePropertyList(deep);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, platform::kPropertyListWriteError);

    // Ordinary depths are fine.
    Value nested = Array {};
    for (int level = 0; level < 100; ++level)
        nested = Array { std::move(nested) };
    auto bytes = platform::serializePropertyList(nested);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(platform::parsePropertyList(*bytes), nested);
}

struct UnwritableCase {
    const char* name;
    Value value;
    std::string_view where;
};

class UnwritableValues : public testing::TestWithParam<UnwritableCase> { };

TEST_P(UnwritableValues, FailToSerialiseNamingWhere)
{
    for (auto format : { PropertyListFormat::Binary, PropertyListFormat::XML }) {
        auto bytes = platform::serializePropertyList(GetParam().value, format);
        ASSERT_FALSE(bytes);
        EXPECT_EQ(bytes.error().domain, platform::kPropertyListErrorDomain);
        EXPECT_EQ(bytes.error().code, platform::kPropertyListWriteError);
        EXPECT_NE(bytes.error().message.find(GetParam().where), std::string::npos) << bytes.error().message;
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, UnwritableValues,
    testing::Values(UnwritableCase { "NullRoot", Value(), "null" },
        UnwritableCase { "NullMember", Value { { "title", "x" }, { "url", Value() } }, "\"url\"" },
        UnwritableCase { "NullDeepInside",
            Value { { "items", Array { Value(1), Value { { "children", Array { Value(), Value(2) } } } } } },
            "\"items[1].children[0]\"" },
        UnwritableCase { "NulInAString", Value { { "name", std::string("a\0b", 3) } }, "\"name\"" },
        UnwritableCase { "NulInAKey", Value { { std::string("a\0b", 3), 1 } }, "NUL" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PropertyList, FilesRoundTripAndAReplacementThatFailsKeepsTheOldFile)
{
    vu::test::TemporaryFolder folder;
    auto path = folder / "Bookmarks.plist";
    ASSERT_TRUE(platform::writePropertyListFile(path, fixtureRecord()));
    ASSERT_TRUE(platform::writePropertyListFile(folder / "xml.plist", fixtureRecord(), PropertyListFormat::XML));
    EXPECT_EQ(platform::readPropertyListFile(path), fixtureRecord());
    EXPECT_EQ(platform::readPropertyListFile(folder / "xml.plist"), fixtureRecord());
    auto before = vu::test::readFile(path);
    EXPECT_EQ(before.substr(0, 8), "bplist00");
    EXPECT_EQ(vu::test::readFile(folder / "xml.plist").substr(0, 5), "<?xml") << "written in the format asked for";

    auto unwritable = platform::writePropertyListFile(path, Value { { "broken", Value() } });
    ASSERT_FALSE(unwritable);
    EXPECT_EQ(unwritable.error().domain, platform::kPropertyListErrorDomain);
    EXPECT_EQ(vu::test::readFile(path), before);

    // The write itself fails: a folder sits where the file should go.
    fs::create_directory(folder / "taken.plist");
    auto blocked = platform::writePropertyListFile(folder / "taken.plist", fixtureRecord());
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().domain, platform::kFileErrorDomain);

    std::vector<std::string> names;
    for (auto& entry : fs::directory_iterator(folder.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "Bookmarks.plist", "taken.plist", "xml.plist" }));
}

// A binary file goes to disk in pieces as it is written; the file holds the bytes that
// serializePropertyList() gives, also when they are many times a piece.
TEST(PropertyList, ALargeBinaryFileHoldsTheSerializedBytes)
{
    vu::test::TemporaryFolder folder;
    Array records;
    for (int index = 0; index < 20000; ++index)
        records.push_back(Value { { "title", "page " + std::to_string(index) }, { "visits", index }, { "icon", Data(40, static_cast<std::uint8_t>(index)) } });
    Value value(std::move(records));
    auto path = folder / "History.plist";
    ASSERT_TRUE(platform::writePropertyListFile(path, value));
    auto bytes = platform::readFile(path);
    ASSERT_TRUE(bytes);
    EXPECT_GT(bytes->size(), 1u << 20);
    EXPECT_EQ(*bytes, platform::serializePropertyList(value).value());

    // The same records held in two arrays, written by their addresses, give the same file.
    Array older(value.array()->begin(), value.array()->begin() + 7000);
    Array newer(value.array()->begin() + 7000, value.array()->end());
    std::vector<const Value*> elements;
    for (const auto* part : { &older, &newer }) {
        for (const auto& record : *part)
            elements.push_back(&record);
    }
    auto pieces = folder / "Pieces.plist";
    ASSERT_TRUE(platform::writePropertyListFile(pieces, elements));
    EXPECT_EQ(platform::readFile(pieces), bytes);

    Value broken { { "title", Value() } };
    elements[9000] = &broken;
    auto refused = platform::writePropertyListFile(pieces, elements);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("[9000]"), std::string::npos) << refused.error().message;
    EXPECT_EQ(platform::readFile(pieces), bytes) << "the file written before stays";
}

// A store is never written that the next start would refuse to read: a file of the most that is
// read is written and read back, one of a byte more is refused and the earlier file stays.
TEST(PropertyList, AStoreAtTheReadLimitIsWrittenAndReadBackAndOneBeyondItIsRefused)
{
    vu::test::TemporaryFolder folder;
    auto path = folder / "Bookmarks.plist";
    ASSERT_TRUE(platform::writePropertyListFile(path, fixtureRecord()));
    auto earlier = vu::test::readFile(path);

    // A file of one large data value: its bytes, and a header and trailer of their own.
    constexpr std::size_t kSample = 1 << 20;
    auto overhead = platform::serializePropertyList(Value(Data(kSample))).value().size() - kSample;
    auto largest = static_cast<std::size_t>(platform::kMaximumPropertyListFileSize) - overhead;
    {
        Value atTheLimit(Data(largest, 0x5A));
        ASSERT_TRUE(platform::writePropertyListFile(folder / "at the limit.plist", atTheLimit));
        EXPECT_EQ(fs::file_size(folder / "at the limit.plist"), platform::kMaximumPropertyListFileSize);
        auto back = platform::readPropertyListFile(folder / "at the limit.plist");
        ASSERT_TRUE(back) << back.error().message;
        EXPECT_EQ(*back, atTheLimit);
    }
    fs::remove(folder / "at the limit.plist");

    Value beyond(Data(largest + 1, 0x5A));
    auto refused = platform::writePropertyListFile(path, beyond);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().domain, platform::kPropertyListErrorDomain);
    EXPECT_NE(refused.error().message.find("Bookmarks.plist"), std::string::npos) << refused.error().message;
    EXPECT_EQ(vu::test::readFile(path), earlier);
    std::vector<std::string> names;
    for (auto& entry : fs::directory_iterator(folder.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string> { "Bookmarks.plist" });
}

// A file's array read element by element, as a large list of records is: the same elements in
// either format, each with the array's count; anything but an array, or a damaged file, is an
// error, the damage wherever it lies in the array.
TEST(PropertyList, ReadsAFilesArrayElementByElement)
{
    vu::test::TemporaryFolder folder;
    auto elementsOf = [](const fs::path& file) -> std::optional<Array> {
        Array elements;
        auto read = platform::readPropertyListFileElements(file, [&](Value element, std::size_t count) {
            EXPECT_EQ(count, 3u);
            elements.push_back(std::move(element));
        });
        if (!read)
            return std::nullopt;
        return elements;
    };
    Array records { fixtureRecord(), Value(Dictionary {}), Value("not a record") };
    for (auto format : { PropertyListFormat::Binary, PropertyListFormat::XML }) {
        SCOPED_TRACE(nameOf(format));
        auto file = folder.path() / "records.plist";
        ASSERT_TRUE(platform::writePropertyListFile(file, Value(records), format));
        EXPECT_EQ(elementsOf(file), records);
        ASSERT_TRUE(platform::writePropertyListFile(file, fixtureRecord(), format));
        EXPECT_EQ(elementsOf(file), std::nullopt);
    }
    EXPECT_EQ(elementsOf(folder.path() / "missing.plist"), std::nullopt);

    auto whole = platform::serializePropertyList(Value(records)).value();
    for (std::size_t length = 0; length < whole.size(); ++length) {
        platform::BinaryPropertyListReader reader;
        EXPECT_FALSE(reader.readElements(std::span(whole).first(length), [](Value, std::size_t) { }));
    }
}

TEST(PropertyList, ReadingAMissingFileIsAFileErrorAndABrokenOneNamesTheFile)
{
    auto missing = platform::readPropertyListFile(vu::test::propertyListFixtures() / "no-such.plist");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().domain, platform::kFileErrorDomain);
    EXPECT_EQ(missing.error().code, ENOENT);

    auto broken = platform::readPropertyListFile(vu::test::propertyListFixtures() / "truncated.bplist");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().domain, platform::kPropertyListErrorDomain);
    EXPECT_NE(broken.error().message.find("truncated.bplist"), std::string::npos);
}

} // namespace

// A store that flushes from a destructor at a thread's end (as stores do at the process's end)
// writes after the thread's kept tables and buffer are gone, and still writes the whole file.
TEST(PropertyList, AWriteFromAThreadsLastDestructorIsWrittenWhole)
{
    vu::test::TemporaryFolder folder;
    auto path = folder.path() / "late.plist";
    std::thread([&path] {
        struct WritesAtTheEnd {
            std::filesystem::path path;
            ~WritesAtTheEnd() { (void)platform::writePropertyListFile(path, platform::Value("written last")); }
        };
        // Made before the first write, so it goes after what that write keeps.
        thread_local WritesAtTheEnd t_atTheEnd { path };
        (void)platform::writePropertyListFile(path, platform::Value("written first"));
    }).join();
    auto read = platform::readPropertyListFile(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, platform::Value("written last"));
}
