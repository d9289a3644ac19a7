// The list of marked pages, shown over a browser pane: choosing a page opens it.

#include "browser/window/BrowserWindowTestSupport.h"

#include "models/siterules/TextMarkerManager.h"
#include "platform/runloop/RunLoop.h"
#include "support/LoopbackPort.h"
#include "support/RunUntil.h"
#include "support/ui/ScreenDriver.h"
#include "ui/editors/CollectionIdentifiers.h"
#include "ui/editors/CollectionViewController.h"

#include <gtest/gtest.h>

namespace vu::test {

namespace {

class TextMarkerListTest : public BrowserWindowTest {
protected:
    void SetUp() override
    {
        BrowserWindowTest::SetUp();
        m_makers.add("TextMarkers", [](User& user) { return CollectionIdentifiers::borrow(user.textMarkers()); });
        m_pane = makePane();
        m_screen = std::make_unique<ScreenDriver>(m_pane);
    }
    void TearDown() override
    {
        m_screen.reset();
        m_pane.reset();
        BrowserWindowTest::TearDown();
    }

    void showList()
    {
        m_pane->present(std::make_shared<CollectionViewController>(
                            &user(), std::nullopt, "TextMarkers", std::nullopt, std::nullopt, nullptr, nullptr),
            false);
        m_screen->settle();
        ASSERT_TRUE(dynamic_cast<CollectionViewController*>(m_screen->presented()));
    }

    CollectionIdentifiers::Scope m_makers;
    std::shared_ptr<BrowserViewController> m_pane;
    std::unique_ptr<ScreenDriver> m_screen;
};

} // namespace

TEST_F(TextMarkerListTest, ChoosingAMarkedPageOpensItInANewTabAndClosesTheList)
{
    auto page = *platform::URL::create(url("/c") + "?part=2");
    user().textMarkers().setMarkers("[1]", &page);
    auto tabsBefore = m_pane->tabs().size();
    showList();

    m_screen->tapRow("127.0.0.1");
    platform::RunLoop::main().runUntilIdle();

    EXPECT_FALSE(m_screen->presented()) << "the list closes";
    ASSERT_EQ(m_pane->tabs().size(), tabsBefore + 1);
    EXPECT_EQ(m_pane->activeTab()->url()->absoluteString(), page.absoluteString())
        << "the stored address, with its query, opens in front";
}

TEST_F(TextMarkerListTest, ARecordWithoutAddressOpensItsPatternSecurely)
{
    // A host of the loopback where nothing listens: the secure load ends at once, on this
    // machine, in the error page that names the address the tab went to. (A name on the
    // network ended in that page only when its lookup happened to answer before the check.)
    auto host = "127.0.0.1:" + std::to_string(unusedLoopbackPort());
    user().textMarkers().appendItem({ { "filter", platform::Value("*://" + host + "/story") },
        { "value", platform::Value("[1]") } });
    auto tabsBefore = m_pane->tabs().size();
    showList();

    m_screen->tapRow(host);
    platform::RunLoop::main().runUntilIdle();

    EXPECT_FALSE(m_screen->presented());
    ASSERT_EQ(m_pane->tabs().size(), tabsBefore + 1);
    auto* tab = m_pane->activeTab();
    ASSERT_TRUE(runUntil([&] { return tab->url() && tab->url()->scheme() == "error" && !tab->isLoading(); }))
        << addresses(*m_pane).back();
    EXPECT_TRUE(tab->url()->absoluteString().ends_with("&url=https://" + host + "/story")) << tab->url()->absoluteString();
}

} // namespace vu::test
