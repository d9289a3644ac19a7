/*
 * Tests reading and writing of XML property lists, mostly by parsing small texts and by writing
 * values and reading them back. Tables list bodies that must be accepted with their value, and
 * values that the writer must refuse with a message naming the problem. The remaining tests probe
 * the limits: damaged input, long nodes, nesting depth, escaping and malformed UTF-8. Input for
 * the parser is text turned into bytes, wrapped in a plist element where the test is not about the
 * root itself.
 */
#include "platform/foundation/PropertyList.h"

#include "support/Bytes.h"
#include "support/HostilePropertyLists.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using platform::Array;
using platform::Data;
using platform::Date;
using platform::Dictionary;
using platform::PropertyListFormat;
using platform::Value;

namespace {

std::string textOf(const Data& bytes) { return std::string(bytes.begin(), bytes.end()); }

platform::Expected<Value> parse(std::string_view text) { return platform::parsePropertyList(vu::test::bytes(text)); }

std::string inPlist(std::string_view body) { return "<plist version=\"1.0\">" + std::string(body) + "</plist>"; }

TEST(XMLPropertyList, HostileFilesAreAnErrorNeverAValue)
{
    // Each list must fail with the reading error of this domain and with a message. The assertion
    // comes first because error() is only meaningful when there is no value.
    for (auto& list : vu::test::hostilePropertyLists()) {
        auto value = platform::parsePropertyList(vu::test::bytes(list.bytes));
        ASSERT_FALSE(value) << list.name;
        EXPECT_EQ(value.error().domain, platform::kPropertyListErrorDomain) << list.name;
        EXPECT_EQ(value.error().code, platform::kPropertyListReadError) << list.name;
        EXPECT_FALSE(value.error().message.empty()) << list.name;
    }
}

// One accepted sample: the body goes inside a plist element and must parse to the expected value.
struct AcceptedXMLCase {
    const char* name;
    std::string_view body;
    Value expected;
};

class AcceptedXML : public testing::TestWithParam<AcceptedXMLCase> { };

TEST_P(AcceptedXML, ReadsAsTheValueItSpells)
{
    auto value = parse(inPlist(GetParam().body));
    ASSERT_TRUE(value) << value.error().message;
    EXPECT_EQ(*value, GetParam().expected);
}

// The integers include both ends of the 64-bit range, and 0x1F is 16 + 15 = 31. In the data sample
// AAEC decodes to 0, 1, 2, and the last three characters, /v8, carry 18 bits, giving 0xFE and 0xFF
// with two bits left over, so neither padding nor line breaks matter. A real written as 2 stays a
// real, which equality tells apart from an integer.
INSTANTIATE_TEST_SUITE_P(Samples, AcceptedXML,
    testing::Values(AcceptedXMLCase { "LargestInteger", "<integer>9223372036854775807</integer>",
                        Value(std::numeric_limits<std::int64_t>::max()) },
        AcceptedXMLCase { "SmallestInteger", "<integer>-9223372036854775808</integer>",
            Value(std::numeric_limits<std::int64_t>::min()) },
        AcceptedXMLCase { "SignedAndSpacedInteger", "<integer> +42\n</integer>", Value(42) },
        AcceptedXMLCase { "HexadecimalInteger", "<integer>0x1F</integer>", Value(31) },
        AcceptedXMLCase { "WholeReal", "<real>2</real>", Value(2.0) },
        AcceptedXMLCase { "SignedReals", "<array><real>+1.5</real><real>-1.5</real></array>",
            Value(Array { Value(1.5), Value(-1.5) }) },
        AcceptedXMLCase { "TinyReal", "<real>1e-300</real>", Value(1e-300) },
        AcceptedXMLCase { "InfinityOfAnotherWriter", "<real>-infinity</real>",
            Value(-std::numeric_limits<double>::infinity()) },
        AcceptedXMLCase { "DateWithAFraction", "<date>2001-01-01T00:00:01.5Z</date>",
            Value(Date::fromTimeIntervalSinceReferenceDate(1.5)) },
        AcceptedXMLCase { "DataOverLinesWithoutPadding", "<data>\n\tAAEC\n\t/v8\n</data>", Value(Data { 0, 1, 2, 0xFE, 0xFF }) },
        AcceptedXMLCase { "EmptyElements", "<array><string/><data/><dict/><array/></array>",
            Value(Array { Value(""), Value(Data {}), Value(Dictionary {}), Value(Array {}) }) },
        AcceptedXMLCase { "TextAroundACommentAndCDATA", "<string>a<!-- note -->b<![CDATA[<c>]]>&amp;&#x1F600;</string>",
            Value("ab<c>&😀") },
        AcceptedXMLCase { "RepeatedKeyKeepsTheLastValue",
            "<dict><key>a</key><integer>1</integer><key>a</key><integer>2</integer></dict>", Value { { "a", 2 } } },
        AcceptedXMLCase { "KeysOutOfOrder", "<dict><key>b</key><true/><key>a</key><false/></dict>",
            Value { { "a", false }, { "b", true } } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XMLPropertyList, ReadsARootWithoutPlistAndSkipsTheDocumentType)
{
    EXPECT_EQ(parse("<string>bare</string>"), Value("bare"));
    // A byte order mark, the XML declaration and the document type all come before the root and
    // must leave no mark on the value.
    EXPECT_EQ(parse("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD "
                    "PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                    + inPlist("<true/>")),
        Value(true));
}

// Only tags are bounded in length; comments, processing instructions, CDATA sections and the
// document type may be long and may hold what looks like a tag.
TEST(XMLPropertyList, ReadsLongNodesOtherThanTagsAndRefusesAnOverlongTag)
{
    std::string filler(20000, 'x');
    // The document type holds a comment with a > in it, so its end cannot be found by looking for
    // the first >. The comment, the processing instruction and the CDATA section each hold a <
    // followed by 20000 characters, which would be an overlong tag if taken for one.
    auto value = parse("<!DOCTYPE plist [<!ELEMENT plist ANY><!-- > -->]>" + inPlist("<!-- <" + filler + "> -->"
                           "<?note <" + filler + "> ?><string><![CDATA[<" + filler + ">]]></string>"));
    ASSERT_TRUE(value) << value.error().message;
    EXPECT_EQ(*value, Value("<" + filler + ">"));

    // The parser takes the text a few kilobytes at a time: characters of several bytes fall
    // across every boundary of those pieces.
    std::string wide;
    // Every third character takes four bytes and the others two, which makes 6667 * 4 + 13333 * 2
    // = 53334 bytes.
    for (int index = 0; index < 20000; ++index)
        wide += index % 3 ? "ж" : "😀";
    EXPECT_EQ(parse("\xEF\xBB\xBF" + inPlist("<!-- " + wide + " --><string>" + wide + "</string>")), Value(wide));

    // This tag is 4029 characters long and is accepted. The refused one below is the same tag with
    // 200 spaces before its closing >, 4229 in all, so the limit lies between the two.
    std::string tag = "<plist version=\"1.0\" note=\"" + std::string(4000, 'x') + "\">";
    EXPECT_TRUE(parse(tag + "<true/></plist>"));
    auto refused = parse(tag.substr(0, tag.size() - 1) + std::string(200, ' ') + "><true/></plist>");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("tag longer than"), std::string::npos) << refused.error().message;
}

TEST(XMLPropertyList, ReadsNestingToTheDepthTheWritersAllow)
{
    // One empty array wrapped 512 times gives 513 nested arrays, the deepest list that both the
    // writer and the parser must accept.
    Value deepest = Array {};
    for (int level = 1; level < 513; ++level)
        deepest = Array { std::move(deepest) };
    auto bytes = platform::serializePropertyList(deepest, PropertyListFormat::XML);
    ASSERT_TRUE(bytes) << bytes.error().message;
    EXPECT_EQ(platform::parsePropertyList(*bytes), deepest);

    std::string deeper = textOf(*bytes);
    // The innermost array is the only empty one, so its short form occurs once and is 8 characters
    // long. The replacement adds no further array, only an integer inside the innermost one, and
    // that single level more must be refused.
    deeper.replace(deeper.find("<array/>"), 8, "<array><integer>1</integer></array>");
    auto refused = parse(deeper);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("nested too deeply"), std::string::npos) << refused.error().message;
}

TEST(XMLPropertyList, EscapesWhatXMLRequiresAndReadsItBack)
{
    // Each entry is hard to carry through XML. A bare carriage return would be read back as a line
    // feed, and ]]> may not stand unescaped in text. The negative fraction lies 1.75 seconds
    // before the year 2000, at second 58.25, so its fraction must be counted forward from the
    // earlier whole second.
    Value record {
        { "markup <&> \"'", "a < b && c > d ]]> e" },
        { "line ends", "one\ntwo\r\nthree\rfour\tfive" },
        { "negative zero", -0.0 },
        { "not a number", std::nan("") },
        { "infinities", Array { Value(std::numeric_limits<double>::infinity()), Value(-std::numeric_limits<double>::infinity()) } },
        { "denormal", std::numeric_limits<double>::denorm_min() },
        { "fraction", Date::fromTimeIntervalSinceReferenceDate(736257600.123456) },
        { "negative fraction", Date::fromTimeIntervalSinceReferenceDate(-31622401.75) },
        { "first date", Date::distantPast() },
        { "data", Data { 0, 1, 2, 3, 0xFF } },
    };
    auto bytes = platform::serializePropertyList(record, PropertyListFormat::XML);
    ASSERT_TRUE(bytes) << bytes.error().message;
    auto text = textOf(*bytes);
    // Quotes need no escape in element text, so they are expected unchanged.
    EXPECT_NE(text.find("<key>markup &lt;&amp;&gt; \"'</key>"), std::string::npos) << text;
    EXPECT_NE(text.find("three&#13;four"), std::string::npos) << text;
    EXPECT_NE(text.find("<real>-0</real>"), std::string::npos) << text;
    EXPECT_NE(text.find("<date>0000-12-30T00:00:00Z</date>"), std::string::npos) << text;

    auto back = platform::parsePropertyList(*bytes);
    ASSERT_TRUE(back) << back.error().message;
    // Negative zero equals zero, so the comparison at the end would not notice a lost sign.
    EXPECT_TRUE(std::signbit((*back)["negative zero"].realValue()));
    EXPECT_TRUE(std::isnan((*back)["not a number"].realValue()));
    auto comparable = *back->dictionary();
    auto expected = *record.dictionary();
    // NaN is not equal to itself, so this entry was checked on its own and leaves both copies
    // before they are compared.
    comparable.erase("not a number");
    expected.erase("not a number");
    EXPECT_EQ(comparable, expected);
}

TEST(XMLPropertyList, WritesMalformedUTF8AsAReplacementCharacter)
{
    // The literal is split because b is a hexadecimal digit and would otherwise become part of the
    // escape.
    auto bytes = platform::serializePropertyList(Value("a\xff" "b"), PropertyListFormat::XML);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(platform::parsePropertyList(*bytes), Value("a\xEF\xBF\xBD" "b"));
}

// One refused value, with a piece of text that the error message must contain.
struct UnwritableXMLCase {
    const char* name;
    Value value;
    std::string_view problem;
};

class UnwritableXML : public testing::TestWithParam<UnwritableXMLCase> { };

TEST_P(UnwritableXML, IsRefusedNamingTheProblem)
{
    auto bytes = platform::serializePropertyList(GetParam().value, PropertyListFormat::XML);
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().code, platform::kPropertyListWriteError);
    EXPECT_NE(bytes.error().message.find(GetParam().problem), std::string::npos) << bytes.error().message;
}

// The message gives the place as a key or as an index in brackets, such as "[0]". The two numeric
// dates are the nearest whole seconds outside the range: one second before the year 0 begins, and
// the first second of the year 10000. NaN must be caught as well, although it compares as neither
// too small nor too large.
INSTANTIATE_TEST_SUITE_P(Samples, UnwritableXML,
    testing::Values(UnwritableXMLCase { "ControlCharacter", Value { { "name", "bell\x07" } }, "at \"name\"" },
        UnwritableXMLCase { "EscapeInAKey", Value { { "a\x1b[2J", 1 } }, "control character" },
        UnwritableXMLCase { "NonCharacter", Value(Array { Value("\xEF\xBF\xBF") }), "at \"[0]\"" },
        UnwritableXMLCase { "DateBeforeTheYearZero", Value(Date::fromTimeIntervalSinceReferenceDate(-63145526401.0)),
            "years 0 to 9999" },
        UnwritableXMLCase { "DateAfterTheYear9999", Value(Date::fromTimeIntervalSince1970(253402300800.0)), "years 0 to 9999" },
        UnwritableXMLCase { "DateThatIsNotANumber", Value(Date::fromTimeIntervalSinceReferenceDate(std::nan(""))), "years 0 to 9999" }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
