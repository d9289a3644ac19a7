/*
 * Checks the binary property list reader against files built byte by byte and against fixtures.
 * assemble() turns raw objects into a well-formed file, and withTrailer() and withByte() then
 * damage a copy at one spot, so a refusal can be traced to a single cause. Two parameterized
 * suites run the samples: accepted files must equal an expected value, and damaged ones must fail
 * with a message naming the problem. The remaining tests cover nesting and expansion limits,
 * truncation, keyed archives with their references, and reading a large file's elements in two
 * passes.
 */
#include "platform/foundation/BinaryPropertyListReader.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/PropertyListFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using platform::Array;
using platform::Data;
using platform::Date;
using platform::Value;

namespace {

// Writes the lowest size bytes of value, most significant first. For 0x0102 in two bytes, shift is
// 16 and then 8, which gives 0x01 and 0x02. Higher bits are dropped silently, so the caller must
// pick a size that holds the value; at most 8 makes sense for a 64-bit number.
void appendBigEndian(Data& bytes, std::uint64_t value, std::size_t size)
{
    for (std::size_t shift = size * 8; shift > 0; shift -= 8)
        bytes.push_back(static_cast<std::uint8_t>(value >> (shift - 8)));
}

// Widths in bytes of an offset table entry and of a reference to an object. One byte each is
// enough while objects start below offset 256 and there are no more than 256 of them; larger files
// must ask for more.
struct Layout {
    std::size_t offsetSize = 1;
    std::size_t referenceSize = 1;
};

// A binary property list of the given objects (their bytes as written, references included),
// with an offset table and a trailer that describe them; the first object is the top one.
Data assemble(std::vector<Data> objects, Layout layout = {})
{
    Data bytes { 'b', 'p', 'l', 'i', 's', 't', '0', '0' };
    std::vector<std::uint64_t> offsets;
    for (auto& object : objects) {
        // The offset is noted before the object is added, so it points at the object's first byte.
        // The first one is 8, just after the magic.
        offsets.push_back(bytes.size());
        bytes.insert(bytes.end(), object.begin(), object.end());
    }
    std::uint64_t tableOffset = bytes.size();
    for (auto offset : offsets)
        appendBigEndian(bytes, offset, layout.offsetSize);
    // The trailer is the last 32 bytes: six unused ones, the two widths at 6 and 7, then three
    // eight-byte numbers, namely the object count at 8, the top object at 16 and the table's
    // offset at 24. withTrailer() relies on these positions.
    bytes.insert(bytes.end(), 6, 0);
    bytes.push_back(static_cast<std::uint8_t>(layout.offsetSize));
    bytes.push_back(static_cast<std::uint8_t>(layout.referenceSize));
    appendBigEndian(bytes, objects.size(), 8);
    appendBigEndian(bytes, 0, 8);
    appendBigEndian(bytes, tableOffset, 8);
    return bytes;
}

// `[true]`: an array at 8, true at 10, offset table at 11.
Data smallFile() { return assemble({ { 0xA1, 0x01 }, { 0x09 } }); }

// Names the trailer entries that a sample can overwrite without touching the objects or the offset
// table.
enum class TrailerField { OffsetSize, ReferenceSize, ObjectCount, TopObject, OffsetTableOffset };

Data withTrailer(Data bytes, TrailerField field, std::uint64_t value)
{
    // The trailer is found from the end, so this works on a file of any layout. In smallFile() the
    // objects take bytes 8 to 10 and the table 11 and 12, which puts the trailer at 13 in a file
    // of 45 bytes.
    auto trailer = bytes.size() - 32;
    // Stores the number most significant byte first. A value of 2 shifts to zero for the first
    // seven bytes and lands in the eighth.
    auto setNumber = [&](std::size_t at) {
        for (std::size_t index = 0; index < 8; ++index)
            bytes[trailer + at + index] = static_cast<std::uint8_t>(value >> (56 - 8 * index));
    };
    switch (field) {
    case TrailerField::OffsetSize:
        bytes[trailer + 6] = static_cast<std::uint8_t>(value);
        break;
    case TrailerField::ReferenceSize:
        bytes[trailer + 7] = static_cast<std::uint8_t>(value);
        break;
    case TrailerField::ObjectCount:
        setNumber(8);
        break;
    case TrailerField::TopObject:
        setNumber(16);
        break;
    case TrailerField::OffsetTableOffset:
        setNumber(24);
        break;
    }
    return bytes;
}

// Changes a copy, so the file passed in can serve other samples. at() throws for a position
// outside the file instead of writing there.
Data withByte(Data bytes, std::size_t position, std::uint8_t value)
{
    bytes.at(position) = value;
    return bytes;
}

// Arrays nested `levels` deep, each holding the next; two-byte references.
Data nestedArrays(std::size_t levels)
{
    // Makes levels - 1 arrays of one reference and an empty array as the innermost. Three levels
    // give A1 00 01, A1 00 02 and A0, where each reference is the number of the next object.
    // Two-byte offsets are needed as well: 513 levels take 512 * 3 + 1 = 1537 bytes of objects.
    std::vector<Data> objects;
    for (std::size_t level = 0; level + 1 < levels; ++level)
        objects.push_back({ 0xA1, static_cast<std::uint8_t>((level + 1) >> 8), static_cast<std::uint8_t>(level + 1) });
    objects.push_back({ 0xA0 });
    return assemble(std::move(objects), { 2, 2 });
}

// Ten levels of arrays that each refer sixteen times to the next: 16^10 values from 200 bytes.
Data expansionBomb()
{
    std::vector<Data> objects;
    for (std::uint8_t level = 0; level < 10; ++level) {
        // 0xAF is an array whose count follows as an integer object: 0x10 announces one byte, and
        // the second 0x10 is the count, 16. The last array refers to object 10, the single true
        // value. Nothing here contains itself, so a check for cycles does not catch it.
        Data array { 0xAF, 0x10, 0x10 };
        array.insert(array.end(), 16, static_cast<std::uint8_t>(level + 1));
        objects.push_back(std::move(array));
    }
    objects.push_back({ 0x09 });
    return assemble(std::move(objects));
}

// Takes ints so that hexadecimal numbers and letters can stand side by side in one list; each is
// cut to its low eight bits.
Data bytes(std::initializer_list<int> values)
{
    Data result;
    for (int value : values)
        result.push_back(static_cast<std::uint8_t>(value));
    return result;
}

TEST(BinaryPropertyListReader, ReadsWhatPythonsWriterWroteWithTwoByteOffsetsAndReferences)
{
    auto file = vu::test::propertyListFixture("many-objects.bplist");
    // These checks guard the fixture itself. With a trailer of 32 bytes, size - 26 is its byte 6
    // and size - 25 its byte 7, the two widths. If a regenerated fixture had one-byte widths, the
    // test would pass without covering what its name says.
    ASSERT_GT(file.size(), 256u);
    ASSERT_EQ(file[file.size() - 26], 2) << "offset size";
    ASSERT_EQ(file[file.size() - 25], 2) << "reference size";

    platform::BinaryPropertyListReader reader;
    auto value = reader.read(file);
    ASSERT_TRUE(value) << reader.errorMessage();

    Array strings;
    // Three hundred different strings alone are more objects than a one-byte reference can number.
    for (int index = 0; index < 300; ++index)
        strings.push_back(Value("item " + std::to_string(index)));
    Array integers;
    // The values sit on both sides of the one, two and four-byte limits, with the ends of the
    // signed 64-bit range and -1 added, so a width read wrongly or a lost sign changes at least
    // one of them.
    for (long long integer : { 0LL, 1LL, 255LL, 256LL, 65535LL, 65536LL, 4294967295LL, 4294967296LL,
             std::numeric_limits<long long>::max(), -1LL, std::numeric_limits<long long>::min() })
        integers.push_back(Value(integer));
    // Twenty letters and an emoji make 22 UTF-16 units, as the emoji needs a surrogate pair. That
    // is above 14, the longest length the marker byte can hold, so the length follows as an
    // integer.
    std::string unicode;
    for (int index = 0; index < 20; ++index)
        unicode += "ü";
    Value shared { { "a", Array { Value(1), Value(2) } } };
    // Dates count seconds from the start of 2001 in UTC. The first lies 36890 days before it, at
    // the start of 1900; the second is 36159 days and one second after it, just past the start of
    // 2100.
    Value expected {
        { "strings", strings },
        { "integers", integers },
        { "long ascii", std::string(100, 'x') },
        { "long unicode", unicode + "😀" },
        { "shared", Array { shared, shared } },
        { "real", 0.1 },
        { "dates",
            Array { Value(Date::fromTimeIntervalSinceReferenceDate(-3187296000.0)),
                Value(Date::fromTimeIntervalSinceReferenceDate(3124137601.0)) } },
    };
    EXPECT_EQ(*value, expected);
}

// The name becomes the last part of the test's name, so it must be unique in the suite and made of
// letters, digits and underscores.
struct AcceptedCase {
    const char* name;
    Data file;
    Value expected;
};

class AcceptedObjects : public testing::TestWithParam<AcceptedCase> { };

TEST_P(AcceptedObjects, ReadAsTheValueTheyEncode)
{
    platform::BinaryPropertyListReader reader;
    auto value = reader.read(GetParam().file);
    ASSERT_TRUE(value) << reader.errorMessage();
    EXPECT_EQ(*value, GetParam().expected);
}

// The ends of the signed 64-bit range, which sixteen-byte integers may reach but not pass.
constexpr auto kLargest = std::numeric_limits<std::int64_t>::max();
constexpr auto kSmallest = std::numeric_limits<std::int64_t>::min();

// In a marker byte the high half gives the type and the low half the size. For numbers the size is
// a power of two, so 0x12 is an integer of 4 bytes and 0x14 one of 16; for strings and containers
// it is a count, with 0xF meaning that the count follows. In SurrogatePair, 0x63 announces three
// units: 'a', then D83D and DE00, which join to 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600. A
// dictionary lists its key references before its values, so D2 01 01 02 03 gives key 1 twice and
// keeps object 3, the 2.
INSTANTIATE_TEST_SUITE_P(Samples, AcceptedObjects,
    testing::Values(
        // Integers of one, two and four bytes are unsigned, of eight and sixteen signed.
        AcceptedCase { "OneByteInteger", assemble({ bytes({ 0x10, 0xFF }) }), Value(255) },
        AcceptedCase { "TwoByteInteger", assemble({ bytes({ 0x11, 0xFF, 0xFE }) }), Value(65534) },
        AcceptedCase {
            "FourByteIntegerIsUnsigned", assemble({ bytes({ 0x12, 0xFF, 0xFF, 0xFF, 0xFF }) }), Value(4294967295LL) },
        AcceptedCase { "EightByteInteger",
            assemble({ bytes({ 0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE }) }), Value(-2) },
        AcceptedCase { "SixteenByteMinusOne",
            assemble({ bytes({ 0x14, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                0xFF, 0xFF }) }),
            Value(-1) },
        AcceptedCase { "SixteenByteLargest",
            assemble({ bytes({ 0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }) }),
            Value(static_cast<long long>(kLargest)) },
        AcceptedCase { "SixteenByteSmallest",
            assemble({ bytes({ 0x14, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0 }) }),
            Value(static_cast<long long>(kSmallest)) },
        AcceptedCase { "FourByteReal", assemble({ bytes({ 0x22, 0x3F, 0xC0, 0, 0 }) }), Value(1.5) },
        AcceptedCase { "DateBefore2001", assemble({ bytes({ 0x33, 0xBF, 0xF8, 0, 0, 0, 0, 0, 0 }) }),
            Value(Date::fromTimeIntervalSinceReferenceDate(-1.5)) },
        AcceptedCase {
            "ShortLengthGivenAsAnInteger", assemble({ bytes({ 0x5F, 0x10, 0x03, 'a', 'b', 'c' }) }), Value("abc") },
        AcceptedCase { "EmptyString", assemble({ bytes({ 0x50 }) }), Value("") },
        AcceptedCase { "EmptyUTF16String", assemble({ bytes({ 0x60 }) }), Value("") },
        AcceptedCase { "SurrogatePair", assemble({ bytes({ 0x63, 0, 'a', 0xD8, 0x3D, 0xDE, 0x00 }) }), Value("a😀") },
        AcceptedCase { "EmptyData", assemble({ bytes({ 0x40 }) }), Value(Data {}) },
        AcceptedCase { "UTF16Key",
            assemble({ bytes({ 0xD1, 0x01, 0x02 }), bytes({ 0x61, 0x00, 0xE9 }), bytes({ 0x09 }) }),
            Value { { "é", true } } },
        // Some writers refer to one container from two places.
        AcceptedCase { "SharedContainer",
            assemble({ bytes({ 0xA2, 0x01, 0x01 }), bytes({ 0xA1, 0x02 }), bytes({ 0x08 }) }),
            Value(Array { Value(Array { Value(false) }), Value(Array { Value(false) }) }) },
        AcceptedCase { "RepeatedKeyKeepsTheLastValue",
            assemble({ bytes({ 0xD2, 0x01, 0x01, 0x02, 0x03 }), bytes({ 0x51, 'k' }), bytes({ 0x10, 0x01 }),
                bytes({ 0x10, 0x02 }) }),
            Value { { "k", 2 } } },
        AcceptedCase { "WideOffsetsAndReferences", assemble({ bytes({ 0xA1, 0, 0, 0, 1 }), bytes({ 0x09 }) }, { 8, 4 }),
            Value(Array { Value(true) }) }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BinaryPropertyListReader, ReadsNestingToTheDepthTheWriterAllows)
{
    platform::BinaryPropertyListReader reader;
    auto value = reader.read(nestedArrays(513));
    ASSERT_TRUE(value) << reader.errorMessage();
    // Built from the inside out: the empty array is the innermost level, and 512 wraps around it
    // make 513. One level more must be refused, which pins the limit from both sides.
    Value expected = Array {};
    for (int level = 1; level < 513; ++level)
        expected = Array { std::move(expected) };
    EXPECT_EQ(*value, expected);
    EXPECT_FALSE(reader.read(nestedArrays(514)));
}

// One string of 120 letters referenced a million and a half times through four-byte references:
// a valid 6 MB file that reads to some 290 MB. Beyond 256 MiB and sixteen times the file, it is
// refused before the reader holds more.
TEST(BinaryPropertyListReader, RefusesSharedReferencesThatExpandBeyondItsBudget)
{
    constexpr std::uint32_t kCount = 1'500'000;
    // 0xAF with 0x12 gives the count as a four-byte integer, since 1,500,000 does not fit in two
    // bytes.
    Data array { 0xAF, 0x12 };
    appendBigEndian(array, kCount, 4);
    // Each reference names object 1, the text, so the file holds it once while the value read from
    // it would hold it a million and a half times.
    for (std::uint32_t index = 0; index < kCount; ++index)
        appendBigEndian(array, 1, 4);
    Data text { 0x5F, 0x10, 120 };
    text.insert(text.end(), 120, 'x');

    platform::BinaryPropertyListReader reader;
    // The text begins at offset 8 + 6 + 6,000,000 = 6,000,014, beyond what a two-byte offset can
    // reach, hence the wide layout.
    EXPECT_FALSE(reader.read(assemble({ std::move(array), std::move(text) }, { 4, 4 })));
    // The message is checked too, so that a refusal for a malformed array or a wrong offset does
    // not pass for the budget at work.
    EXPECT_NE(reader.errorMessage().find("beyond any reasonable size"), std::string::npos) << reader.errorMessage();
}

// The problem is a view and does not own its text, so it must refer to something that outlives the
// samples, as the string literals below do.
struct DamagedCase {
    const char* name;
    Data file;
    std::string_view problem; // a part of the error message
};

class DamagedFiles : public testing::TestWithParam<DamagedCase> { };

TEST_P(DamagedFiles, AreRefusedWithTheReason)
{
    platform::BinaryPropertyListReader reader;
    auto value = reader.read(GetParam().file);
    ASSERT_FALSE(value);
    EXPECT_NE(reader.errorMessage().find(GetParam().problem), std::string::npos) << reader.errorMessage();

    // The same bytes go through the general entry point, which must refuse them as well and report
    // the failure under the property list domain with the read error code, not just as a message.
    auto parsed = platform::parsePropertyList(GetParam().file);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().domain, platform::kPropertyListErrorDomain);
    EXPECT_EQ(parsed.error().code, platform::kPropertyListReadError);
}

// The largest 64-bit number: adding to it or multiplying it wraps around, so a bounds check that
// calculates before it compares could take it for a small value.
constexpr auto kAllOnes = std::numeric_limits<std::uint64_t>::max();

// Most samples break one rule and leave the rest in order. In smallFile(), byte 12 is the table
// entry of object 1: 40 points into the trailer, which starts at 13, and 2 into the magic.
// UTF16LengthThatOverflowsInBytes claims 2^63 units, and doubling that to get bytes wraps to 0.
// ThirtyTwoByteInteger repeats 0x15 as marker and content: 2^5 = 32 bytes really follow, so the
// size is at fault and not a truncation. IntegerBeyond64Bits has 1 in its upper eight bytes, which
// makes 2^64.
INSTANTIATE_TEST_SUITE_P(Samples, DamagedFiles,
    testing::Values(
        // The trailer.
        DamagedCase { "ShorterThanATrailer", bytes({ 'b', 'p', 'l', 'i', 's', 't', '0', '0', 0x09 }), "truncated" },
        DamagedCase { "WrongMagic", withByte(smallFile(), 7, '1'), "bplist00" },
        DamagedCase { "OffsetSizeZero", withTrailer(smallFile(), TrailerField::OffsetSize, 0), "offset size" },
        DamagedCase { "OffsetSizeNine", withTrailer(smallFile(), TrailerField::OffsetSize, 9), "offset size" },
        DamagedCase { "ReferenceSizeZero", withTrailer(smallFile(), TrailerField::ReferenceSize, 0), "reference size" },
        DamagedCase { "ReferenceSizeNine", withTrailer(smallFile(), TrailerField::ReferenceSize, 9), "reference size" },
        DamagedCase { "NoObjects", withTrailer(smallFile(), TrailerField::ObjectCount, 0), "object count" },
        DamagedCase {
            "HugeObjectCount", withTrailer(smallFile(), TrailerField::ObjectCount, 1ULL << 62), "object count" },
        DamagedCase {
            "OverflowingObjectCount", withTrailer(smallFile(), TrailerField::ObjectCount, kAllOnes), "object count" },
        DamagedCase { "MissingTopObject", withTrailer(smallFile(), TrailerField::TopObject, 2), "top object" },
        DamagedCase { "OffsetTableBeyondTheFile", withTrailer(smallFile(), TrailerField::OffsetTableOffset, 1000000),
            "offset table" },
        DamagedCase {
            "OffsetTableInTheHeader", withTrailer(smallFile(), TrailerField::OffsetTableOffset, 3), "offset table" },
        DamagedCase { "OverflowingOffsetTableOffset",
            withTrailer(smallFile(), TrailerField::OffsetTableOffset, kAllOnes), "offset table" },
        // The offset table and references.
        DamagedCase { "ObjectOffsetInTheTrailer", withByte(smallFile(), 12, 40), "object offset" },
        DamagedCase { "ObjectOffsetInTheHeader", withByte(smallFile(), 12, 2), "object offset" },
        DamagedCase { "ReferenceToNoObject", assemble({ bytes({ 0xA1, 0x05 }), bytes({ 0x09 }) }), "does not exist" },
        DamagedCase {
            "ArrayContainingItself", assemble({ bytes({ 0xA2, 0x01, 0x00 }), bytes({ 0x09 }) }), "contains itself" },
        DamagedCase { "ValueContainingItsAncestor",
            assemble({ bytes({ 0xA1, 0x01 }), bytes({ 0xD1, 0x02, 0x00 }), bytes({ 0x51, 'k' }) }), "contains itself" },
        DamagedCase { "TooDeep", nestedArrays(514), "nested too deeply" },
        DamagedCase { "ExpandingBeyondReason", expansionBomb(), "reasonable size" },
        // Lengths and sizes.
        DamagedCase { "HugeArrayCount",
            assemble({ bytes({ 0xAF, 0x13, 0x40, 0, 0, 0, 0, 0, 0, 0, 0x01 }), bytes({ 0x09 }) }), "room" },
        DamagedCase { "UTF16LengthThatOverflowsInBytes",
            assemble({ bytes({ 0x6F, 0x13, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 'a' }) }), "truncated" },
        DamagedCase { "DataRunningIntoTheOffsetTable", assemble({ bytes({ 0x45, 1, 2 }) }), "truncated" },
        DamagedCase { "IntegerRunningIntoTheOffsetTable", assemble({ bytes({ 0x13, 0, 0 }) }), "truncated" },
        DamagedCase {
            "LengthThatIsNotAnInteger", assemble({ bytes({ 0x5F, 0x23, 0, 0, 0, 0, 0, 0, 0, 0 }) }), "length" },
        DamagedCase { "LengthCutOff", assemble({ bytes({ 0x5F }) }), "truncated" },
        // Objects a Value cannot hold or that the format does not define.
        DamagedCase { "UID", assemble({ bytes({ 0x80, 0x01 }) }), "UID" },
        DamagedCase { "Set", assemble({ bytes({ 0xC1, 0x01 }), bytes({ 0x09 }) }), "set" },
        DamagedCase { "Null", assemble({ bytes({ 0x00 }) }), "null" },
        DamagedCase { "Fill", assemble({ bytes({ 0x0F }) }), "fill" },
        DamagedCase { "UnknownType", assemble({ bytes({ 0x70 }) }), "unknown type" },
        DamagedCase { "TwoByteReal", assemble({ bytes({ 0x21, 0, 0 }) }), "real" },
        DamagedCase { "FourByteDate", assemble({ bytes({ 0x32, 0, 0, 0, 0 }) }), "date" },
        DamagedCase { "ThirtyTwoByteInteger", assemble({ Data(33, 0x15) }), "integer" },
        DamagedCase { "IntegerBeyond64Bits",
            assemble({ bytes({ 0x14, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0 }) }), "64 bits" },
        DamagedCase { "NegativeBeyond64Bits",
            assemble({ bytes({ 0x14, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0, 0 }) }),
            "64 bits" },
        DamagedCase {
            "UnsignedBeyondTheSignedRangeFromPython", vu::test::propertyListFixture("uint64.bplist"), "64 bits" },
        DamagedCase { "KeyThatIsNotAString",
            assemble({ bytes({ 0xD1, 0x01, 0x02 }), bytes({ 0x10, 0x01 }), bytes({ 0x09 }) }), "key" },
        DamagedCase { "ASCIIStringWithAHighByte", assemble({ bytes({ 0x51, 0xE9 }) }), "ASCII" },
        DamagedCase { "LoneLowSurrogate", assemble({ bytes({ 0x61, 0xDC, 0x00 }) }), "surrogate" },
        DamagedCase { "HighSurrogateAtTheEnd", assemble({ bytes({ 0x61, 0xD8, 0x3D }) }), "surrogate" },
        DamagedCase {
            "HighSurrogateBeforeALetter", assemble({ bytes({ 0x62, 0xD8, 0x3D, 0x00, 'a' }) }), "surrogate" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BinaryPropertyListReader, EveryTruncationOfAFileWithWideOffsetsIsAnError)
{
    auto whole = vu::test::propertyListFixture("many-objects.bplist");
    platform::BinaryPropertyListReader reader;
    // Each shorter length puts other bytes where the trailer is looked for, so widths, counts and
    // offsets come from object or table data and must still be refused. One reader takes them all,
    // so a failed read must not influence the next. The full length is left out, as that file is
    // valid.
    for (std::size_t length = 0; length < whole.size(); ++length)
        EXPECT_FALSE(reader.read(std::span(whole).first(length))) << length;
}

} // namespace

namespace {

TEST(BinaryPropertyListReader, AKeyedArchiveKeepsItsReferencesAndItsUnsignedNumbers)
{
    // Written by Python's plistlib in the layout of the platform's archiver.
    auto file = vu::test::fixturesDirectory() / "downloads" / "legacy-odd-references.plist";
    EXPECT_FALSE(platform::readPropertyListFile(file)) << "a plain property list holds no UID";
    auto archive = platform::readKeyedArchiveFile(file);
    ASSERT_TRUE(archive) << archive.error().message;
    // Bound by reference into the archive, which therefore has to stay alive for the checks below.
    const auto& member = (*archive)["$objects"][1];
    // The result is the stored object number; the object it names is not looked up here.
    EXPECT_EQ(platform::keyedArchiveReference(member["past"]), 40u);
    EXPECT_EQ(platform::keyedArchiveReference(member["back"]), 1u);
    EXPECT_EQ(platform::keyedArchiveReference((*archive)["$top"]["root"]), 1u);
    EXPECT_EQ(platform::keyedArchiveReference(member["three"]), std::nullopt) << "a number is no reference";
    // The shape alone is not enough: under the reference key there must be a whole number that is
    // not negative, so text and -1 yield no reference.
    for (const auto& damaged : { Value(platform::Dictionary { { "CF$UID", Value("7") } }),
             Value(platform::Dictionary { { "CF$UID", Value(-1) } }) })
        EXPECT_EQ(platform::keyedArchiveReference(damaged), std::nullopt) << "a reference names a whole index";
    // The number is above the signed range, so the cast back to unsigned compares its 64 bits,
    // which must have been kept: as a signed value, 2^64 - 1 has the bits of -1.
    EXPECT_EQ(
        static_cast<std::uint64_t>(member["MPPersistentID"].integerValue()), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(member["negative"], Value(-4));

    // DamagedFiles expects parsePropertyList() to refuse this same fixture. Only the keyed archive
    // entry point lets the large unsigned number through.
    auto unsignedNumber = platform::parseKeyedArchive(vu::test::propertyListFixture("uint64.bplist"));
    ASSERT_TRUE(unsignedNumber);
    EXPECT_TRUE(platform::parseKeyedArchive(vu::test::propertyListFixture("many-objects.bplist")))
        << "any other property list reads as it always does";
}

} // namespace

namespace {

using platform::Dictionary;

// Groups whose records sit in their "filters", among a member of another shape, another member
// holding an array (read in the first pass), an element that is no dictionary and a group of none.
Array groupsWithRecords()
{
    // Positions matter to the test below. The element at 0 holds two records and the one at 4
    // holds one; 1 has a string under the member's name, 2 is not a dictionary and 3 has an empty
    // array.
    return Array { Value(Dictionary { { "filters", Array { Value("a"), Value(Dictionary { { "filter", "b" } }) } }, { "id", "one" },
                       { "domains", Array { Value("x.org") } } }),
        Value(Dictionary { { "filters", "not an array" }, { "id", "two" } }), Value("no dictionary"),
        Value(Dictionary { { "filters", Array {} }, { "id", "three" } }),
        Value(Dictionary { { "filters", Array { Value("c") } }, { "id", "four" } }) };
}

} // namespace

// A file whose large arrays sit in one member is read in two passes: the elements with that member
// left empty, then its elements for the positions asked for, one at a time. Together they are the
// file; either pass stops when its sink says so, and a damaged record fails the second.
TEST(BinaryPropertyListReader, ReadsTheElementsFirstAndTheirMembersElementsAfter)
{
    auto groups = groupsWithRecords();
    auto bytes = platform::serializePropertyList(Value(groups)).value();
    platform::BinaryPropertyListReader reader;
    Array elements;
    std::vector<std::size_t> leftOut;
    // The sink gets each element's position, the element with the member emptied, and the number
    // of records left out of it. Returning true asks for the next one.
    ASSERT_TRUE(reader.readElementsLeavingOut(bytes, "filters", [&](std::size_t position, Value element, std::size_t count) {
        EXPECT_EQ(position, elements.size());
        elements.push_back(std::move(element));
        leftOut.push_back(count);
        return true;
    })) << reader.errorMessage();
    // The zeros cover three cases: a member that is no array, an element that is no dictionary,
    // and an array that was empty to begin with.
    EXPECT_EQ(leftOut, (std::vector<std::size_t> { 2, 0, 0, 0, 1 })) << "what each element's member left out";
    auto expected = groups;
    // Just the two arrays with records differ from the source. The string under the same name at
    // position 1 must come through unchanged, and so must the array in "domains".
    for (auto position : { 0, 4 })
        expected[position].dictionary()->at("filters") = Array {};
    EXPECT_EQ(elements, expected);

    std::vector<std::pair<std::size_t, Value>> members;
    // Asking for positions without records is no error; they simply bring no calls.
    std::vector<std::size_t> positions { 0, 1, 2, 3, 4 };
    ASSERT_TRUE(reader.readMemberElements(bytes, "filters", positions, [&](std::size_t position, Value element, std::size_t count) {
        // The count is the size of the whole member and is the same on each call for a position: 2
        // on both calls for position 0, and 1 for position 4.
        EXPECT_EQ(count, position == 0 ? 2u : 1u);
        members.emplace_back(position, std::move(element));
        return true;
    })) << reader.errorMessage();
    // Records arrive in file order, first by position and then by their place in the array. They
    // need not be dictionaries, as the two strings show.
    EXPECT_EQ(members, (std::vector<std::pair<std::size_t, Value>> { { 0, Value("a") },
                           { 0, Value(Dictionary { { "filter", "b" } }) }, { 4, Value("c") } }));

    int given = 0;
    // The sink agrees to the first record and declines the second. Three are available, so a count
    // of 2 shows that reading stopped at once, and a stop by the sink is reported as false, like a
    // failure.
    EXPECT_FALSE(reader.readMemberElements(bytes, "filters", positions, [&](std::size_t, Value, std::size_t) { return ++given < 2; }));
    EXPECT_EQ(given, 2);
    EXPECT_FALSE(reader.readElementsLeavingOut(bytes, "filters", [](std::size_t, Value, std::size_t) { return false; }));
    // The file has five elements, so position 7 does not exist; it is refused and not passed over.
    std::vector<std::size_t> beyond { 7 };
    EXPECT_FALSE(reader.readMemberElements(bytes, "filters", beyond, [](std::size_t, Value, std::size_t) { return true; }));

    // A record that refers to no object: the first pass, which does not read it, takes the file;
    // the second fails.
    auto broken = assemble({ { 0xA1, 1 }, { 0xD2, 2, 3, 4, 5 }, { 0x57, 'f', 'i', 'l', 't', 'e', 'r', 's' }, { 0x52, 'i', 'd' },
        { 0xA1, 6 }, { 0x51, 'g' }, { 0xD1, 3, 9 } });
    // Object 1 is a dictionary with the keys 2 and 3, "filters" and "id", and the values 4 and 5.
    // Object 4 is an array holding object 6, a dictionary whose value is reference 9, while the
    // objects end at 6. Leaving out the member means that object 6 is never read, so this pass
    // succeeds.
    EXPECT_TRUE(reader.readElementsLeavingOut(broken, "filters", [](std::size_t, Value, std::size_t) { return true; }))
        << reader.errorMessage();
    std::vector<std::size_t> first { 0 };
    EXPECT_FALSE(reader.readMemberElements(broken, "filters", first, [](std::size_t, Value, std::size_t) { return true; }));
    // The reason must be the missing object, which shows that the second pass got as far as the
    // damaged record and did not fail earlier.
    EXPECT_NE(reader.errorMessage().find("does not exist"), std::string::npos) << reader.errorMessage();
}
