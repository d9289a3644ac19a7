/*
 * Checks that a preview makes a tab of its own, loads its address there, sizes the page to its
 * view and tears the tab down on dismissal, and that presenting on the topmost walks the chain of
 * presented controllers. A fake factory installs itself as the current one and keeps the tabs it
 * makes, so it has to exist before a preview is presented.
 */
#include "TabScreensFixture.h"

#include "platform/ui/View.h"
#include "screens/tabs/BrowserPreviewController.h"
#include "screens/tabs/PreviewTab.h"

namespace vu::test {

namespace {

// A temporary tab that records what the preview asks of it.
class BrowserPreviewTab final : public PreviewTab {
public:
    std::shared_ptr<platform::View> view() override { return page; }
    void loadURL(const platform::URL& url) override { loaded.push_back(url.absoluteString()); }
    void tearDown() override { ++tearDowns; }

    std::shared_ptr<platform::View> page { std::make_shared<platform::View>() };
    std::vector<std::string> loaded;
    int tearDowns { 0 };
};

// The destructor sets the current factory to null and does not restore an earlier one, so two of
// these must not overlap.
class BrowserPreviewTabs final : public PreviewTabFactory {
public:
    BrowserPreviewTabs() { PreviewTabFactory::setCurrent(this); }
    ~BrowserPreviewTabs() override { PreviewTabFactory::setCurrent(nullptr); }

    std::shared_ptr<PreviewTab> makePreviewTab(User* user, bool isPrivate) override
    {
        made.push_back({ user, isPrivate });
        auto tab = std::make_shared<BrowserPreviewTab>();
        // The list shares ownership, so a tab's records can still be read after the preview has
        // let go of it.
        tabs.push_back(tab);
        return tab;
    }

    std::vector<std::pair<User*, bool>> made;
    std::vector<std::shared_ptr<BrowserPreviewTab>> tabs;
};

using BrowserPreviewControllerTest = TabScreensTest;

TEST_F(BrowserPreviewControllerTest, APreviewMakesLoadsAndTearsDownATabOfItsOwn)
{
    BrowserPreviewTabs factory;
    auto url = *platform::URL::create("https://example.org/page");
    // The second round shows that a dismissed preview's tab is not reused: the factory then holds
    // two tabs.
    for (int round = 0; round < 2; ++round) {
        auto preview = std::make_shared<BrowserPreviewController>(url, true, &m_user);
        m_pane->present(preview, true);
        m_driver->settle();
        ASSERT_EQ(factory.tabs.size(), static_cast<std::size_t>(round + 1)) << "a new tab for each preview";
        auto& tab = *factory.tabs.back();
        EXPECT_EQ(factory.made.back(), std::make_pair(&m_user, true));
        EXPECT_EQ(tab.loaded, std::vector<std::string> { "https://example.org/page" });
        EXPECT_EQ(tab.page->superview(), &preview->view());
        preview->view().setFrame({ {}, { 300, 200 } });
        preview->view().layoutIfNeeded();
        EXPECT_EQ(tab.page->frame(), (platform::Rect { {}, { 300, 200 } }));
        EXPECT_EQ(tab.tearDowns, 0);
        preview->dismiss(true);
        // The dismissal is animated, so the teardown is counted only once things have settled.
        m_driver->settle();
        EXPECT_EQ(tab.tearDowns, 1);
        EXPECT_FALSE(preview->browser());
    }
}

TEST_F(BrowserPreviewControllerTest, PresentingOnTheTopmostFollowsThePresentedChain)
{
    auto first = std::make_shared<platform::ViewController>();
    auto second = std::make_shared<platform::ViewController>();
    m_pane->present(first, false);
    first->present(second, false);
    auto third = std::make_shared<platform::ViewController>();
    // The search starts at the pane and passes first to reach second, which presents nothing yet
    // and so takes third.
    presentOnTopmost(third, m_pane.get());
    EXPECT_EQ(second->presentedViewController(), third.get());
    // With no controller to start from, the call only has to return; nothing else is checked.
    presentOnTopmost(std::make_shared<platform::ViewController>(), nullptr);
}

} // namespace

} // namespace vu::test
