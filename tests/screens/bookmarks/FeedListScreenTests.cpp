/*
 * Checks how a list of feeds is laid out and where a tapped row sends its feed: to the callback
 * given to the screen, or to an outside reader through the application's URL opener. A test first
 * puts a fake opener in place, then presents the feeds as a popover, taps rows through the driver
 * and compares what the callback and the fake opener recorded. The opener has to exist before the
 * screen is presented and outlive the taps, because the application is handed its bare address.
 */
#include "models/bookmarks/BookmarksTestSupport.h"

#include "foundation/url/WebURL.h"
#include "screens/bookmarks/RSSFeedsViewController.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/Application.h"
#include "platform/ui/URLOpener.h"
#include "support/ui/ScreenDriver.h"
#include "ui/tables/ViewControllerPresentation.h"

namespace vu::test {

namespace {

    // A desktop with the feed readers of the given schemes.
    class FeedReaderDesktop final : public platform::URLOpener {
    public:
        explicit FeedReaderDesktop(std::vector<std::string> schemes)
            : m_schemes(std::move(schemes))
        {
            platform::Application::shared().setURLOpener(this);
        }
        // Clears the opener whichever one is set, so two of these must not overlap in one test.
        ~FeedReaderDesktop() override { platform::Application::shared().setURLOpener(nullptr); }
        bool canOpen(const std::string& url) override
        {
            return std::ranges::any_of(m_schemes, [&](const auto& scheme) { return url.starts_with(scheme + ":"); });
        }
        void open(const std::string& url, std::function<void(bool)> completion) override
        {
            opened.push_back(url);
            if (completion)
                completion(true);
        }
        std::vector<std::string> opened;

    private:
        std::vector<std::string> m_schemes;
    };

    platform::Dictionary feed(std::string url, std::string title)
    {
        return { { "url", platform::Value(std::move(url)) }, { "title", platform::Value(std::move(title)) } };
    }

    class FeedListScreenTest : public BookmarksTest {
    protected:
        // Drops the driver while the vectors written by the screen's callback still exist; left to
        // member order, it would go after them.
        ~FeedListScreenTest() override { m_driver.reset(); }

        RSSFeedsViewController& present(std::vector<platform::Dictionary> feeds)
        {
            // The old driver must be gone before a new one is built, as assigning over it would
            // construct the new one first. The recording vectors are not cleared, so they add up
            // across calls.
            m_driver.reset();
            m_root = std::make_shared<platform::ViewController>();
            m_driver = std::make_unique<ScreenDriver>(m_root);
            m_screen = std::make_shared<RSSFeedsViewController>(user(), std::move(feeds), [this](const WebURL& url) {
                // Notes whether the popover was still up at the moment of the callback, which the
                // final state could not show.
                m_openedWhilePresented.push_back(m_driver->presented() != nullptr);
                m_opened.push_back(url.absoluteString());
            });
            presentAsPopover(*m_screen, m_root->view().sharedView(), *m_root);
            m_driver->settle();
            return *m_screen;
        }
        std::string here() const { return localizedFormat("OpenIn#", RSSFeedsViewController::kBrowserName); }

        std::shared_ptr<platform::ViewController> m_root;
        std::shared_ptr<RSSFeedsViewController> m_screen;
        std::unique_ptr<ScreenDriver> m_driver;
        std::vector<std::string> m_opened;
        std::vector<bool> m_openedWhilePresented;
    };

    TEST_F(FeedListScreenTest, EachFeedIsASectionHeadedByItsTitleOrAddress)
    {
        FeedReaderDesktop desktop({});
        present({ feed("https://news.example/rss.xml", "News (RSS)"), feed("https://news.example/atom", ""), feed("", "Broken") });
        EXPECT_EQ(m_driver->sectionHeaders(), (std::vector<std::string> { "News (RSS)", "news.example/atom" }));
        EXPECT_EQ(m_driver->visibleRowTexts(), (std::vector<std::string> { here(), here() })) << "no reader: only here";

        present({});
        EXPECT_TRUE(m_driver->sectionHeaders().empty());
    }

    TEST_F(FeedListScreenTest, OpeningHereClosesTheListFirst)
    {
        FeedReaderDesktop desktop({});
        present({ feed("https://news.example/rss.xml", "News") });
        m_driver->tapRow(here());
        EXPECT_EQ(m_opened, std::vector<std::string> { "https://news.example/rss.xml" });
        EXPECT_EQ(m_openedWhilePresented, std::vector<bool> { false });
    }

    TEST_F(FeedListScreenTest, AnInstalledReaderGetsTheFeedUnderItsScheme)
    {
        FeedReaderDesktop desktop({ "feeds" });
        present({ feed("https://news.example/rss.xml", "Secure"), feed("http://plain.example/rss", "Plain") });
        auto reader = localizedFormat("OpenIn#", "Feed Reader");
        // The desktop accepts only "feeds:", yet the http feed gets a reader row too.
        EXPECT_EQ(m_driver->visibleRowTexts(), (std::vector<std::string> { here(), reader, here(), reader }));
        // Section 0, row 1 is picked by position because both sections have a reader row with the
        // same text.
        m_driver->table()->userTapRow({ 0, 1 });
        m_driver->settle();
        EXPECT_EQ(desktop.opened, std::vector<std::string> { "feeds://news.example/rss.xml" });
        EXPECT_TRUE(m_opened.empty());
        EXPECT_FALSE(m_driver->presented());

        present({ feed("http://plain.example/rss", "Plain") });
        m_driver->table()->userTapRow({ 0, 1 });
        m_driver->settle();
        // The https feed's entry is still first in the list, so only the last one is compared;
        // http becomes "feed", where https became "feeds".
        EXPECT_EQ(desktop.opened.back(), "feed://plain.example/rss");
    }

} // namespace

} // namespace vu::test
