/*
 * Checks certificate parsing, trust evaluation and PKCS#12 import directly, without a connection.
 * The tests share one generated set of certificates and only read from it. Each trust scenario
 * starts from a Trust of its own, because anchors, dates and exceptions set on one stay with it
 * and change its later answers.
 */
#include "platform/foundation/PropertyList.h"
#include "platform/security/Certificate.h"
#include "platform/security/Digest.h"
#include "platform/security/PKCS12.h"
#include "platform/security/Trust.h"
#include "support/TemporaryFolder.h"
#include "support/TestCertificates.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// The order of the members matters: they are initialised as declared, and certificates needs the
// path of a folder that already exists.
struct Fixture {
    vu::test::TemporaryFolder folder { "vu-certificates" };
    vu::test::TestCertificates certificates { folder.path() };
};

// Creates the certificates on the first call and keeps them until the program ends, so that they
// are generated once for all tests. A test that changed them would change the input of the others.
Fixture& fixture()
{
    static Fixture shared;
    return shared;
}

// Gives a view, not a copy, so the string must outlive the span. The length comes from size(),
// which keeps zero bytes inside DER and PKCS#12 data.
std::span<const std::uint8_t> bytesOf(const std::string& text)
{
    return { reinterpret_cast<const std::uint8_t*>(text.data()), text.size() };
}

// For the PEM texts of the fixture, which are expected to parse. Tests of refused input call the
// parser themselves and look at its error.
Certificate parsed(const std::string& pem)
{
    auto certificate = Certificate::fromPEM(pem);
    EXPECT_TRUE(certificate.has_value());
    return *certificate;
}

} // namespace

TEST(Certificate, ReadsDERAndPEMAsTheSameCertificateWithItsFingerprintsAndNames)
{
    const auto& pem = fixture().certificates.serverPEM;
    // The conversion is done by a test helper, so the class under test is compared with bytes it
    // did not produce.
    std::string der = vu::test::derFromPEM(pem);
    auto fromPEM = Certificate::fromPEM(pem);
    auto fromDER = Certificate::fromData(bytesOf(der));
    ASSERT_TRUE(fromPEM && fromDER);
    EXPECT_EQ(*fromPEM, *fromDER);
    // Fingerprints cover the whole DER encoding; hashing the PEM text would give other values.
    EXPECT_EQ(fromDER->sha256Fingerprint(), sha256(der));
    EXPECT_EQ(fromDER->sha1Fingerprint(), sha1(der));
    EXPECT_EQ(fromDER->subjectSummary(), "127.0.0.1");
    EXPECT_NE(fromDER->issuerName().find("VuredUvaraz Test CA"), std::string::npos);
    EXPECT_EQ(fromDER->subjectAlternativeNames(), (std::vector<std::string> { "127.0.0.1", "localhost" }));
    EXPECT_TRUE(fromDER->matchesHost("localhost"));
    EXPECT_FALSE(fromDER->matchesHost("example.org"));
    EXPECT_LT(fromDER->notValidBefore(), fromDER->notValidAfter());

    // Two PEM blocks one after the other, server and then CA, are read as a chain of two.
    auto chain = Certificate::chainFromPEM(pem + fixture().certificates.caPEM);
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->size(), 2u);
}

TEST(Certificate, RefusesBytesThatAreNoCertificate)
{
    std::string der = vu::test::derFromPEM(fixture().certificates.serverPEM);
    // Besides empty and plain text there are near misses: a certificate cut in half, a whole one
    // with extra bytes behind it, which a parser that stops at the end of the structure would
    // accept, and a PEM frame around something else.
    const std::vector<std::string> inputs {
        "",
        "not a certificate",
        der.substr(0, der.size() / 2),
        der + "trailing",
        "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n",
    };
    for (const auto& input : inputs) {
        auto certificate = Certificate::fromData(bytesOf(input));
        // The message gives the size because the input may be binary.
        ASSERT_FALSE(certificate.has_value()) << input.size();
        EXPECT_EQ(certificate.error().domain, kCertificateErrorDomain);
    }
}

TEST(Trust, TrustsAChainOnlyWithItsAnchorAndForItsHost)
{
    const auto& certificates = fixture().certificates;
    // The chain holds only the server certificate. Its issuer is added as an anchor where a case
    // needs it, so the first evaluation has nothing to end at.
    auto chain = std::vector { parsed(certificates.serverPEM) };

    auto unknown = Trust::create(chain, "127.0.0.1");
    EXPECT_FALSE(unknown->isTrusted());
    EXPECT_EQ(unknown->result(), TrustResultType::RecoverableTrustFailure);
    auto result = unknown->copyResult();
    EXPECT_EQ(result[kTrustResultValueKey].integerValue(), 5);
    // The details are a list with an entry per certificate, and a failed check appears there with
    // the value 0. The explicit size_t selects the list index, since a bare 0 could also be taken
    // as a null pointer for a text key.
    EXPECT_EQ(result[kTrustResultDetailsKey][std::size_t { 0 }][kTrustDetailAnchorTrusted], Value(0));

    auto anchored = Trust::create(chain, "127.0.0.1");
    anchored->setAnchorCertificates({ parsed(certificates.caPEM) });
    EXPECT_TRUE(anchored->isTrusted());
    // Unspecified is a passing result: the chain reached an anchor and nobody made an explicit
    // decision about it.
    EXPECT_EQ(anchored->result(), TrustResultType::Unspecified);

    auto otherHost = Trust::create(chain, "example.org");
    // The anchor is the same as in the passing case, so the host name is the one thing that
    // differs.
    otherHost->setAnchorCertificates({ parsed(certificates.caPEM) });
    EXPECT_FALSE(otherHost->isTrusted());
    EXPECT_EQ(otherHost->copyResult()[kTrustResultDetailsKey][std::size_t { 0 }][kTrustDetailHostname], Value(0));

    auto expired = Trust::create({ parsed(certificates.expiredPEM) }, "127.0.0.1");
    expired->setAnchorCertificates({ parsed(certificates.caPEM) });
    EXPECT_FALSE(expired->isTrusted());
    EXPECT_EQ(expired->copyResult()[kTrustResultDetailsKey][std::size_t { 0 }][kTrustDetailTemporalValidity], Value(0));
    // The verification date decides: a valid chain checked after its end fails the same way.
    anchored->setVerifyDate(parsed(certificates.serverPEM).notValidAfter().addingTimeInterval(60));
    // This object was trusted a moment ago. Moving its date to 60 seconds past the certificate's
    // end must lead to a new evaluation instead of the earlier answer.
    EXPECT_FALSE(anchored->isTrusted());
    EXPECT_EQ(anchored->copyResult()[kTrustResultDetailsKey][std::size_t { 0 }][kTrustDetailTemporalValidity], Value(0));
}

TEST(Trust, AnExceptionLetsExactlyTheChosenCertificateThrough)
{
    const auto& certificates = fixture().certificates;
    auto selfSigned = Trust::create({ parsed(certificates.selfSignedPEM) }, "127.0.0.1");
    ASSERT_FALSE(selfSigned->isTrusted());
    Data exceptions = selfSigned->copyExceptions();

    // A new Trust for the same certificate shows that the decision travels in the exception data
    // and not in the object that produced it.
    auto again = Trust::create({ parsed(certificates.selfSignedPEM) }, "127.0.0.1");
    EXPECT_TRUE(again->setExceptions(exceptions));
    EXPECT_TRUE(again->isTrusted());
    // Proceed, unlike Unspecified, says that the chain passes because of an explicit decision.
    EXPECT_EQ(again->result(), TrustResultType::Proceed);

    auto another = Trust::create({ parsed(certificates.serverPEM) }, "127.0.0.1");
    // Exceptions taken from another certificate are refused by the return value, and the trust
    // stays as untrusted as it was. Bytes that are no exception data are refused in the same way.
    EXPECT_FALSE(another->setExceptions(exceptions));
    EXPECT_FALSE(another->isTrusted());
    EXPECT_FALSE(another->setExceptions(Data { 1, 2, 3 }));
}

TEST(PKCS12, OpensWithItsPassphraseOnly)
{
    const auto& certificates = fixture().certificates;
    auto archive = bytesOf(certificates.clientPKCS12);

    auto items = importPKCS12(archive, vu::test::TestCertificates::kClientPassphrase);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1u);
    ASSERT_TRUE(items->front().identity);
    EXPECT_EQ(items->front().identity->certificate(), parsed(certificates.clientPEM));
    EXPECT_FALSE(items->front().identity->privateKeyDER().empty());
    EXPECT_EQ(items->front().label, "Test Client");

    // A wrong passphrase and data that is no archive give different codes, so a caller can ask for
    // the passphrase again in the first case only.
    auto wrong = importPKCS12(archive, "wrong");
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().code, kPKCS12AuthenticationFailed);

    // The span points into a temporary string, which lives until the import call has returned.
    auto garbage = importPKCS12(bytesOf(std::string("not an archive")), "");
    ASSERT_FALSE(garbage);
    EXPECT_EQ(garbage.error().code, kPKCS12DecodeFailed);
}
