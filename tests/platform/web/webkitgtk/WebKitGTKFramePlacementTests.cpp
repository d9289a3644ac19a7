/*
 * Loads a page with a link, a form and an iframe from a local server, sets each off by script, and
 * checks which frame the navigation delegate is told the load is for. The recorder notes each
 * action and cancels what is neither /page nor /frame, so one loaded page serves the whole test.
 * Setup waits for the iframe's document too, because later scripts reach into it. Each step finds
 * its action by path, which is why the targets have different paths.
 */
#if VU_HAS_WEBKITGTK

// Which frame a navigation loads in, which the engine does not say: the backend places it.

#include "platform/net/support/TestServers.h"
#include "platform/web/NavigationDelegate.h"
#include "platform/web/WebView.h"
#include "platform/web/webkitgtk/support/WebKitGTKTest.h"

#include <gtest/gtest.h>
#include <httplib.h>

using namespace platform;
using vu::test::runUntil;

namespace {

// Writes down where each navigation was placed; lets only the page and its frame load, so the
// page stays while its links are clicked.
class FramePlacementRecorder : public NavigationDelegate {
public:
    struct Placed {
        std::string path;
        NavigationType type;
        // False both for a sub-frame target and for an action without a target frame, so the test
        // reads it together with isFrameUnknown.
        bool targetIsMain;
        bool isFrameUnknown;
        bool sourceIsMain;
    };
    // In order of arrival. find() hands out pointers into this vector, and a later push_back may
    // move the entries, so a pointer must be used up before the next script runs.
    std::vector<Placed> actions;

    void decidePolicyForNavigationAction(
        WebView&, const NavigationAction& action, const WebpagePreferences& preferences, NavigationActionDecisionHandler handler) override
    {
        auto path = action.request.url().path();
        actions.push_back({ path, action.navigationType, action.targetFrame && action.targetFrame->isMainFrame,
            action.isFrameUnknown, action.sourceFrame && action.sourceFrame->isMainFrame });
        // The iframe's own load has to pass as well, or setup would wait for an inner link that
        // does not come.
        bool loads = path == "/page" || path == "/frame";
        handler(loads ? NavigationActionPolicy::Allow : NavigationActionPolicy::Cancel, preferences);
    }

    // Gives the first action for the path, so a repeated path would stay hidden behind the earlier
    // one. Null means the navigation has not been asked about yet, which is what the waits poll
    // for.
    const Placed* find(std::string_view path) const
    {
        for (const auto& placed : actions) {
            if (placed.path == path)
                return &placed;
        }
        return nullptr;
    }
};

class WebKitGTKFramePlacementTest : public vu::test::WebKitGTKTest {
protected:
    void setUpWithEngine() override
    {
        m_server.server().Get("/page", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<title>Framed</title><a id='main' href='/main-target'>main</a>"
                                 "<form id='search' action='/search'><input name='q' value='x'></form>"
                                 "<iframe src='/frame'></iframe>",
                "text/html");
        });
        m_server.server().Get("/frame", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<title>Frame</title><a id='inner' href='/inner-target'>inner</a>"
                                 "<a id='top' target='_top' href='/top-target'>top</a>",
                "text/html");
        });
        m_server.start();
        m_webView = makeWebView();
        m_webView->setNavigationDelegate(m_recorder);
        loadURL(*m_webView, m_server.url("/page"), "Framed");
        ASSERT_TRUE(runUntil([&] { return m_recorder->find("/frame") != nullptr; }));
        // The policy is asked before the iframe's document exists, so a second wait looks for the
        // link inside it. Until then the script gives false or an error, and both differ from
        // true.
        ASSERT_TRUE(runUntil([&] {
            return evaluate(*m_webView, "document.querySelector('iframe').contentDocument.getElementById('inner') !== null")
                == Expected<Value>(Value(true));
        }));
    }

    // Clicks in the page's own world, as a page script would: the engine calls each a link.
    const FramePlacementRecorder::Placed* run(const std::string& script, std::string_view path)
    {
        // The script's own result is dropped. When the wait gives up, the lookup returns null and
        // the caller's ASSERT_TRUE reports it.
        evaluate(*m_webView, script);
        runUntil([&] { return m_recorder->find(path) != nullptr; });
        return m_recorder->find(path);
    }

    vu::test::TestHTTPServer m_server;
    std::shared_ptr<FramePlacementRecorder> m_recorder { std::make_shared<FramePlacementRecorder>() };
};

TEST_F(WebKitGTKFramePlacementTest, PlacesTheAppsLoadsLinksAndFrames)
{
    auto* page = m_recorder->find("/page");
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->targetIsMain);
    EXPECT_FALSE(page->isFrameUnknown);

    // The iframe's own load: nothing places it, so it stays a sub-frame load.
    auto* frame = m_recorder->find("/frame");
    // Setup already waited for this entry, so the pointer needs no null check.
    EXPECT_FALSE(frame->targetIsMain);
    EXPECT_TRUE(frame->isFrameUnknown);

    auto* mainLink = run("document.getElementById('main').click()", "/main-target");
    ASSERT_TRUE(mainLink);
    EXPECT_EQ(mainLink->type, NavigationType::LinkActivated);
    EXPECT_TRUE(mainLink->targetIsMain);
    EXPECT_FALSE(mainLink->isFrameUnknown);

    auto* innerLink = run("document.querySelector('iframe').contentDocument.getElementById('inner').click()", "/inner-target");
    ASSERT_TRUE(innerLink);
    // Neither main nor unknown: the load is placed in the iframe that holds the link.
    EXPECT_FALSE(innerLink->targetIsMain);
    EXPECT_FALSE(innerLink->isFrameUnknown);
    EXPECT_FALSE(innerLink->sourceIsMain);

    auto* topLink = run("document.querySelector('iframe').contentDocument.getElementById('top').click()", "/top-target");
    ASSERT_TRUE(topLink);
    // The _top target lifts the load out of the iframe, so source and target differ here.
    EXPECT_TRUE(topLink->targetIsMain);
    EXPECT_FALSE(topLink->sourceIsMain);

    // The form is sent by GET to /search?q=x; the lookup still matches because the recorded path
    // leaves out the query.
    auto* form = run("document.getElementById('search').requestSubmit()", "/search");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->type, NavigationType::FormSubmitted);
    EXPECT_TRUE(form->targetIsMain);

    // A page script that sets the address tells nothing: the load stays unplaced.
    auto* scripted = run("location.href = '/scripted'", "/scripted");
    ASSERT_TRUE(scripted);
    EXPECT_FALSE(scripted->targetIsMain);
    EXPECT_TRUE(scripted->isFrameUnknown);
}

} // namespace

#endif
