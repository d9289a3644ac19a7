/*
 * Checks how certificateSections() turns DER certificates into titled sections of rows, and how
 * ASN1Parser reads single elements. Certificates from the system bundle and freshly made ones are
 * compared with OpenSSL's reading through expectAgreesWithOpenSSL(), which fetches rows by section
 * and row title. Other tests cut, overwrite or hand-assemble bytes to fix what happens on damaged
 * input: a skipped certificate, an ended walk or an aborted parser.
 */
#include "models/loading/ASN1Parser.h"
#include "models/loading/CertificateSections.h"

#include "foundation/storage/DateText.h"
#include "platform/net/support/TestCertificates.h"
#include "platform/security/Certificate.h"
#include "support/Bytes.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace vu {
namespace {

// Treats the bytes as a chain of one. A certificate that was skipped gives an empty optional,
// which callers can tell from one that was read.
std::optional<CertificateSectionList> sectionsOf(const std::string& der)
{
    std::vector<platform::Data> chain { test::bytes(der) };
    auto result = certificateSections(chain);
    if (result.empty())
        return std::nullopt;
    return result.front();
}

// The pointer leads into the list passed in, so that list must stay alive while it is used. Null
// means that no section has this title.
const CertificateSection* section(const CertificateSectionList& sections, std::string_view title)
{
    auto found = std::ranges::find_if(sections, [&](auto& section) { return section.title == title; });
    return found == sections.end() ? nullptr : &*found;
}

// Gives the first row with the title. A missing section and a missing row look the same to the
// caller, and either fails a comparison with an expected text.
std::optional<std::string> row(const CertificateSectionList& sections, std::string_view sectionTitle, std::string_view rowTitle)
{
    auto* found = section(sections, sectionTitle);
    if (!found)
        return std::nullopt;
    for (auto& row : found->values) {
        if (row.title == rowTitle)
            return row.value;
    }
    return std::nullopt;
}

std::string withoutBlanks(std::string text)
{
    std::erase(text, ' ');
    return text;
}

// The last digit stays, so a serial number of zero remains 0. For example, 0000000000000A becomes
// A, which removes the padding that short serial numbers are shown with.
std::string withoutLeadingZeros(std::string hex)
{
    while (hex.size() > 1 && hex[0] == '0')
        hex.erase(0, 1);
    return hex;
}

// Turns 0A1B2C into 0A 1B 2C, the form in which the key row is shown.
std::string spacedPairs(const std::string& hex)
{
    std::string text;
    for (std::size_t index = 0; index < hex.size(); index += 2) {
        if (index)
            text += ' ';
        text += hex.substr(index, 2);
    }
    return text;
}

// What the certificate shows must be what OpenSSL reads from it.
void expectAgreesWithOpenSSL(const platform::Certificate& certificate, const CertificateSectionList& sections)
{
    auto serial = row(sections, "CertInfo", "CertSerial");
    // A failed assertion leaves only this helper; the calling test carries on after it.
    ASSERT_TRUE(serial);
    EXPECT_EQ(withoutLeadingZeros(withoutBlanks(*serial)), withoutLeadingZeros(certificate.serialNumber()));
    // A certificate may have no common name, and then there is nothing to compare. Otherwise the
    // value may stand under any row title of the subject.
    if (auto commonName = certificate.commonName(); commonName && !sections.empty()) {
        if (auto* subject = section(sections, "CertIssuedTo")) {
            EXPECT_TRUE(std::ranges::any_of(subject->values, [&](auto& row) { return row.value == *commonName; }))
                << *commonName;
        }
    }
    // row() gives an optional, so a missing row fails here just as a wrong text does.
    EXPECT_EQ(row(sections, "CertValidity", "CertValidNotBefore"), mediumDateTimeText(certificate.notValidBefore()));
    EXPECT_EQ(row(sections, "CertValidity", "CertValidNotAfter"), mediumDateTimeText(certificate.notValidAfter()));
    EXPECT_EQ(row(sections, "CertHash", "SHA256"), hexPairsText(certificate.sha256Fingerprint()));
    EXPECT_EQ(row(sections, "CertHash", "SHA1"), hexPairsText(certificate.sha1Fingerprint()));
    EXPECT_EQ(row(sections, "CertPubKey", "CertPubKey"), spacedPairs(test::openSSLPublicKeyHex(certificate.pemString())));
    auto names = certificate.subjectAlternativeNames();
    if (!names.empty()) {
        // The row lists the names separated by a comma without a blank, as in a.test,b.test.
        std::string joined;
        for (auto& name : names)
            joined += (joined.empty() ? "" : ",") + name;
        EXPECT_EQ(row(sections, "CertIssuedTo", "CertSubjectAlternativeName"), joined);
    }
}

TEST(CertificateSections, EveryCertificateOfTheSystemBundleReadsAsOpenSSLReadsIt)
{
    auto bundle = test::readFile("/etc/ssl/certs/ca-certificates.crt");
    ASSERT_FALSE(bundle.empty()) << "ca-certificates is installed by scripts/install-deps";
    auto certificates = platform::Certificate::chainFromPEM(bundle);
    ASSERT_TRUE(certificates);
    // A lower bound keeps the loop from passing on a bundle of which hardly anything was read.
    ASSERT_GT(certificates->size(), 100u);
    for (auto& certificate : *certificates) {
        SCOPED_TRACE(certificate.subjectName());
        // A span of one gives each certificate its own result, so one that is skipped shows up as
        // size 0 under its own trace.
        auto sections = certificateSections(std::span(&certificate, 1));
        ASSERT_EQ(sections.size(), 1u);
        ASSERT_EQ(sections[0].size(), 6u);
        expectAgreesWithOpenSSL(certificate, sections[0]);
    }
}

// One certificate to make and the texts it must show. An empty algorithm means that the row must
// be absent, not that it is blank.
struct MadeCase {
    const char* name;
    test::TestCertificateOptions options;
    const char* version;
    std::optional<std::string> algorithm;
    const char* keyAlgorithm;
};

TEST(CertificateSections, CertificatesOfEveryShapeReadAsOpenSSLReadsThem)
{
    const MadeCase cases[] = {
        { "EC key, version 3, no algorithm row for a bare ECDSA identifier",
            { .key = test::TestKeyKind::ecP256, .alternativeNames = "DNS:a.test,DNS:b.test,IP:127.0.0.1" }, "3",
            std::nullopt, "ECDSA/ECDH Encryption" },
        { "RSA 2048 with SHA-256", { .key = test::TestKeyKind::rsa2048, .alternativeNames = "DNS:rsa.test" }, "3",
            "SHA256 with RSA Encryption", "RSA Encryption" },
        { "RSA 4096: the whole modulus, not its first 256 bytes",
            { .key = test::TestKeyKind::rsa4096, .alternativeNames = "DNS:big.test" }, "3",
            "SHA256 with RSA Encryption", "RSA Encryption" },
        { "RSA under SHA-1", { .key = test::TestKeyKind::rsa2048, .sha1Signature = true }, "3",
            "SHA1 with RSA Encryption", "RSA Encryption" },
        { "version 1: no version field, no extensions", { .key = test::TestKeyKind::rsa2048, .version1 = true },
            "1", "SHA256 with RSA Encryption", "RSA Encryption" },
    };
    for (auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto made = test::makeTestCertificate(entry.options);
        auto certificate = platform::Certificate::fromPEM(made.pem);
        ASSERT_TRUE(certificate);
        // The same certificate goes two ways: its PEM form through platform::Certificate and its
        // DER form through the sections.
        auto sections = sectionsOf(made.der);
        ASSERT_TRUE(sections);
        // X.509 counts versions from zero and leaves the field out for version 1, so an encoded 2
        // has to show as 3 and a missing field as 1.
        EXPECT_EQ(row(*sections, "CertInfo", "CertVersion"), entry.version);
        EXPECT_EQ(row(*sections, "CertInfo", "CertAlgorithm"), entry.algorithm);
        EXPECT_EQ(row(*sections, "CertPubKey", "CertPubKeyAlgorithm"), entry.keyAlgorithm);
        EXPECT_EQ(row(*sections, "CertIssuedBy", "CertCountry"), "DE");
        EXPECT_EQ(row(*sections, "CertIssuedTo", "CertOrganization"), "VuredUvaraz Tests");
        EXPECT_TRUE(row(*sections, "CertPubKey", "CertSignature"));
        expectAgreesWithOpenSSL(*certificate, *sections);
        // The comparison with OpenSSL skips the row when there are no alternative names, so its
        // absence is checked here.
        if (entry.options.version1) {
            EXPECT_FALSE(row(*sections, "CertIssuedTo", "CertSubjectAlternativeName"));
        }
    }
}

TEST(CertificateSections, AlternativeNamesShowIPAddressesInTheirWrittenForm)
{
    // The third entry is the address ::1 behind the prefix IP:. It is shown with all eight groups
    // written out, and e-mail addresses join the same row in certificate order.
    auto made = test::makeTestCertificate(
        { .alternativeNames = "DNS:a.test,IP:127.0.0.1,IP:::1,email:x@a.test" });
    auto sections = sectionsOf(made.der);
    ASSERT_TRUE(sections);
    EXPECT_EQ(row(*sections, "CertIssuedTo", "CertSubjectAlternativeName"), "a.test,127.0.0.1,0:0:0:0:0:0:0:1,x@a.test");
}

TEST(CertificateSections, SerialNumbersShowAsHexadecimalPairs)
{
    struct Case {
        test::TestCertificateOptions options;
        std::string expected;
    };
    // Short serial numbers are padded to seven bytes: 10 is one byte, 0A, and gets six zero bytes
    // in front, while 7F FF FF FF gets three. In the last case the value starts with 80, whose top
    // bit would make it negative, so DER puts a 00 before it and six bytes are shown.
    const Case cases[] = {
        { { .serial = 10 }, "00 00 00 00 00 00 0A" },
        { { .serial = 0x7fffffff }, "00 00 00 7F FF FF FF" },
        // Five content bytes or more show every byte, the sign byte included.
        { { .serialBytes = 5 }, "00 80 11 11 11 11" },
    };
    for (auto& entry : cases) {
        auto sections = sectionsOf(test::makeTestCertificate(entry.options).der);
        ASSERT_TRUE(sections);
        EXPECT_EQ(row(*sections, "CertInfo", "CertSerial"), entry.expected);
    }
    // The first argument is the separator, and the padding to seven bytes is the same with a colon
    // as with a blank.
    EXPECT_EQ(integerHexText(":", 0x0102), "00:00:00:00:00:01:02");
}

TEST(CertificateSections, AChainYieldsOneEntryPerCertificateAndSkipsWhatDoesNotParse)
{
    test::TemporaryFolder folder;
    test::TestCertificates kit(folder.path());
    auto server = test::bytes(test::derFromPEM(kit.serverPEM));
    auto ca = test::bytes(test::derFromPEM(kit.caPEM));
    // The middle entry announces five content bytes and has one. It leaves no gap in the result,
    // so the CA moves from index 2 in the chain to index 1 in the sections.
    std::vector<platform::Data> chain { server, platform::Data { 0x30, 0x05, 0x01 }, ca };
    auto sections = certificateSections(chain);
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(row(sections[0], "CertIssuedTo", "CertCommonName"), "127.0.0.1");
    EXPECT_EQ(row(sections[1], "CertIssuedTo", "CertCommonName"), "VuredUvaraz Test CA");
    EXPECT_EQ(row(sections[0], "CertIssuedBy", "CertCommonName"), "VuredUvaraz Test CA");
}

TEST(CertificateSections, DamagedCertificatesGiveATruncatedTreeOrNothing)
{
    auto der = test::makeTestCertificate({ .key = test::TestKeyKind::rsa2048, .alternativeNames = "DNS:a.test" }).der;
    // Every cut: the outermost element then reaches past the data and the certificate is skipped.
    for (std::size_t length = 0; length < der.size(); ++length)
        EXPECT_FALSE(sectionsOf(der.substr(0, length))) << length;

    // The fixed seed makes every run damage the same bytes. Each round starts from the intact
    // certificate and overwrites up to four bytes; either outcome is accepted, as long as the call
    // returns.
    std::mt19937 random(30);
    for (int round = 0; round < 3000; ++round) {
        auto damaged = der;
        for (int flips = 0; flips < 4; ++flips)
            damaged[random() % damaged.size()] = static_cast<char>(random() & 0xff);
        (void)sectionsOf(damaged);
    }
}

TEST(CertificateSections, ANameWithBadUTF8EndsTheWalk)
{
    test::TemporaryFolder folder;
    test::TestCertificates kit(folder.path());
    auto damaged = test::derFromPEM(kit.serverPEM);
    // The first match is in the issuer name of the server certificate. One byte is replaced by FF,
    // which never occurs in UTF-8, while the lengths stay right, so only the text itself is at
    // fault.
    auto at = damaged.find("VuredUvaraz Test CA");
    ASSERT_NE(at, std::string::npos);
    damaged[at] = '\xff';
    std::vector<platform::Data> chain { test::bytes(damaged), test::bytes(test::derFromPEM(kit.caPEM)) };
    // Unlike the broken element in the chain test, which is merely skipped, this fault also costs
    // the intact CA certificate that follows.
    EXPECT_TRUE(certificateSections(chain).empty());
}

// Encodes one element as tag, length and content. Below 128 bytes the length is a single byte;
// above that, 82 announces two length bytes, high byte first, so 200 is written 82 00 C8. Content
// must stay below 65536 bytes, or the length would be cut off.
platform::Data element(std::uint8_t tag, const platform::Data& content)
{
    platform::Data bytes { tag };
    if (content.size() < 0x80) {
        bytes.push_back(static_cast<std::uint8_t>(content.size()));
    } else {
        bytes.push_back(0x82);
        bytes.push_back(static_cast<std::uint8_t>(content.size() >> 8));
        bytes.push_back(static_cast<std::uint8_t>(content.size()));
    }
    bytes.insert(bytes.end(), content.begin(), content.end());
    return bytes;
}

TEST(ASN1Parser, ReadsPrimitiveValues)
{
    struct Case {
        const char* name;
        platform::Data der;
        ASN1Value expected;
    };
    auto text = [](std::string value) { return ASN1Value(std::move(value)); };
    // Each input is a tag, a length and the content. The integer byte 80 reads as 128, not -128.
    // The first byte of a bit string is its count of unused bits, here 4. In the unknown
    // identifier, 2A is 42, or 40 * 1 + 2, and so gives 1.2 before 3.4. Two-digit years from 50 on
    // belong to the 1900s: 49 is 2049 and 50 is 1950.
    const Case cases[] = {
        { "Boolean", { 0x01, 0x01, 0xff }, ASN1Value(true) },
        { "small integers read unsigned", { 0x02, 0x01, 0x80 }, ASN1Value(std::int64_t { 128 }) },
        { "empty integer", { 0x02, 0x00 }, ASN1Value(std::int64_t { 0 }) },
        { "long integer keeps its bytes", { 0x02, 0x05, 0x00, 0x80, 1, 2, 3 }, ASN1Value(platform::Data { 0, 0x80, 1, 2, 3 }) },
        { "bit string", { 0x03, 0x03, 0x04, 0xaa, 0xf0 }, ASN1Value(ASN1BitString { 4, { 0xaa, 0xf0 } }) },
        { "algorithm name", { 0x06, 0x09, 0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x0b },
            text("SHA256 with RSA Encryption") },
        { "attribute key", { 0x06, 0x03, 0x55, 0x04, 0x03 }, text("CertCommonName") },
        { "unknown identifier", { 0x06, 0x03, 0x2a, 0x03, 0x04 }, text("Identifier 1.2.3.4") },
        { "text", { 0x0c, 0x03, 'a', 0xc3, 0xa4 }, text("a\xc3\xa4") },
        { "null", { 0x05, 0x00 }, ASN1Value() },
        { "UTC time before 2050", { 0x17, 0x0d, '4', '9', '1', '2', '3', '1', '2', '3', '5', '9', '5', '9', 'Z' },
            text(mediumDateTimeText(platform::Date::fromTimeIntervalSince1970(2524607999))) },
        { "UTC time of 1950", { 0x17, 0x0d, '5', '0', '0', '1', '0', '1', '0', '0', '0', '0', '0', '0', 'Z' },
            text(mediumDateTimeText(platform::Date::fromTimeIntervalSince1970(-631152000))) },
        { "generalized time", { 0x18, 0x0f, '2', '0', '5', '0', '0', '1', '0', '1', '0', '0', '0', '0', '0', '0', 'Z' },
            text(mediumDateTimeText(platform::Date::fromTimeIntervalSince1970(2524608000))) },
        { "a date that does not read is nothing", { 0x17, 0x03, 'x', 'y', 'Z' }, ASN1Value() },
    };
    for (auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        ASN1Parser parser(entry.der);
        auto values = parser.parse();
        ASSERT_TRUE(values);
        ASSERT_EQ(values->size(), 1u);
        EXPECT_EQ(values->front(), entry.expected);
    }
}

TEST(ASN1Parser, MalformedInputIsRefusedAtItsOwnLevel)
{
    struct Case {
        const char* name;
        platform::Data der;
    };
    // In 1F the five low bits are all set, which announces a tag number in further bytes. 84
    // promises four length bytes where one follows, and 89 promises nine. 86 has its top bit set,
    // so the arc should go on. C3 needs a continuation byte, which 28 is not, and C0 AF spells a
    // slash in two bytes where UTF-8 allows only one.
    const Case cases[] = {
        { "high tag number", { 0x1f, 0x01, 0x00 } },
        { "content past the end", { 0x04, 0x05, 0x01 } },
        { "length octets past the end", { 0x04, 0x84, 0xff } },
        { "length beyond 64 bits", { 0x04, 0x89, 1, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { "empty Boolean", { 0x01, 0x00 } },
        { "empty bit string", { 0x03, 0x00 } },
        { "identifier ending inside an arc", { 0x06, 0x02, 0x2a, 0x86 } },
        { "text that is no UTF-8", { 0x0c, 0x02, 0xc3, 0x28 } },
        { "overlong UTF-8", { 0x13, 0x02, 0xc0, 0xaf } },
    };
    for (auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        ASN1Parser parser(entry.der);
        // The first call reports the fault with an empty optional. A second call returns an empty
        // list that looks like success, so callers have to heed the first result or isAborted().
        EXPECT_FALSE(parser.parse());
        EXPECT_TRUE(parser.isAborted());
        EXPECT_EQ(parser.parse(), ASN1Value::List {});
    }

    // Inside a sequence the enclosing level keeps what it read before the fault.
    platform::Data inner = element(0x30, { 0x02, 0x01, 0x07, 0x0c, 0x01, 0xff, 0x02, 0x01, 0x08 });
    platform::Data outer { 0x02, 0x01, 0x06 };
    outer.insert(outer.end(), inner.begin(), inner.end());
    outer = element(0x30, outer);
    ASN1Parser parser(outer);
    auto values = parser.parse();
    ASSERT_TRUE(values);
    EXPECT_EQ(*values, (ASN1Value::List { ASN1Value(std::int64_t { 6 }) }));
}

TEST(ASN1Parser, NestingDeeperThanThirtyTwoLevelsIsMalformed)
{
    // Wraps the integer 5 in the given number of sequences, one inside the other.
    auto nest = [](int depth) {
        platform::Data der { 0x02, 0x01, 0x05 };
        for (int level = 0; level < depth; ++level)
            der = element(0x30, der);
        return der;
    };
    auto shallowData = nest(ASN1Parser::kMaximumDepth);
    ASN1Parser shallow(shallowData);
    auto values = shallow.parse();
    ASSERT_TRUE(values);
    // Exactly the maximum depth is still accepted. A sequence holding a single value appears as
    // that value, so all the levels fold into a plain 5.
    EXPECT_EQ(*values, (ASN1Value::List { ASN1Value(std::int64_t { 5 }) }));
    EXPECT_FALSE(shallow.isAborted());

    // Ten thousand levels come to 39,877 bytes, which still fits the two length bytes of
    // element(). The return value is ignored because a fault inside a sequence need not make the
    // outer call fail; isAborted() is what tells.
    auto deepData = nest(10000);
    ASN1Parser deep(deepData);
    (void)deep.parse();
    EXPECT_TRUE(deep.isAborted());
}

TEST(ASN1Parser, IndefiniteLengthRunsToTheZeroPair)
{
    // The length byte 80 gives no size: the content, here the integer 9, runs until two zero
    // bytes.
    platform::Data der { 0x30, 0x80, 0x02, 0x01, 0x09, 0x00, 0x00 };
    ASN1Parser parser(der);
    auto values = parser.parse();
    ASSERT_TRUE(values);
    // The sequence, then the zero pair read as an element of its own.
    EXPECT_EQ(*values, (ASN1Value::List { ASN1Value(std::int64_t { 9 }), ASN1Value() }));
}

TEST(ASN1Parser, ContextSpecificElementsKeepTheirTag)
{
    // A0 is a constructed, context-specific element with tag number 0, the wrapping that X.509
    // uses for the version field.
    platform::Data der = element(0x30, element(0xa0, { 0x02, 0x01, 0x02 }));
    ASN1Parser parser(der);
    auto values = parser.parse();
    ASSERT_TRUE(values);
    ASSERT_EQ(values->size(), 1u);
    // The wrapper is not a value of its own: the integer inside comes out with the tag number
    // attached. The -1 makes a missing integer fail the comparison instead of being dereferenced.
    EXPECT_EQ(values->front().integer() ? *values->front().integer() : -1, 2);
    // Tag number 0 has to differ from no tag at all, hence the comparison with a filled optional.
    EXPECT_EQ(values->front().contextTag(), std::optional<std::uint8_t>(0));
}

} // namespace
} // namespace vu
