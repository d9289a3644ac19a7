#include "foundation/url/IDNHost.h"

#include <gtest/gtest.h>
#include <unicode/uidna.h>

#include <string>

namespace {

using vu::containsLookalikeCharacter;
using vu::decodeIDNHost;
using vu::encodeIDNHost;
using vu::needsHostEncoding;

// ICU's own UTS #46 conversion, non-transitional as browsers use it, for comparison.
class ICUConversion {
public:
    ICUConversion()
    {
        UErrorCode status = U_ZERO_ERROR;
        m_idna = uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE, &status);
    }
    ~ICUConversion() { uidna_close(m_idna); }

    std::string toASCII(std::string_view host) const { return convert(host, uidna_nameToASCII_UTF8); }
    std::string toUnicode(std::string_view host) const { return convert(host, uidna_nameToUnicodeUTF8); }

private:
    template<typename Function>
    std::string convert(std::string_view host, Function function) const
    {
        char buffer[512];
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        auto length
            = function(m_idna, host.data(), static_cast<int32_t>(host.size()), buffer, sizeof buffer, &info, &status);
        EXPECT_TRUE(U_SUCCESS(status)) << host;
        EXPECT_EQ(info.errors, 0u) << host;
        return std::string(buffer, length);
    }

    UIDNA* m_idna { nullptr };
};

// Hosts in use on the web, in lower case as they are registered.
constexpr const char* kInternationalHosts[] = {
    "bücher.de",
    "münchen.de",
    "faß.de",
    "www.köln.de",
    "правительство.рф",
    "例え.テスト",
    "中国互联网络信息中心.中国",
    "ουτοπία.δπθ.gr",
    "مثال.إختبار",
    "उदाहरण.परीक्षा",
    "日本語.jp",
    "😀.example",
    "example.com",
};

TEST(IDNHost, EncodesAndDecodesRealHostsAsICUDoes)
{
    ICUConversion icu;
    for (const char* host : kInternationalHosts) {
        auto encoded = encodeIDNHost(host);
        EXPECT_EQ(encoded, icu.toASCII(host)) << host;
        EXPECT_EQ(decodeIDNHost(encoded), icu.toUnicode(encoded)) << host;
        EXPECT_EQ(decodeIDNHost(encoded), host);
    }
}

TEST(IDNHost, ComposesLabelsBeforeEncoding)
{
    ICUConversion icu;
    const std::string decomposed = "bu\u0308cher.de";
    EXPECT_EQ(encodeIDNHost(decomposed), "xn--bcher-kva.de");
    EXPECT_EQ(encodeIDNHost(decomposed), icu.toASCII(decomposed));
}

TEST(IDNHost, EncodesTheLabelsOfTheRFCSamples)
{
    struct Sample {
        const char* decoded;
        const char* encoded;
    };
    const Sample samples[] = {
        { "ليهمابتكلموشعربي؟", "egbpdaj6bu4bxfgehfvwxn" },
        { "他们为什么不说中文", "ihqwcrb4cv8a8dqg056pqjye" },
        { "他們爲什麽不說中文", "ihqwctvzc91f659drss3x8bo0yb" },
        { "Pročprostěnemluvíčesky", "Proprostnemluvesky-uyb24dma41a" },
        { "なぜみんな日本語を話してくれないのか", "n8jok5ay5dzabd5bym9f0cm5685rrjetr6pdxa" },
        { "почемужеонинеговорятпорусски", "b1abfaaepdrnnbgefbadotcwatmq2g4l" },
        { "PorquénopuedensimplementehablarenEspañol", "PorqunopuedensimplementehablarenEspaol-fmd56a" },
        { "3年B組金八先生", "3B-ww4c5e180e575a65lsy2b" },
    };
    for (auto sample : samples) {
        EXPECT_EQ(encodeIDNHost(sample.decoded), std::string("xn--") + sample.encoded) << sample.decoded;
        EXPECT_EQ(decodeIDNHost(std::string("xn--") + sample.encoded), sample.decoded) << sample.encoded;
    }
}

TEST(IDNHost, RebuildsHostsWithoutEmptyLabels)
{
    EXPECT_EQ(encodeIDNHost("bücher..de"), "xn--bcher-kva.de");
    EXPECT_EQ(encodeIDNHost(".bücher.de."), "xn--bcher-kva.de");
    EXPECT_EQ(decodeIDNHost("xn--bcher-kva..de"), "bücher.de");
}

TEST(IDNHost, KeepsLabelsThatDoNotDecode)
{
    EXPECT_EQ(decodeIDNHost("xn--.de"), "xn--.de") << "nothing after the prefix decodes to nothing: kept";
    EXPECT_EQ(decodeIDNHost("xn--99999999999999999a.de"), "xn--99999999999999999a.de") << "overflow";
    EXPECT_EQ(decodeIDNHost("xn--bcher-kva\xC3\xBC.de"), "xn--bcher-kva\xC3\xBC.de") << "not ASCII";
    EXPECT_EQ(decodeIDNHost("shop-xn--bcher-kva.de"), "shop-xn--bcher-kva.de")
        << "only a label that begins with the prefix is an encoded one";
}

TEST(IDNHost, NeedsEncodingForAnythingButPrintableASCII)
{
    EXPECT_FALSE(needsHostEncoding(""));
    EXPECT_FALSE(needsHostEncoding("example.com!~"));
    EXPECT_TRUE(needsHostEncoding("a b"));
    EXPECT_TRUE(needsHostEncoding("tab\there"));
    EXPECT_TRUE(needsHostEncoding("\x7F"));
    EXPECT_TRUE(needsHostEncoding("bücher"));
}

TEST(IDNHost, FindsLookalikeCharactersAfterComposition)
{
    struct Case {
        const char* text;
        bool isLookalike;
    };
    const Case cases[] = {
        { "", false }, { "bücher", false }, { "\u0430pple", true }, // Cyrillic small a
        { "\u0261oogle", true }, // Latin small script g
        { "\u13A0", true }, // Cherokee, first of its range
        { "\u13FF", true }, // last of the Cherokee range
        { "\u33DF", true }, // last of the symbols range
        { "\u33E0", false }, // just past it
        { "\u2126", false }, // Ohm sign: composes to Greek capital omega, outside the ranges
        { "\u212A", false }, // Kelvin sign: composes to the Latin K
        { "\u212B", false }, // Angstrom sign: composes to the Latin A with ring
        { "\u1FBE", true }, // Greek prosgegrammeni: composes to Greek small iota
        { "\u0301x", true }, // a lone combining mark at the start
        { "xe\u0301", false }, // composes to U+00E9
        { "\u0435\u0308", true }, // composes to U+0451, the last of its range
        { "\u0430\u0301", true }, // no composed form: sorts inside the range U+0430 to U+0433
        { "\u0435\u0301", false }, // no composed form: sorts after U+0435, a range of its own
    };
    for (auto entry : cases)
        EXPECT_EQ(containsLookalikeCharacter(entry.text), entry.isLookalike) << entry.text;
}

} // namespace
