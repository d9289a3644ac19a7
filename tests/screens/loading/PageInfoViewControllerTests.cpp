/*
 * Runs the page info sheet against a fake tab that keeps the sheet's two completions until the
 * test calls them. A test sets up the tab, calls open(), then feeds page values through arrive()
 * and summary(), which also let the driver settle. The table is read back by shown() as flat
 * strings, so one comparison covers headers, rows and their order. The fixture also installs the
 * maker for the certificates screen, because the sheet gets that screen from a static hook.
 */
#include "screens/loading/PageInfoViewController.h"

#include "ui/editors/LabelDescriptionCell.h"
#include "ui/editors/LabelDetailCell.h"
#include "foundation/locale/LocalizedString.h"
#include "models/loading/PageFacts.h"
#include "platform/security/Certificate.h"
#include "platform/security/Trust.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/net/support/TestCertificates.h"
#include "screens/settings/CertificatesChainViewController.h"
#include "support/TemporaryFolder.h"
#include "support/ui/ScreenDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vu {
namespace {

// A tab whose answers the test hands over when it likes.
class FakePageFacts final : public PageFacts {
public:
    std::string pageTitle { "Example" };
    std::string address { "https://example.com/" };
    bool webView { true };
    std::shared_ptr<platform::Trust> trust;
    // A completion stays stored after it is called, so a test can answer late, in either order, or
    // more than once.
    std::function<void(platform::Dictionary)> collected;
    std::function<void(std::optional<std::string>)> summarized;

    std::string title() const override { return pageTitle; }
    std::string urlText() const override { return address; }
    bool hasWebView() const override { return webView; }
    std::shared_ptr<platform::Trust> serverTrust() const override { return trust; }
    void collectPageInfo(std::function<void(platform::Dictionary)> completion) override { collected = std::move(completion); }
    void summarizePage(std::function<void(std::optional<std::string>)> completion) override
    {
        summarized = std::move(completion);
    }
};

class PageInfoTest : public ::testing::Test {
protected:
    PageInfoTest()
    {
        PageInfoViewController::setCertificatesChainMaker([](std::vector<CertificateSectionList> chain) {
            return std::make_shared<CertificatesChainViewController>(std::move(chain));
        });
    }
    // The maker is static and would outlive the test, so an empty one replaces it.
    ~PageInfoTest() override { PageInfoViewController::setCertificatesChainMaker({}); }

    test::ScreenDriver& open()
    {
        // The tab is set up before this point. Until open() has run, the driver is empty and the
        // fake holds no completion, so arrive() and summary() must come later.
        m_sheet = std::make_shared<PageInfoViewController>(m_tab);
        m_driver.emplace(std::make_shared<platform::NavigationController>(m_sheet));
        return *m_driver;
    }
    void arrive(platform::Dictionary values)
    {
        m_tab->collected(std::move(values));
        m_driver->settle();
    }
    void summary(std::optional<std::string> text)
    {
        m_tab->summarized(std::move(text));
        m_driver->settle();
    }
    // Per section: its header, then the label and detail of each row.
    std::vector<std::string> shown()
    {
        std::vector<std::string> texts;
        auto* table = m_driver->table();
        for (int section = 0; section < table->numberOfSections(); ++section) {
            // A section without a header gives "# ", so each section still marks its start in the
            // list.
            texts.push_back("# " + table->headerTitle(section).value_or(""));
            for (int row = 0; row < table->numberOfRows(section); ++row) {
                auto* cell = dynamic_cast<CollectionCell*>(table->cellForRow({ section, row }));
                // A cell of another type, or one without a label, reads "?" and shows up in the
                // comparison instead of crashing it.
                std::string text = cell && cell->label() ? cell->label()->text().value_or("") : "?";
                if (auto* described = dynamic_cast<LabelDescriptionCell*>(cell))
                    text += " = " + described->detail()->text().value_or("");
                if (auto* detailed = dynamic_cast<LabelDetailCell*>(cell))
                    text += " = " + detailed->detail()->text().value_or("");
                texts.push_back(text);
            }
        }
        return texts;
    }

    std::shared_ptr<FakePageFacts> m_tab = std::make_shared<FakePageFacts>();
    std::shared_ptr<PageInfoViewController> m_sheet;
    std::optional<test::ScreenDriver> m_driver;
};

TEST_F(PageInfoTest, ShowsThePageThenWhatArrivesInEitherOrder)
{
    auto& driver = open();
    EXPECT_EQ(driver.title(), localizedString("PageInfo"));
    EXPECT_EQ(m_sheet->optimalPreferredWidth(), 380);
    auto title = localizedString("Title") + " = Example";
    auto url = localizedString("URL") + " = https://example.com/";
    // The address is https, but the tab has no trust, so no certificates section appears.
    EXPECT_EQ(shown(), (std::vector<std::string> { "# ", title, url }));

    summary("A page about examples.");
    // The inputs differ on purpose: a true, a false, a text where a Boolean belongs, and a header
    // whose value is a number. The number 3 leaves the detail of X-Count empty.
    arrive({ { "dnt", true }, { "gpc", false }, { "ulink", "maybe" },
        { "headers", platform::Dictionary { { "Server", "nginx" }, { "X-Count", 3 } } } });
    auto yes = localizedString("Yes");
    auto no = localizedString("No");
    EXPECT_EQ(shown(),
        (std::vector<std::string> { "# ", title, url, localizedString("Summary") + " = A page about examples.",
            "# " + localizedString("Options"), localizedString("DoNotTrack") + " = " + yes,
            localizedString("DoNotSell") + " = " + no, localizedString("PageUsesUniversalLinks") + " = " + no,
            "# " + localizedString("HTTPHeaders"), "Server = nginx", "X-Count = " }))
        << "a summary that came first stays; a value that is no Boolean reads No";

    // A summary that comes back empty takes its row away.
    summary(std::nullopt);
    // Index 3 held the summary, after the header, title and URL at 0 to 2. With that row gone, the
    // Options header moves up to it.
    EXPECT_EQ(shown()[3], "# " + localizedString("Options"));
}

TEST_F(PageInfoTest, ASiteThatDeclaresNothingShowsNoOptions)
{
    m_tab->address = "http://plain.example/";
    open();
    arrive({});
    // The three strings are the empty header, the title and the URL. Missing keys give no rows,
    // unlike gpc = false above, which gives a row reading No.
    EXPECT_EQ(shown().size(), 3u) << "no certificates over plain http, no options, no headers";
}

TEST_F(PageInfoTest, ATabWithoutWebPageAsksForNoSummary)
{
    m_tab->webView = false;
    m_tab->address = "file:///tmp/page.html";
    open();
    EXPECT_TRUE(m_tab->collected) << "the tab decides that nothing comes";
    // An empty std::function shows that the sheet never called summarizePage().
    EXPECT_FALSE(m_tab->summarized);
    EXPECT_EQ(shown().size(), 3u);
}

TEST_F(PageInfoTest, TheCertificatesRowOpensTheChainOfTheConnection)
{
    test::TemporaryFolder folder;
    test::TestCertificates kit(folder.path());
    // The server's certificate comes first and its issuer last, the order from which the chain
    // screen takes its headers.
    m_tab->trust = platform::Trust::create(
        { *platform::Certificate::fromPEM(kit.serverPEM), *platform::Certificate::fromPEM(kit.caPEM) }, "127.0.0.1");
    auto& driver = open();
    // The trust adds a second section without a header. The count is asserted because the next
    // line reads section 1.
    ASSERT_EQ(driver.table()->numberOfSections(), 2);
    EXPECT_EQ(driver.table()->headerTitle(1).value_or(""), "");
    driver.tapRow(localizedString("Certificates"));
    auto* chain = dynamic_cast<CertificatesChainViewController*>(&driver.currentScreen());
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->chain().size(), 2u);
    EXPECT_EQ(driver.sectionHeaders(),
        (std::vector { localizedString("PageCertificate"), localizedString("RootCertificate") }));
}

TEST_F(PageInfoTest, ValuesArrivingAfterTheSheetIsGoneAreDropped)
{
    open();
    // The driver holds the navigation controller and through it the sheet, so both it and the
    // fixture's own pointer have to go before the sheet can be destroyed.
    m_driver.reset();
    m_sheet.reset();
    // The completions are called directly because arrive() and summary() would use the driver that
    // was just reset. The test passes if neither call touches the destroyed sheet.
    m_tab->collected({ { "dnt", true } });
    m_tab->summarized("late");
    SUCCEED();
}

} // namespace
} // namespace vu
