/*
 * Checks the screen that lists a certificate's sections, and the cells that make up its rows.
 * Sections come from a generated test certificate or are written by hand, and the screen is placed
 * in a navigation stack that a driver lays out, taps and reads. The tests cover titles and
 * wrapping, the offer to copy a value, a cell with its own handler, and the callback for leaving
 * the screen.
 */
#include "screens/loading/CertificateCell.h"
#include "screens/loading/CertificateViewController.h"

#include "foundation/locale/LocalizedString.h"
#include "models/loading/CertificateSections.h"
#include "platform/security/Certificate.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/net/support/TestCertificates.h"
#include "support/TemporaryFolder.h"
#include "support/ui/CutTexts.h"
#include "support/ui/ScreenDriver.h"
#include "ui/controls/AlertController.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vu {
namespace {

using test::ScreenDriver;

// The general pasteboard outlives a test, so it is cleared on the way out; otherwise a copied
// value could reach the next test.
class CertificateScreenTest : public ::testing::Test {
protected:
    CertificateScreenTest() { AlertController::installKeyCommands(); }
    ~CertificateScreenTest() override { platform::Pasteboard::general().clear(); }

    // Shows the screen at the root of a navigation stack.
    ScreenDriver& show(std::shared_ptr<CertificateViewController> screen)
    {
        m_navigation = std::make_shared<platform::NavigationController>(std::move(screen));
        m_driver.emplace(m_navigation);
        return *m_driver;
    }

    // Declared before the driver, so the driver is destroyed first, while its navigation
    // controller still exists.
    std::shared_ptr<platform::NavigationController> m_navigation;
    // Empty until a test has built its screen. The reference that show() returns points in here,
    // so another show() or emplace would end the driver it refers to.
    std::optional<ScreenDriver> m_driver;
};

TEST_F(CertificateScreenTest, ShowsEachSectionOfACertificateWithLocalizedTitles)
{
    // Declared before the kit that is given its path, so the folder is removed only after the kit
    // is gone.
    test::TemporaryFolder folder;
    test::TestCertificates kit(folder.path());
    auto chain = certificateSections(std::vector { *platform::Certificate::fromPEM(kit.serverPEM) });
    // One certificate in gives one list of sections out; the assertion guards chain[0] below.
    ASSERT_EQ(chain.size(), 1u);
    auto screen = std::make_shared<CertificateViewController>(chain[0], "127.0.0.1");
    EXPECT_EQ(screen->optimalPreferredWidth(), 380);
    auto& driver = show(screen);
    EXPECT_EQ(driver.title(), "127.0.0.1");
    EXPECT_EQ(driver.table()->style(), platform::TableViewStyle::Grouped);

    // The expected headers are built from the same sections in the same order, so the check covers
    // order and localization without fixing what the certificate contains.
    std::vector<std::string> headers;
    for (auto& section : chain[0])
        headers.push_back(localizedString(section.title));
    EXPECT_EQ(driver.sectionHeaders(), headers);
    auto& firstRow = chain[0][0].values[0];
    auto* cell = dynamic_cast<CertificateCell*>(driver.table()->cellForRow({ 0, 0 }));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->label()->text(), localizedString(firstRow.title));
    EXPECT_EQ(cell->detail()->text(), firstRow.value);
    // This row has no handler of its own, so it shows neither an arrow nor a selection highlight.
    EXPECT_EQ(cell->accessoryType(), platform::TableViewCellAccessoryType::None);
    EXPECT_EQ(cell->selectionStyle(), platform::TableViewCellSelectionStyle::None);
}

// At the screen's own width every title and value shows whole: a long value (a fingerprint, a
// name) wraps and its row grows.
TEST_F(CertificateScreenTest, EveryTitleAndValueShowsWholeAtTheScreensWidth)
{
    test::TemporaryFolder folder;
    test::TestCertificates kit(folder.path());
    auto chain = certificateSections(std::vector { *platform::Certificate::fromPEM(kit.serverPEM) });
    ASSERT_EQ(chain.size(), 1u);
    auto screen = std::make_shared<CertificateViewController>(chain[0], "127.0.0.1");
    m_navigation = std::make_shared<platform::NavigationController>(screen);
    // The driver gets the width the screen itself asks for, 380 as the test above expects, because
    // wrapping depends on it. The preferred width is optional, hence the fallback to 0.
    m_driver.emplace(m_navigation, platform::Size { screen->optimalPreferredWidth().value_or(0), 700 });
    auto& table = *m_driver->table();
    auto cut = test::cutTexts(table, "the certificate");
    EXPECT_TRUE(cut.empty()) << fmt::format("{}", fmt::join(cut, "\n"));
    double tallest = 0;
    for (int section = 0; section < table.numberOfSections(); ++section) {
        for (int row = 0; row < table.numberOfRows(section); ++row) {
            // Each row is scrolled to and laid out before its height is read, as a table need not
            // hold a cell for a row that is out of view.
            table.scrollToRow({ section, row }, platform::TableViewScrollPosition::None);
            table.layoutIfNeeded();
            if (auto* cell = table.cellForRow({ section, row }))
                tallest = std::max(tallest, cell->frame().height());
        }
    }
    // Also fails if no cell was ever found, because tallest then stays at 0.
    EXPECT_GT(tallest, 44) << "a long value takes more than one line";
}

TEST_F(CertificateScreenTest, ACertificateWithoutSectionsShowsAnEmptyTable)
{
    auto& driver = show(std::make_shared<CertificateViewController>(CertificateSectionList {}, "empty"));
    EXPECT_EQ(driver.table()->numberOfSections(), 0);
}

TEST_F(CertificateScreenTest, OnlyLongHexadecimalValuesAreOfferedForCopying)
{
    // Starts with one pair and adds 31 more, each with a leading space: 2 + 31 * 3 = 95
    // characters.
    std::string digest = "00";
    for (int pair = 1; pair < 32; ++pair)
        digest += " 1F";
    struct Case {
        std::string title;
        std::string value;
        bool offered;
    };
    // The first and last cases sit on either side of the length limit: 29 characters are not
    // offered, 30 are. The names are longer than that but hold letters outside hexadecimal, so
    // length alone is not enough. The last case also shows that a colon counts as part of such a
    // value.
    const std::vector<Case> cases {
        { "short", "0A 1B 2C 3D 4E 5F 60 71 82 93", false }, // 29 characters
        { "digest", digest, true }, // 32 pairs, 95 characters
        { "names", "www.example.com, mail.example.com, example.org", false },
        { "thirty", "0A 1B 2C 3D 4E 5F 60 71 82 93:", true }, // 30 characters
    };
    CertificateSectionList sections { { "CertInfo", {} } };
    // The title is also how the row is found for tapping, so titles must differ from each other.
    for (auto& entry : cases)
        sections[0].values.push_back({ entry.title, entry.value });
    auto& driver = show(std::make_shared<CertificateViewController>(sections, "host"));
    for (auto& entry : cases) {
        driver.tapRow(entry.title);
        EXPECT_EQ(driver.alert() != nullptr, entry.offered) << entry.title;
        // The expectation above has already judged whether an alert was due; without one there is
        // nothing to inspect or close.
        if (!driver.alert())
            continue;
        EXPECT_EQ(driver.alert()->title(), entry.title);
        EXPECT_EQ(driver.alert()->message(), entry.value);
        // Has to stop the test on a wrong count, because the next line indexes the second action.
        ASSERT_EQ(driver.alert()->actions().size(), 2u) << "no Cancel button";
        EXPECT_EQ(driver.alert()->actions()[1]->title(), localizedString("OK"));
        driver.chooseAlertAction(localizedString("CopyClipboard"));
        EXPECT_EQ(platform::Pasteboard::general().string(), entry.value);
    }
    // The loop leaves the value of its last case on the pasteboard, so without this the check
    // below could not tell whether OK had copied something.
    platform::Pasteboard::general().clear();
    driver.tapRow("digest");
    driver.chooseAlertAction(localizedString("OK"));
    EXPECT_FALSE(platform::Pasteboard::general().string()) << "OK only closes the alert";
}

TEST_F(CertificateScreenTest, ACellWithAHandlerOpensInsteadOfCopying)
{
    int opened = 0;
    auto cell = CertificateCell::make("Digest", "0A 1B 2C 3D 4E 5F 60 71 82 93", [&] { ++opened; });
    EXPECT_EQ(cell->accessoryType(), platform::TableViewCellAccessoryType::DisclosureIndicator);
    auto screen = std::make_shared<CertificateViewController>(CertificateSectionList {}, "host");
    auto& driver = show(screen);
    // The cell belongs to no table here, so it is selected directly and handed the screen a table
    // would have supplied.
    cell->select(*screen, false);
    driver.settle();
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(driver.alert());
    cell->releaseHandlers();
    EXPECT_FALSE(cell->selectHandler());
    EXPECT_FALSE(cell->deleteHandler());
}

TEST_F(CertificateScreenTest, TheDismissedHandlerRunsOnlyTheFirstTimeTheScreenLeaves)
{
    // A separate root lies beneath the tested screen, so that going back has something to return
    // to.
    auto& driver = show(std::make_shared<CertificateViewController>(CertificateSectionList {}, "root"));
    auto screen = std::make_shared<CertificateViewController>(CertificateSectionList {}, "host");
    int dismissed = 0;
    screen->setDismissedHandler([&] { ++dismissed; });
    // The same screen object is pushed and left twice. The first round brings the count to 1, and
    // the second must leave it there.
    for (int round = 0; round < 2; ++round) {
        m_navigation->pushViewController(screen, false);
        driver.settle();
        driver.goBack();
    }
    EXPECT_EQ(dismissed, 1);
}

} // namespace
} // namespace vu
