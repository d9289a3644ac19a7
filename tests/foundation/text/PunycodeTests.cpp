/*
 * Checks the Punycode encoder and decoder against the samples of RFC 3492 and at their limits:
 * output room, malformed input, 32-bit overflow and case flags. The local encode and decode
 * helpers allocate a buffer of a chosen capacity, call the library and cut the buffer to the
 * reported length. They also check on every failure that the reported length was left untouched.
 * Most tests compare the returned pair of status and text; the flag test calls the decoder
 * directly, because the helper passes no room for flags.
 */
#include "foundation/text/Punycode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vu::PunycodeStatus;

// The label is used only in failure messages; the other two fields are the expected result of
// decoding and of encoding.
struct Sample {
    const char* label;
    std::u32string decoded;
    std::string_view encoded;
};

// The samples of RFC 3492 section 7.1, encoded without case flags.
const Sample kSamples[] = {
    { "(A) Arabic (Egyptian)",
        U"\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648\u0634\u0639\u0631\u0628\u064A\u061F",
        "egbpdaj6bu4bxfgehfvwxn" },
    { "(B) Chinese (simplified)", U"\u4ED6\u4EEC\u4E3A\u4EC0\u4E48\u4E0D\u8BF4\u4E2D\u6587",
        "ihqwcrb4cv8a8dqg056pqjye" },
    { "(C) Chinese (traditional)", U"\u4ED6\u5011\u7232\u4EC0\u9EBD\u4E0D\u8AAA\u4E2D\u6587",
        "ihqwctvzc91f659drss3x8bo0yb" },
    { "(D) Czech", U"Pro\u010Dprost\u011Bnemluv\u00ED\u010Desky", "Proprostnemluvesky-uyb24dma41a" },
    { "(E) Hebrew",
        U"\u05DC\u05DE\u05D4\u05D4\u05DD\u05E4\u05E9\u05D5\u05D8\u05DC\u05D0\u05DE\u05D3\u05D1\u05E8\u05D9\u05DD\u05E2"
        U"\u05D1\u05E8\u05D9\u05EA",
        "4dbcagdahymbxekheh6e0a7fei0b" },
    { "(F) Hindi (Devanagari)",
        U"\u092F\u0939\u0932\u094B\u0917\u0939\u093F\u0928\u094D\u0926\u0940\u0915\u094D\u092F\u094B\u0902\u0928\u0939"
        U"\u0940\u0902\u092C\u094B\u0932\u0938\u0915\u0924\u0947\u0939\u0948\u0902",
        "i1baa7eci9glrd9b2ae1bj0hfcgg6iyaf8o0a1dig0cd" },
    { "(G) Japanese (kanji and hiragana)",
        U"\u306A\u305C\u307F\u3093\u306A\u65E5\u672C\u8A9E\u3092\u8A71\u3057\u3066\u304F\u308C\u306A\u3044\u306E\u304B",
        "n8jok5ay5dzabd5bym9f0cm5685rrjetr6pdxa" },
    { "(H) Korean (Hangul syllables)",
        U"\uC138\uACC4\uC758\uBAA8\uB4E0\uC0AC\uB78C\uB4E4\uC774\uD55C\uAD6D\uC5B4\uB97C\uC774\uD574\uD55C\uB2E4\uBA74"
        U"\uC5BC\uB9C8\uB098\uC88B\uC744\uAE4C",
        "989aomsvi5e83db1d2a355cv1e0vak1dwrv93d5xbh15a0dt30a5jpsd879ccm6fea98c" },
    { "(I) Russian (Cyrillic)",
        U"\u043F\u043E\u0447\u0435\u043C\u0443\u0436\u0435\u043E\u043D\u0438\u043D\u0435\u0433\u043E\u0432\u043E\u0440"
        U"\u044F\u0442\u043F\u043E\u0440\u0443\u0441\u0441\u043A\u0438",
        "b1abfaaepdrnnbgefbadotcwatmq2g4l" },
    { "(J) Spanish", U"Porqu\u00E9nopuedensimplementehablarenEspa\u00F1ol",
        "PorqunopuedensimplementehablarenEspaol-fmd56a" },
    { "(K) Vietnamese", U"T\u1EA1isaoh\u1ECDkh\u00F4ngth\u1EC3ch\u1EC9n\u00F3iti\u1EBFngVi\u1EC7t",
        "TisaohkhngthchnitingVit-kjcr8268qyxafd2f1b9g" },
    { "(L) 3nenBgumi", U"3\u5E74B\u7D44\u91D1\u516B\u5148\u751F", "3B-ww4c5e180e575a65lsy2b" },
    { "(M) -with-SUPER-MONKEYS", U"\u5B89\u5BA4\u5948\u7F8E\u6075-with-SUPER-MONKEYS",
        "-with-SUPER-MONKEYS-pc58ag80a8qai00g7n9n" },
    { "(N) Hello-Another-Way-", U"Hello-Another-Way-\u305D\u308C\u305E\u308C\u306E\u5834\u6240",
        "Hello-Another-Way--fc4qua05auwb3674vfr0b" },
    { "(O) hitotsu yane no shita 2", U"\u3072\u3068\u3064\u5C4B\u6839\u306E\u4E0B2", "2-u9tlzr9756bt3uc0v" },
    { "(P) MajiKoi5", U"Maji\u3067Koi\u3059\u308B5\u79D2\u524D", "MajiKoi5-783gue6qz075azm5e" },
    { "(Q) pafii de runba", U"\u30D1\u30D5\u30A3\u30FCde\u30EB\u30F3\u30D0", "de-jg4avhby1noc0d" },
    { "(R) sono supiido de", U"\u305D\u306E\u30B9\u30D4\u30FC\u30C9\u3067", "d9juau41awczczp" },
    { "(S) -> $1.00 <-", U"-> $1.00 <-", "-> $1.00 <--" },
};

// The capacity is the exact room the encoder gets, which lets tests probe the border. An empty
// span of case flags means that none are given.
std::pair<PunycodeStatus, std::string> encode(
    std::u32string_view input, std::size_t capacity, std::span<const std::uint8_t> caseFlags = {})
{
    std::string output(capacity, '\0');
    // An arbitrary marker that no result in these tests could have as its length, so a write to it
    // on failure is noticed.
    std::size_t length = 12345;
    auto status = vu::punycodeEncode(input, caseFlags, output, length);
    if (status != PunycodeStatus::success) {
        EXPECT_EQ(length, 12345u) << "the out-length changed on failure";
        return { status, {} };
    }
    // The buffer was filled with NULs up to its capacity; without this cut the comparison would
    // include the unused rest.
    output.resize(length);
    return { status, output };
}

// Counterpart of encode. The capacity counts code points here, not bytes, and the empty last
// argument asks for no case flags.
std::pair<PunycodeStatus, std::u32string> decode(std::string_view input, std::size_t capacity = 256)
{
    std::u32string output(capacity, U'\0');
    std::size_t length = 12345;
    auto status = vu::punycodeDecode(input, output, length, {});
    if (status != PunycodeStatus::success) {
        EXPECT_EQ(length, 12345u) << "the out-length changed on failure";
        return { status, {} };
    }
    output.resize(length);
    return { status, output };
}

TEST(Punycode, EncodesAndDecodesTheRFCSamples)
{
    for (const auto& sample : kSamples) {
        // Without flags the letters keep the case they have, as the capital "P" of the Czech
        // sample shows in both directions.
        EXPECT_EQ(encode(sample.decoded, 256), std::pair(PunycodeStatus::success, std::string(sample.encoded)))
            << sample.label;
        EXPECT_EQ(decode(sample.encoded), std::pair(PunycodeStatus::success, sample.decoded)) << sample.label;
    }
}

TEST(Punycode, EncodingNeedsRoomForEveryByte)
{
    // "bcher-kva" is five basic letters, the delimiter and three digits, nine bytes in all, so
    // eight fall one short.
    EXPECT_EQ(encode(U"bücher", 8).first, PunycodeStatus::bigOutput);
    EXPECT_EQ(encode(U"bücher", 9), std::pair(PunycodeStatus::success, std::string("bcher-kva")));
    // A basic code point needs room for itself and the delimiter.
    EXPECT_EQ(encode(U"a", 1).first, PunycodeStatus::bigOutput);
    // The delimiter is written even when nothing follows it, as long as there is at least one
    // basic code point.
    EXPECT_EQ(encode(U"a", 2), std::pair(PunycodeStatus::success, std::string("a-")));
    // Empty input writes nothing, not even a delimiter, and so succeeds with no room at all.
    EXPECT_EQ(encode(U"", 0), std::pair(PunycodeStatus::success, std::string()));
}

TEST(Punycode, DecodingRejectsMalformedInput)
{
    struct Case {
        std::string_view input;
        std::size_t capacity;
        PunycodeStatus status;
    };
    // In the last case "9" is the highest digit, 35, which lies above every threshold and so never
    // ends the number. The sum grows until it passes 32 bits, before the eleven digits run out. In
    // "bcher-kv%" the "%" is no digit.
    const Case cases[] = {
        { "-abc", 256, PunycodeStatus::badInput }, // a leading "-" alone is read as a digit
        { "bcher-kv%", 256, PunycodeStatus::badInput },
        { "bcher-kv", 256, PunycodeStatus::badInput }, // ends inside a variable-length integer
        { "b\xC3\xBC-kva", 256, PunycodeStatus::badInput }, // non-ASCII among the basic code points
        { "bcher-kva", 5, PunycodeStatus::bigOutput }, // five basic code points fit, the inserted one does not
        { "bcher-kva", 4, PunycodeStatus::bigOutput },
        { "99999999999", 256, PunycodeStatus::overflow },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(decode(testCase.input, testCase.capacity).first, testCase.status) << testCase.input;

    // Nothing after the last delimiter means that there is nothing to insert, so the basic letters
    // are the whole result.
    EXPECT_EQ(decode("abc-"), std::pair(PunycodeStatus::success, std::u32string(U"abc")));
    // Six code points fit exactly, although "ü" takes two bytes in UTF-8.
    EXPECT_EQ(decode("bcher-kva", 6), std::pair(PunycodeStatus::success, std::u32string(U"bücher")));
}

TEST(Punycode, EncodingOverflowsOnCodePointsBeyond32Bits)
{
    // The distance to the next code point is multiplied by the number of code points handled so
    // far plus one. After 0x80 that factor is 2, so the step up to 0xFFFFFFFF no longer fits. A
    // lone huge value would not show this.
    const char32_t huge[] = { 0x80, 0xFFFFFFFF, 0xFFFFFFFF };
    EXPECT_EQ(encode(std::u32string_view(huge, 3), 256).first, PunycodeStatus::overflow);
}

TEST(Punycode, CaseFlagsTravelBothWays)
{
    // Upper-case flags on "B" and "Ü": the basic letter and the last digit of the delta carry them.
    const std::uint8_t flags[] = { 1, 1, 0, 0, 0, 0 };
    // The input is all lower case, so the capital "B" and the final "A" can come only from the
    // flags.
    EXPECT_EQ(encode(U"bücher", 64, flags), std::pair(PunycodeStatus::success, std::string("Bcher-kvA")));
    const std::uint8_t noFlags[] = { 0, 0, 0, 0, 0, 0 };
    // Flags of zero are not the same as no flags: they force lower case, turning "CHER" into
    // "cher", whereas an empty span leaves letters as they are.
    EXPECT_EQ(encode(U"BüCHER", 64, noFlags), std::pair(PunycodeStatus::success, std::string("bcher-kva")));

    std::u32string output(64, U'\0');
    // Filled with 9, a value that is no flag, so that an entry the decoder failed to write would
    // show up in the comparison.
    std::vector<std::uint8_t> decodedFlags(64, 9);
    std::size_t length = 0;
    ASSERT_EQ(vu::punycodeDecode(std::string_view("Bcher-kvA"), output, length, decodedFlags), PunycodeStatus::success);
    output.resize(length);
    // The decoder reports the flag of the inserted letter but does not apply it: "ü" stays small,
    // while "B" is capital because it was written so.
    EXPECT_EQ(output, U"Bücher");
    // The flag of the inserted "ü" moved the flags after it along.
    decodedFlags.resize(length);
    // "Bcher" alone gives 1, 0, 0, 0, 0; inserting "ü" at index 1 with its own flag of 1 pushes
    // the four zeros one place on.
    EXPECT_EQ(decodedFlags, (std::vector<std::uint8_t> { 1, 1, 0, 0, 0, 0 }));
}

} // namespace
