#include "foundation/text/TextDecoding.h"

#include <gtest/gtest.h>

namespace {

using platform::TextEncoding;

TEST(TextDecoding, FallsBackWhenTheGivenEncodingDoesNotReadTheBytes)
{
    struct Case {
        const char* label;
        std::string_view bytes;
        TextEncoding encoding;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        { "given encoding reads them", "\x93\xFA\x96\x7B", TextEncoding::shiftJIS(), "日本" },
        { "ASCII fails, UTF-8 reads them", "caf\xC3\xA9", TextEncoding::ascii(), "café" },
        { "neither given nor UTF-8: ISO Latin 1", "caf\xE9", TextEncoding::utf8(), "café" },
        { "an unknown charset decodes nothing", "caf\xC3\xA9", TextEncoding::named("x-unknown"), "café" },
        { "empty data", "", TextEncoding::utf8(), "" },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(vu::decodeText(testCase.bytes, testCase.encoding), testCase.text) << testCase.label;
}

TEST(TextDecoding, ReadsTheCharsetOfAContentType)
{
    struct Case {
        std::string_view contentType;
        std::optional<TextEncoding> encoding;
    };
    const Case cases[] = {
        { "text/html; charset=utf-8", TextEncoding::utf8() },
        { "text/html; charset=utf-8; x=y", TextEncoding::utf8() },
        { "text/html;charset=utf-8 ", TextEncoding::utf8() },
        { "text/html; charset=Shift_JIS", TextEncoding::shiftJIS() },
        { "text/html; charset=windows-1252", TextEncoding::windowsLatin1() },
        { "text/html", std::nullopt },
        { "text/html; Charset=utf-8", std::nullopt },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(vu::encodingFromContentType(testCase.contentType), testCase.encoding) << testCase.contentType;

    auto unknown = vu::encodingFromContentType("text/html; charset=x-klingon");
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(unknown->isKnown());
}

TEST(TextDecoding, TellsHexDigitStrings)
{
    EXPECT_TRUE(vu::isHexDigitString("0aFf"));
    EXPECT_FALSE(vu::isHexDigitString(""));
    EXPECT_FALSE(vu::isHexDigitString("0x1"));
}

TEST(TextDecoding, PercentDecodesInAnEncoding)
{
    struct Case {
        std::string_view text;
        TextEncoding encoding;
        std::string_view decoded;
    };
    const Case cases[] = {
        { "a%20b", TextEncoding::utf8(), "a b" },
        { "%C3%A4", TextEncoding::utf8(), "ä" },
        { "100%", TextEncoding::utf8(), "100%" },
        { "%zz", TextEncoding::utf8(), "%zz" },
        { "a%2", TextEncoding::utf8(), "a%2" },
        { "é%41", TextEncoding::utf8(), "A" }, // characters outside ASCII are dropped
        { "%FF", TextEncoding::utf8(), "ÿ" }, // not UTF-8: read as ISO Latin 1
        { "é", TextEncoding::utf8(), "é" }, // no "%": unchanged
        { "a\r\nb%21", TextEncoding::utf8(), "a\nb!" },
        { "%93%FA", TextEncoding::shiftJIS(), "日" },
        { "%E9t%E9", TextEncoding::isoLatin1(), "été" },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(vu::percentDecodedText(testCase.text, testCase.encoding), testCase.decoded) << testCase.text;
}

} // namespace
