/*
 * Checks the menu that lists the pages behind or ahead of the current one: its row order, its
 * texts for untitled pages, the empty list, and that it closes before the chosen page is reported.
 * A test passes its items to the fixture's present, which opens the menu on a bare root and lets
 * the driver settle. The handler records the address and whether the menu was still presented.
 */
#include "models/bookmarks/BookmarksTestSupport.h"

#include "screens/bookmarks/NavigationHistoryMenu.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/View.h"
#include "platform/web/BackForwardListItem.h"
#include "support/ui/ScreenDriver.h"

namespace vu::test {

namespace {

    std::shared_ptr<platform::BackForwardListItem> page(std::string_view address, std::string title)
    {
        // The parsed address is dereferenced without a check, so callers must pass one that
        // parses.
        auto url = *platform::URL::create(address);
        return std::make_shared<platform::BackForwardListItem>(url, url, std::move(title));
    }

    class NavigationHistoryMenuTest : public BookmarksTest {
    protected:
        ~NavigationHistoryMenuTest() override { m_driver.reset(); }

        void present(NavigationHistoryMenu::Items items, bool isBack)
        {
            NavigationHistoryMenu::present(user(), std::move(items), isBack, m_root->view().sharedView(), *m_root,
                [this](const std::shared_ptr<platform::BackForwardListItem>& item) {
                    m_chosenWhilePresented.push_back(m_driver->presented() != nullptr);
                    m_chosen.push_back(item->url().absoluteString());
                });
            m_driver->settle();
        }

        // The root has to be declared before the driver, whose initializer uses it.
        std::shared_ptr<platform::ViewController> m_root = std::make_shared<platform::ViewController>();
        std::unique_ptr<ScreenDriver> m_driver = std::make_unique<ScreenDriver>(m_root);
        std::vector<std::string> m_chosen;
        std::vector<bool> m_chosenWhilePresented;
    };

    TEST_F(NavigationHistoryMenuTest, TheNearestPageIsOnTopOfEitherList)
    {
        struct Case {
            bool isBack;
            std::vector<std::string> rows;
        };
        // Items come in visiting order. Going back, the nearest page is the last one, so the list
        // is turned round; going forward, it is the first, so the order stays.
        for (const auto& [isBack, rows] : std::vector<Case> { { true, { "C", "B", "A" } }, { false, { "A", "B", "C" } } }) {
            present({ page("https://a.example/", "A"), page("https://b.example/", "B"), page("https://c.example/", "C") }, isBack);
            EXPECT_EQ(m_driver->visibleRowTexts(), rows) << (isBack ? "back" : "forward");
            // Closes the menu so that the second case starts from a root that presents nothing.
            m_root->dismiss(false);
            m_driver->settle();
        }
    }

    TEST_F(NavigationHistoryMenuTest, AnUntitledPageShowsItsHostOrUnknown)
    {
        present({ page("file:///tmp/local.html", ""), page("https://host.example/path", "") }, true);
        // The back list is reversed, so the second item comes first and shows its host. The file
        // address has no host and falls back to the localized word.
        EXPECT_EQ(m_driver->visibleRowTexts(), (std::vector<std::string> { "host.example", localizedString("Unknown") }));
    }

    TEST_F(NavigationHistoryMenuTest, AnEmptyListShowsNoMenu)
    {
        present({}, true);
        EXPECT_FALSE(m_driver->presented());
    }

    TEST_F(NavigationHistoryMenuTest, ChoosingAPageClosesTheMenuBeforeTheHandlerRuns)
    {
        present({ page("https://a.example/", "A"), page("https://b.example/", "B") }, true);
        m_driver->tapRow("A");
        EXPECT_EQ(m_chosen, std::vector<std::string> { "https://a.example/" });
        EXPECT_EQ(m_chosenWhilePresented, std::vector<bool> { false });
        EXPECT_FALSE(m_driver->presented());
    }

} // namespace

} // namespace vu::test
