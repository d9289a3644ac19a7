/*
 * Checks the screen that lists a certificate chain, one section per certificate, with headers
 * chosen by position. The chains come from three sources: section lists built by hand, the trust a
 * loopback TLS server presents, and a root certificate installed on the system. The last two pass
 * through certificateSections(), which turns certificates into the lists the screen takes. Each
 * test puts the screen in a navigation controller under a ScreenDriver and reads headers and rows
 * back from the table.
 */
#include "screens/settings/CertificatesChainViewController.h"

#include "foundation/locale/LocalizedString.h"
#include "screens/loading/CertificateCell.h"
#include "screens/loading/CertificateViewController.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/foundation/FileSystem.h"
#include "platform/net/URLSession.h"
#include "platform/net/URLSessionDelegate.h"
#include "platform/security/Certificate.h"
#include "platform/security/Trust.h"
#include "support/RunUntil.h"
#include "support/TemporaryFolder.h"
#include "platform/net/support/TestCertificates.h"
#include "platform/net/support/TestServers.h"
#include "support/ui/ScreenDriver.h"

#include <httplib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vu {
namespace {

// Builds one certificate's sections in a fixed order that a test below indexes into. The common
// name key occurs twice, under subject and issuer, with different values, so a row that took the
// wrong one would show.
CertificateSectionList certificate(std::string name)
{
    return {
        { "CertInfo", { { "CertSerial", "01" } } },
        { "CertSubject", { { "CertCommonName", name }, { "CertOrganization", "Org" } } },
        { "CertValidity", { { "CertValidNotBefore", "1 Jan 2025" }, { "CertValidNotAfter", "1 Jan 2026" } } },
        { "CertIssuedBy", { { "CertCommonName", "issuer of " + name } } },
    };
}

std::vector<std::string> headers(std::vector<CertificateSectionList> chain)
{
    test::ScreenDriver driver(
        std::make_shared<platform::NavigationController>(std::make_shared<CertificatesChainViewController>(std::move(chain))));
    return driver.sectionHeaders();
}

TEST(CertificatesChainViewController, HeadsEachCertificateByItsPlaceInTheChain)
{
    auto page = localizedString("PageCertificate");
    auto root = localizedString("RootCertificate");
    auto intermediate = localizedString("IntermediateCertificate");
    // An empty chain gives no sections at all.
    EXPECT_EQ(headers({}), std::vector<std::string> {});
    // A lone certificate is headed as the page's, even though it is also the last. Only from two
    // on does the last one read as root, and those in between as intermediate.
    EXPECT_EQ(headers({ certificate("a") }), std::vector { page });
    EXPECT_EQ(headers({ certificate("a"), certificate("b") }), (std::vector { page, root }));
    EXPECT_EQ(headers({ certificate("a"), certificate("b"), certificate("c") }), (std::vector { page, intermediate, root }));
}

TEST(CertificatesChainViewController, ShowsNameAndValidityAndOpensTheWholeCertificate)
{
    auto chain = std::vector { certificate("leaf.example"), certificate("Root CA") };
    // Position 2 is CertValidity, after CertInfo at 0 and CertSubject at 1.
    chain[1].erase(chain[1].begin() + 2); // the root shows no validity
    auto screen = std::make_shared<CertificatesChainViewController>(chain);
    EXPECT_EQ(screen->optimalPreferredWidth(), 380);
    test::ScreenDriver driver(std::make_shared<platform::NavigationController>(screen));
    EXPECT_EQ(driver.title(), localizedString("Certificates"));
    // One row for the common name and two for the validity dates. The organization, serial and
    // issuer get no row here, so the second certificate, without its validity, keeps one.
    EXPECT_EQ(driver.table()->numberOfRows(0), 3);
    EXPECT_EQ(driver.table()->numberOfRows(1), 1);
    // The first common name is the subject's, not the issuer's.
    auto* row = dynamic_cast<CertificateCell*>(driver.table()->cellForRow({ 1, 0 }));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->detail()->text(), "Root CA");
    EXPECT_EQ(row->accessoryType(), platform::TableViewCellAccessoryType::DisclosureIndicator);

    driver.table()->userTapRow({ 1, 0 });
    driver.settle();
    auto* details = dynamic_cast<CertificateViewController*>(&driver.currentScreen());
    ASSERT_TRUE(details);
    // The details screen gets the whole section list, including the parts the chain screen leaves
    // out.
    EXPECT_EQ(details->cert(), chain[1]);
    // The title repeats the header of the tapped section, so it depends on the place in the chain
    // and not on the certificate's name.
    EXPECT_EQ(driver.title(), localizedString("RootCertificate"));
    EXPECT_EQ(details->optimalPreferredWidth(), 380);
}

// Keeps the server trust of the session's connection and trusts it.
class TrustKeeper : public platform::URLSessionDelegate {
public:
    void didReceiveChallenge(
        platform::URLSession&, const platform::URLAuthenticationChallenge& challenge, platform::AuthChallengeCompletion completion) override
    {
        // The trust is stored before the completion runs, so it is there by the time the request
        // finishes.
        trust = challenge.protectionSpace().serverTrust();
        // Using the presented trust as the credential lets the request go on with a certificate
        // made for the test.
        completion(platform::AuthChallengeDisposition::UseCredential, platform::URLCredential(trust));
    }
    std::shared_ptr<platform::Trust> trust;
};

// Returns the detail text of each row in a section. A row of another type gives a marker text, so
// the row count stays right and a name comparison fails readably.
std::vector<std::string> rowDetails(test::ScreenDriver& driver, int section)
{
    std::vector<std::string> details;
    for (int row = 0; row < driver.table()->numberOfRows(section); ++row) {
        auto* cell = dynamic_cast<CertificateCell*>(driver.table()->cellForRow({ section, row }));
        details.push_back(cell ? cell->detail()->text().value_or("") : "<no certificate row>");
    }
    return details;
}

TEST(CertificatesChainViewController, ShowsTheChainALoopbackServerPresented)
{
    test::TemporaryFolder folder;
    test::TestCertificates kit(folder.path());
    test::TestHTTPServer server(kit.chainedServerCertificateFile, kit.chainedServerKeyFile);
    server.server().Get("/", [](const httplib::Request&, httplib::Response& response) { response.set_content("ok", "text/plain"); });
    server.start();
    auto keeper = std::make_shared<TrustKeeper>();
    auto session = platform::URLSession::create(platform::URLSessionConfiguration::ephemeral(), keeper);
    // The completion writes to this local by reference, so the test waits for it before going on.
    bool done = false;
    session->dataTask(platform::URLRequest(*platform::URL::create(server.url("/"))), [&](auto, auto, auto) { done = true; })->resume();
    ASSERT_TRUE(test::runUntil([&] { return done; }));
    ASSERT_TRUE(keeper->trust);

    test::ScreenDriver driver(std::make_shared<platform::NavigationController>(
        std::make_shared<CertificatesChainViewController>(certificateSections(*keeper->trust))));
    EXPECT_EQ(driver.sectionHeaders(), (std::vector { localizedString("PageCertificate"),
                                           localizedString("IntermediateCertificate"), localizedString("RootCertificate") }));
    std::vector<std::string> names;
    for (int section = 0; section < 3; ++section) {
        auto details = rowDetails(driver, section);
        // Asserted, not expected, because the next line reads the first element.
        ASSERT_EQ(details.size(), 3u) << "name and validity of certificate " << section;
        names.push_back(details[0]);
    }
    // The names run from the server's own certificate up to the root, the order the headers above
    // rely on.
    EXPECT_EQ(names, (std::vector<std::string> { "localhost", "VuredUvaraz Intermediate CA", "VuredUvaraz Test CA" }));
}

TEST(CertificatesChainViewController, ShowsALoneRootOfTheSystemAndACertificateWithoutTheFields)
{
    std::vector<std::filesystem::path> roots;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty range instead of an
    // exception, and the assertion below reports it.
    for (const auto& entry : std::filesystem::directory_iterator("/usr/share/ca-certificates/mozilla", error))
        roots.push_back(entry.path());
    ASSERT_FALSE(roots.empty()) << "ca-certificates is installed by scripts/install-deps";
    // Directory order is unspecified. Sorting makes each run on the same machine pick the same
    // certificate.
    std::ranges::sort(roots);
    auto pem = platform::readFile(roots.front());
    ASSERT_TRUE(pem);
    auto root = platform::Certificate::fromPEM(std::string(pem->begin(), pem->end()));
    ASSERT_TRUE(root);
    std::vector<platform::Certificate> lone { *root };
    auto chain = certificateSections(lone);
    ASSERT_EQ(chain.size(), 1u);
    // The added entry has a serial but neither subject nor validity, and by position it becomes
    // the root of a chain of two.
    chain.push_back({ { "CertInfo", { { "CertSerial", "01" } } } });

    test::ScreenDriver driver(
        std::make_shared<platform::NavigationController>(std::make_shared<CertificatesChainViewController>(chain)));
    EXPECT_EQ(driver.sectionHeaders(), (std::vector { localizedString("PageCertificate"), localizedString("RootCertificate") }));
    EXPECT_EQ(rowDetails(driver, 0).size(), 3u) << "its name and validity";
    EXPECT_EQ(driver.table()->numberOfRows(1), 0) << "a certificate without the fields shows its header alone";
}

} // namespace
} // namespace vu
