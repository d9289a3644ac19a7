// The list of marked pages, shown over a browser pane: choosing a page opens it.

#include "browser/window/BrowserWindowTestSupport.h"

#include "models/siterules/TextMarkerManager.h"
#include "platform/runloop/RunLoop.h"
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
    user().textMarkers().appendItem({ { "filter", platform::Value("*://read.example/story") },
        { "value", platform::Value("[1]") } });
    showList();

    m_screen->tapRow("read.example");
    platform::RunLoop::main().runUntilIdle();

    EXPECT_FALSE(m_screen->presented());
    EXPECT_EQ(addresses(*m_pane).back(), "https://read.example/story");
}

} // namespace vu::test
