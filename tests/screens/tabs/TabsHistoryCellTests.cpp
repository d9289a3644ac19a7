/*
 * Checks a history row of the tabs screen: which text it shows as title and detail, and what its
 * taps and its delete option do. The first test reads cells straight from TabsHistoryCell::make.
 * The second puts two cells in a small table screen, taps them through the fixture's driver and
 * reads the outcome from local variables that the handlers change by reference.
 */
#include "TabScreensFixture.h"

#include "foundation/url/WebURL.h"
#include "ui/menus/PopupMenuController.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "screens/tabs/TabsHistoryCell.h"
#include "ui/tables/TableViewController.h"

namespace vu::test {

namespace {

// A list screen of given rows, shown over the pane.
class TabsHistoryCellScreen final : public TableViewController {
public:
    // Has to be filled before the screen is shown, since buildSections adds whatever rows are here
    // when it runs.
    std::vector<std::shared_ptr<TableViewCell>> rows;

protected:
    void buildSections() override
    {
        int section = addSection();
        for (auto& row : rows)
            addCell(row, section);
    }
};

using TabsHistoryCellTest = TabScreensTest;

TEST_F(TabsHistoryCellTest, TheRowIsTitledByTitleHostFileNameOrUnknown)
{
    struct Case {
        std::string title;
        std::optional<std::string> url;
        std::string shown;
        std::optional<std::string> detail;
    };
    for (const auto& expected : {
             Case { "News", "https://example.org/a", "News", "https://example.org/a" },
             Case { "", "https://example.org/a", "example.org", "https://example.org/a" },
             Case { "", "file:///tmp/report.pdf", "report.pdf", "file:///tmp/report.pdf" },
             Case { "", std::nullopt, localizedString("Unknown"), std::nullopt },
         }) {
        SCOPED_TRACE(expected.shown);
        auto cell = TabsHistoryCell::make(expected.title,
            expected.url ? platform::URL::create(*expected.url) : std::nullopt, 0, {});
        EXPECT_EQ(cell->label()->text(), expected.shown);
        EXPECT_EQ(cell->detail()->text(), expected.detail);
    }
}

TEST_F(TabsHistoryCellTest, ATapOpensTheAddressInANewTabAndTheOptionsOfferDelete)
{
    std::vector<std::string> opened;
    int deletes = 0;
    // Packs address, title and numeric destination into one string, so a single comparison covers
    // all three.
    auto open = [&](const WebURL& url) {
        opened.push_back(url.absoluteString() + " " + url.title().value_or("") + " "
            + std::to_string(static_cast<int>(url.destination())));
    };
    auto screen = std::make_shared<TabsHistoryCellScreen>();
    auto withAddress = TabsHistoryCell::make("News", platform::URL::create("https://example.org/a"), 0, open);
    withAddress->setDeleteHandler([&] { ++deletes; });
    auto withoutAddress = TabsHistoryCell::make("Nothing", std::nullopt, 0, open);
    screen->rows = { withAddress, withoutAddress };
    show(screen);
    // This cell has the open handler too, so an empty log shows that the missing address is what
    // keeps the tap from opening anything.
    m_driver->tapRow("Nothing");
    EXPECT_TRUE(opened.empty());
    m_driver->tapRow("News");
    EXPECT_EQ(opened, std::vector<std::string> { "https://example.org/a News 2" });

    m_driver->tap(*withoutAddress->button());
    EXPECT_TRUE(menuTitles().empty()) << "no delete handler, no menu";
    m_driver->tap(*withAddress->button());
    EXPECT_EQ(menuTitles(), std::vector<std::string> { localizedString("Delete") });
    chooseMenuEntry(localizedString("Delete"));
    EXPECT_EQ(deletes, 1);

    withAddress->releaseHandlers();
    EXPECT_FALSE(withAddress->deleteHandler());
}

} // namespace

} // namespace vu::test
