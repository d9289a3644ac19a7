#include "browser/tab/BrowserTabTestSupport.h"

#include "support/Awaited.h"
#include "support/RunUntil.h"

#include <httplib.h>

namespace vu::test {
namespace {

// The page script that reads a page's search engine, run as the window runs it ("getSearchEngines()"
// in the tab's client world) on small pages of the loopback server.
TEST_P(BrowserTabTest, ThePagesSearchFormBecomesAnAddressTemplate)
{
    if (isHeadless())
        GTEST_SKIP() << "the headless engine runs no page scripts";
    struct Case {
        std::string path;
        std::string body;
        std::string focus; // the id of the field the person is in, if any
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases {
        // A login-like GET form with two text fields is no search; the next form is. Hidden
        // fields (one named "action", which hides the form's own property), the chosen option
        // and checked boxes go along, buttons and unchecked boxes do not; the old value of the
        // search field gives way to the terms.
        { "/pages/hidden",
            "<form action='/login'><input name='user'><input name='pass' type='password'><input name='nick'></form>"
            "<form action='/find?stale=1#top'><input type='hidden' name='lang' value='en gb'>"
            "<input type='hidden' name='action' value='search'><input name='q' value='old'>"
            "<select name='in'><option value='all'>All</option><option value='news' selected>News</option></select>"
            "<input type='checkbox' name='safe' value='1' checked><input type='checkbox' name='adult' value='1'>"
            "<input type='radio' name='sort' value='date'><input type='radio' name='sort' value='rank' checked>"
            "<input type='file' name='upload'><input type='submit' name='go' value='Go'>"
            "<button name='b' value='x'>B</button><input name='off' value='1' disabled></form>",
            "", url("/find") + "?lang=en+gb&action=search&q=%25@&in=news&safe=1&sort=rank" },
        // role="search" on a wrapper makes a form with two text fields a search; its first text
        // field takes the terms, and the action is relative to the page.
        { "/pages/role",
            "<div role='search'><form action='search.cgi'><input name='a'><input name='b' value='x y'></form></div>",
            "", url("/pages/search.cgi") + "?a=%25@&b=x+y" },
        // The person's field decides, even in a form that would not count as a search by itself;
        // a password never goes into the address.
        { "/pages/focused",
            "<form action='/one'><input type='search' name='q'></form>"
            "<form action='/two'><input name='t' value='v'><input id='f' name='w'>"
            "<input type='password' name='pw' value='secret'></form>",
            "f", url("/two") + "?t=v&w=%25@" },
        // A form without an action goes to the page itself; its search field takes the terms
        // rather than the text field before it.
        { "/pages/self", "<form><input name='site' value='me'><input type='search' name='s'></form>", "",
            url("/pages/self") + "?site=me&s=%25@" },
        // A POST form cannot be repeated by an address; nor can a script action.
        { "/pages/post", "<form method='post' action='/p'><input type='search' name='q'></form>", "", std::nullopt },
        { "/pages/focusedpost", "<form method='POST' action='/p'><input id='f' name='q'></form>"
            "<form action='/g'><input type='search' name='q'></form>", "f", std::nullopt },
        { "/pages/script", "<form action='javascript:alert(1)'><input type='search' name='q'></form>", "", std::nullopt },
        // A search field without a name sends no terms.
        { "/pages/unnamed", "<form action='/find'><input type='search'></form>", "", std::nullopt },
        { "/pages/none", "<p>No form here</p>", "", std::nullopt },
    };
    for (const auto& page : cases) {
        m_server->server().Get(page.path, [page](const httplib::Request&, httplib::Response& response) {
            response.set_content("<html><head><title>" + page.path + "</title></head><body>" + page.body + "</body></html>",
                "text/html");
        });
    }

    auto tab = makeTab();
    for (const auto& page : cases) {
        SCOPED_TRACE(page.path);
        ASSERT_TRUE(loadAndWait(*tab, page.path, page.path));
        if (!page.focus.empty()) {
            ASSERT_EQ(evaluate(*tab, "document.getElementById('" + page.focus + "').focus(); document.activeElement.id"),
                platform::Expected<platform::Value>(platform::Value(page.focus)));
        }
        Awaited<std::optional<std::string>> engine;
        tab->evaluateClientScript("getSearchEngines()",
            [receive = engine.receiver()](std::optional<std::string> result) { receive(std::move(result)); });
        ASSERT_TRUE(engine.wait());
        EXPECT_EQ(*engine, page.expected);
    }
}

} // namespace
} // namespace vu::test
