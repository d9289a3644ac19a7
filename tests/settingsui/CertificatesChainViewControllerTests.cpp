/*
 * Checks the screen that lists a certificate chain, one table section per certificate. Made-up
 * certificates go into the controller, which sits in a navigation controller run by a
 * ScreenDriver, and the tests read headers, rows and titles back through the driver. The second
 * test also follows a tap from a row to the details of that certificate.
 */
#include "settingsui/CertificatesChainViewController.h"

#include "foundation/locale/LocalizedString.h"
#include "loading/CertificateCell.h"
#include "loading/CertificateViewController.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "support/ui/ScreenDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vu {
namespace {

// The common name occurs twice, in the subject and again, with another value, in the issuer. A
// lookup that picked the wrong section would therefore show a different text.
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
    // Position decides the header: the first is the page's certificate, the last of several is the
    // root, and those between are intermediate. A lone certificate counts as the page's, not as
    // the root.
    EXPECT_EQ(headers({}), std::vector<std::string> {});
    EXPECT_EQ(headers({ certificate("a") }), std::vector { page });
    EXPECT_EQ(headers({ certificate("a"), certificate("b") }), (std::vector { page, root }));
    EXPECT_EQ(headers({ certificate("a"), certificate("b"), certificate("c") }), (std::vector { page, intermediate, root }));
}

TEST(CertificatesChainViewController, ShowsNameAndValidityAndOpensTheWholeCertificate)
{
    auto chain = std::vector { certificate("leaf.example"), certificate("Root CA") };
    // Index 2 is the validity section. Without its two dates the root's table section has one row,
    // against three for the leaf.
    chain[1].erase(chain[1].begin() + 2); // the root shows no validity
    auto screen = std::make_shared<CertificatesChainViewController>(chain);
    EXPECT_EQ(screen->optimalPreferredWidth(), 380);
    test::ScreenDriver driver(std::make_shared<platform::NavigationController>(screen));
    EXPECT_EQ(driver.title(), localizedString("Certificates"));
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
    // The chain was passed without being moved from, so it can still serve as the expected value
    // here.
    EXPECT_EQ(details->cert(), chain[1]);
    EXPECT_EQ(driver.title(), localizedString("RootCertificate"));
    EXPECT_EQ(details->optimalPreferredWidth(), 380);
}

} // namespace
} // namespace vu
