/*
 * Checks how the user's settings and data reach a tab and its page, from injected scripts and web
 * view options to text size, reader, find in page and gestures. The usual path is to store a
 * setting, make the tab or tell it to apply the change, and read the web view's configuration or
 * the page itself. Pages come from the test's local server or from markup. Where a real engine
 * runs, the page is asked by script; headless, the script text sent is compared or m_scriptAnswer
 * stands in for the page. Tests that need the app's services install them through TabServices and
 * clear them at the end.
 */
#include "app/AppTabServices.h"
#include "models/bookmarks/SearchHistory.h"
#include "browser/tab/BrowserTabTestSupport.h"

#include "ui/shell/TabServices.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/runloop/ManualClock.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/web/UserContentController.h"
#include "platform/web/UserScript.h"
#include "support/Awaited.h"
#include "support/RunUntil.h"

#include <httplib.h>

using namespace vu;
using vu::test::BrowserTabTest;

namespace {

// Shortens each injected script to a name by cutting it at the first line break, "=" or "(". So
// "navigator.globalPrivacyControl = true" keeps a space at its end, which the comparisons below
// have to include. A source with none of these characters stays whole.
std::vector<std::string> BrowserTabSettingsPrefixes(const BrowserTabView& tab)
{
    std::vector<std::string> prefixes;
    for (const auto& script : tab.webView()->configuration().userContentController()->userScripts())
        prefixes.push_back(script.source().substr(0, script.source().find_first_of("\n=(")));
    return prefixes;
}

} // namespace

// Follows three scripts through changes of settings. The stored doNotTrack value is not the one
// the page sees: 2 gives "1", 1 gives "0", and 0 injects no script. The text-selection script is
// there only while pages may not disable selection.
TEST_P(BrowserTabTest, PrivacyScriptsComeFirstAndMoveBehindTheOthersWhenASettingChanges)
{
    settings().setValue(platform::Value(std::int64_t(2)), "doNotTrack");
    settings().setValue(platform::Value(true), "doNotSell");
    settings().setValue(platform::Value(false), "pageCanDisableTextSelection");
    auto tab = makeTab();
    auto& controller = *tab->webView()->configuration().userContentController();
    const auto& scripts = controller.userScripts();
    // Three privacy scripts and at least one other, or the order between the two groups could not
    // be tested.
    ASSERT_GE(scripts.size(), 4u);
    EXPECT_EQ(scripts[0].source(), "navigator.doNotTrack = \"1\"");
    EXPECT_EQ(scripts[1].source(), "navigator.globalPrivacyControl = true");
    EXPECT_TRUE(scripts[2].source().starts_with("//VuredUvarazTextSelect\n"));
    EXPECT_TRUE(scripts[2].contentWorld().isPage());
    auto pageScripts = scripts.size() - 3;

    // Unchanged settings leave the list alone.
    auto before = BrowserTabSettingsPrefixes(*tab);
    // The web view gives out its configuration as const, while the call changes it in place, hence
    // the cast.
    tab->applyConfigurationSettings(
        const_cast<platform::WebViewConfiguration&>(tab->webView()->configuration()), std::nullopt);
    // The scripts would move to the end if they were replaced, so an equal order shows that
    // nothing was touched.
    EXPECT_EQ(BrowserTabSettingsPrefixes(*tab), before);

    settings().setValue(platform::Value(std::int64_t(0)), "doNotTrack");
    tab->applyConfigurationSettings(
        const_cast<platform::WebViewConfiguration&>(tab->webView()->configuration()), std::nullopt);
    auto after = BrowserTabSettingsPrefixes(*tab);
    // The doNotTrack script is gone and the two others that remain have been added again behind
    // the page scripts, whose own order is unchanged.
    ASSERT_EQ(after.size(), pageScripts + 2);
    EXPECT_EQ(std::vector<std::string>(before.begin() + 3, before.end()),
        std::vector<std::string>(after.begin(), after.end() - 2));
    EXPECT_EQ(after[after.size() - 2], "navigator.globalPrivacyControl ");
    EXPECT_EQ(after.back(), "//VuredUvarazTextSelect");

    settings().setValue(platform::Value(std::int64_t(1)), "doNotTrack");
    settings().setValue(platform::Value(true), "pageCanDisableTextSelection");
    tab->applyConfigurationSettings(
        const_cast<platform::WebViewConfiguration&>(tab->webView()->configuration()), std::nullopt);
    const auto& last = controller.userScripts();
    // Now the text-selection script has gone and doNotTrack is back with its other value, ahead of
    // the privacy control.
    EXPECT_EQ(last[last.size() - 2].source(), "navigator.doNotTrack = \"0\"");
    EXPECT_EQ(last.back().source(), "navigator.globalPrivacyControl = true");
    EXPECT_EQ(userScriptIndex(controller.userScripts(), "//VuredUvarazTextSelect\n"), std::nullopt);
    EXPECT_EQ(userScriptIndex({}, "navigator"), std::nullopt);
}

// A setting changed while a tab is open reaches the engine with the tab's next page.
TEST_P(BrowserTabTest, ChangedSettingsReachAnOpenTabWithItsNextPage)
{
    // The normal line height lets the span's height follow the size at which its letters are
    // drawn, so offsetHeight shows whether the minimum font size is at work.
    m_server->server().Get("/tiny", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html><head><title>Tiny</title></head><body>"
                             "<span id='t' style='font-size:2px;line-height:normal'>x</span></body></html>",
            "text/html");
    });
    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, "/tiny", "Tiny"));
    auto height = [&] { return evaluate(*tab, "document.getElementById('t').offsetHeight"); };
    // Stays empty headless, where nothing is laid out; the comparison at the end is then left out.
    std::optional<double> smallHeight;
    if (!isHeadless()) {
        auto measured = height();
        ASSERT_TRUE(measured && measured->isNumber());
        smallHeight = measured->realValue();
    }
    EXPECT_EQ(tab->webView()->configuration().mediaTypesRequiringUserActionForPlayback(), platform::AudiovisualMediaTypes::All);
    EXPECT_TRUE(tab->webView()->keyboardDisplayRequiresUserAction()) << "a page's focus waits for the person";

    settings().setValue(platform::Value(std::int64_t(30)), "minFontSize");
    settings().setValue(platform::Value(true), "pageCanAutoplayVideo");
    settings().setValue(platform::Value(true), "pageCanSetFocus");
    // Loading another page in between makes the title change. Going straight to the tiny page
    // again, the wait for "Tiny" could be met by the page still shown.
    ASSERT_TRUE(loadAndWait(*tab, "/page", "Page"));
    ASSERT_TRUE(loadAndWait(*tab, "/tiny", "Tiny"));

    EXPECT_EQ(tab->webView()->configuration().preferences().minimumFontSize, 30);
    EXPECT_EQ(tab->webView()->configuration().mediaTypesRequiringUserActionForPlayback(), platform::AudiovisualMediaTypes::None);
    EXPECT_FALSE(tab->webView()->keyboardDisplayRequiresUserAction()) << "the page's focus counts as the person's";
    if (smallHeight) {
        auto measured = height();
        ASSERT_TRUE(measured && measured->isNumber());
        // Two pixels against a minimum of thirty leave far more than ten between the heights, so
        // rounding and the font's own line spacing cannot decide the result.
        EXPECT_GT(measured->realValue(), *smallHeight + 10) << "the engine draws the text at the new minimum size";
    }
}

TEST_P(BrowserTabTest, TheTabsOwnPageScriptsAreInTheirWorlds)
{
    auto tab = makeTab();
    const auto& scripts = tab->webView()->configuration().userContentController()->userScripts();
    auto find = [&](std::string_view function) {
        return std::ranges::find_if(
            scripts, [&](const auto& script) { return script.source().find(function) != std::string::npos; });
    };
    // These functions belong to the app's own script world, where the page's scripts neither see
    // nor replace them, and they are not put into subframes. A script moved to the page's world
    // would fail here.
    for (auto function :
        { "function getFavIcon", "function getRSSFeeds", "function showTintedSource", "function dataDetectorInfo" }) {
        auto found = find(function);
        ASSERT_NE(found, scripts.end()) << function;
        EXPECT_TRUE(found->contentWorld().isDefaultClient()) << function;
        EXPECT_TRUE(found->isForMainFrameOnly()) << function;
    }
    const auto& handlers = tab->webView()->configuration().userContentController()->scriptMessageHandlers();
    // The count is exact, so a message handler added to the tab has to be added here as well.
    ASSERT_EQ(handlers.size(), 2u);
}

TEST_P(BrowserTabTest, TextSizesAreStoredPerSiteAndScaleThePage)
{
    // Pages of markup stand at their base address without a server (the per-site rules name hosts
    // without ports).
    auto tab = makeTab();
    EXPECT_EQ(tab->textSize(), 100);
    // Without a page there is no site to keep the size for, so the call changes nothing. The size
    // still being 100 after the load below shows that it was not kept for later either.
    tab->setTextSize(150);
    EXPECT_EQ(tab->webView()->pageZoom(), 1.0);
    tab->loadHTMLString("<title>Sizes</title>", platform::URL::create("http://sizes.example/"));
    ASSERT_TRUE(waitForTitle(*tab, "Sizes"));
    EXPECT_EQ(tab->textSize(), 100);
    tab->setTextSize(150);
    // The size is a percentage and the zoom a factor: 150 becomes 1.5.
    EXPECT_DOUBLE_EQ(tab->webView()->pageZoom(), 1.5);
    EXPECT_EQ(tab->textSize(), 150);

    auto other = makeTab();
    // Another tab and another path on the same host: the size belongs to the host, not to the tab
    // or the single page.
    other->loadHTMLString("<title>Other</title>", platform::URL::create("http://sizes.example/other"));
    ASSERT_TRUE(waitForTitle(*other, "Other"));
    // A finished load applies the size its site keeps.
    EXPECT_DOUBLE_EQ(other->webView()->pageZoom(), 1.5);
}

// Texts with quotes and markup characters are passed into scripts here, so each has to arrive as
// text and not as part of the script or of the source page's markup.
TEST_P(BrowserTabTest, TheSourceHeadingAndDataDetectorsReachThePageAsLiterals)
{
    auto tab = makeTab();
    m_server->server().Get("/quoted", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(
            "<title>A \"quoted\" &lt;b&gt; title</title><p>Call +49 30 1234567 or see https://example.org/x now</p>",
            "text/html");
    });
    ASSERT_TRUE(loadAndWait(*tab, "/quoted", "A \"quoted\" <b> title"));
    vu::test::Awaited<std::pair<std::string, std::string>> detected;
    // Headless this list stands for what the page would find. The first entry is the one handed
    // on; the link and the phone entry without a text must not take its place. Other scripts get a
    // plain string, which serves as the source code.
    m_scriptAnswer = [](const std::string& script) -> platform::Expected<platform::Value> {
        if (script.starts_with("dataDetectorInfo("))
            return platform::Value(platform::Array {
                platform::Value(platform::Dictionary {
                    { "type", platform::Value("phone") }, { "text", platform::Value("+49 30 1234567") } }),
                platform::Value(platform::Dictionary {
                    { "type", platform::Value("link") }, { "text", platform::Value("https://example.org/x") } }),
                platform::Value(
                    platform::Dictionary { { "type", platform::Value("phone") }, { "text", platform::Value("") } }) });
        return platform::Value(std::string("source"));
    };
    tab->dataDetectorInfo(std::string("//html/body/p"), detected.receiver());
    ASSERT_TRUE(detected.wait());
    EXPECT_EQ(detected->first, "phone");
    EXPECT_EQ(detected->second, "+49 30 1234567");
    // The path goes to the script without its two leading slashes.
    if (isHeadless())
        EXPECT_EQ(m_scripts.back(), "dataDetectorInfo(\"html/body/p\")");

    vu::test::Awaited<std::optional<std::string>> source;
    tab->showSourceCode(source.receiver());
    ASSERT_TRUE(source.wait());
    ASSERT_TRUE(*source);
    if (isHeadless()) {
        // The heading is escaped as markup before it becomes a script string. Turning the title's
        // quotes into "&quot;" also keeps them from ending that string early.
        EXPECT_EQ(m_scripts.back(),
            "showTintedSource(\"" + localizedString("SourceCode") + " -- A &quot;quoted&quot; &lt;b&gt; title\")");
    } else {
        EXPECT_NE((*source)->find("+49 30 1234567"), std::string::npos);
        // The heading read back as text has to show the quotes and "<b>" as characters; had they
        // been taken as markup, the tag would be missing from it.
        EXPECT_TRUE(vu::test::runUntil([&] {
            return evaluate(*tab, "document.querySelector('h1').textContent")
                       .value_or(platform::Value())
                       .stringValue()
                       .find("\"quoted\" <b>")
                != std::string_view::npos;
        }));
    }
}

TEST_P(BrowserTabTest, ReaderModeRunsTheReaderWithTheUsersSettings)
{
    // The two values turn up as the first two arguments of the reader's call,
    // ReaderView(2,120,0,0).
    settings().setValue(platform::Value(std::int64_t(2)), "readerColor");
    settings().setValue(platform::Value(std::int64_t(120)), "readerFontSize");
    auto tab = makeTab();
    m_server->server().Get("/article", [](const httplib::Request&, httplib::Response& response) {
        std::string body = "<title>Story</title><nav>Menu</nav><article>";
        // Twelve sentences give the reader an article worth showing beside the short navigation,
        // which it has to leave out.
        for (int index = 0; index < 12; ++index)
            body += "<p>A paragraph of the story with enough words to count as the article text number "
                + std::to_string(index) + ".</p>";
        response.set_content(body + "</article>", "text/html");
    });
    ASSERT_TRUE(loadAndWait(*tab, "/article", "Story"));
    m_scriptAnswer = [](const std::string&) { return platform::Value(); };
    tab->startReaderMode();
    if (isHeadless()) {
        // The reader's code and its call go out as one script, so only the end is compared. What
        // follows needs a page that runs the script, so the headless test stops here.
        ASSERT_TRUE(vu::test::runUntil(
            [&] { return !m_scripts.empty() && m_scripts.back().ends_with("\n\nReaderView(2,120,0,0);"); }));
        return;
    }
    ASSERT_TRUE(vu::test::runUntil([&] {
        return evaluate(*tab, "document.getElementById('vureduvaraz-reader') !== null")
            .value_or(platform::Value())
            .boolValue();
    }));
    // The word from the navigation is nowhere in the text left, so the reader has replaced the
    // page and not just been added to it.
    EXPECT_EQ(evaluate(*tab, "document.body.innerText.indexOf('Menu')")->integerValue(), -1);
}

// A reload keeps the address and must leave fullscreen alone, while a load of another address ends
// it and has the window lay itself out once.
TEST_P(BrowserTabTest, ANewAddressEndsTheWindowsAutomaticFullscreen)
{
    auto tab = makeTab();
    std::vector<std::string> addresses;
    int finishedLoads = 0;
    // A missing address is recorded as "-", so the list also shows the report that comes before
    // the tab has an address.
    tab->setHandlers({ .urlUpdated = [&](const auto& address) { addresses.push_back(address ? address->path() : "-"); },
        .pageLoadFinished = [&] { ++finishedLoads; } });
    ASSERT_TRUE(loadAndWait(*tab, "/page", "Page"));
    m_controller->autoFullscreen = AutoFullscreenState::on;
    // The title stays "Page" through the reload: wait for the reload's own end, or the next load
    // would race it.
    auto loadsBeforeReload = finishedLoads;
    tab->reload();
    ASSERT_TRUE(runUntil([&] { return finishedLoads > loadsBeforeReload; }));
    ASSERT_TRUE(waitForTitle(*tab, "Page"));
    // The reload has finished by now, so a wrong change would already show. The two checks after
    // the second page mean something only because nothing had changed here.
    EXPECT_EQ(m_controller->autoFullscreen, AutoFullscreenState::on);
    EXPECT_EQ(m_controller->layoutBuilds, 0);

    ASSERT_TRUE(loadAndWait(*tab, "/second", "Second"));
    EXPECT_EQ(m_controller->autoFullscreen, AutoFullscreenState::off);
    EXPECT_EQ(m_controller->layoutBuilds, 1);
    EXPECT_EQ(addresses.front(), "-");
    EXPECT_EQ(addresses.back(), "/second");
}

namespace {

// Search history as the history subsystem keeps it, for find in page.
} // namespace

// The search text given to the find bar comes from the user's history, and what was typed goes
// back there when the bar closes. A private tab takes part in neither direction.
TEST_P(BrowserTabTest, FindInPageStartsWithTheLatestSearchUnlessTheTabIsPrivate)
{
    auto& clock = manualClock();
    // The app's answer: the user's own search history.
    AppTabServices services;
    TabServices::setCurrent(&services);
    auto& terms = user().searchHistory();
    terms.addTerm("earlier");
    auto tab = makeTab();
    if (!tab->webView()->findInteraction())
        GTEST_SKIP() << "the engine has no find interaction: the find bar's page script searches";
    tab->startFindInPage(nullptr);
    auto& find = *tab->webView()->findInteraction();
    EXPECT_EQ(find.searchText(), "earlier");
    EXPECT_TRUE(find.isFindNavigatorVisible());
    find.setSearchText("typed");
    find.dismissFindNavigator();
    // The typed text is looked for a second after the bar was closed, once in the user's history
    // and once in the tab's own find session.
    clock.advance(platform::RunLoop::Duration(1.0));
    EXPECT_EQ(terms.lastTerm(), "typed");
    EXPECT_EQ(tab->findSessionSearchTerm(), "typed");

    auto privateTab = makeTab({ .isPrivate = true });
    privateTab->startFindInPage(nullptr);
    auto& privateFind = *privateTab->webView()->findInteraction();
    // The history holds "typed" at this point, so the empty field is the private tab's doing and
    // not a lack of terms.
    EXPECT_EQ(privateFind.searchText(), "");
    privateFind.setSearchText("secret");
    privateFind.dismissFindNavigator();
    clock.advance(platform::RunLoop::Duration(1.0));
    // Still the earlier term: "secret" was not added.
    EXPECT_EQ(terms.lastTerm(), "typed");
    TabServices::setCurrent(nullptr);
}

// Find in page opened again on the same text stands on the match where the last search stopped.
TEST_P(BrowserTabTest, FindInPageResumesAtTheMatchWhereTheLastSearchStopped)
{
    auto& clock = manualClock();
    AppTabServices services;
    TabServices::setCurrent(&services);
    auto tab = makeTab();
    auto* interaction = tab->webView()->findInteraction();
    if (!interaction)
        GTEST_SKIP() << "the engine has no find interaction: the find bar's page script searches";
    tab->webView()->loadHTMLString(
        "<title>Apples</title><p>one apple</p><p>two apple</p><p>three apple</p><p>four apple</p>", std::nullopt);
    ASSERT_TRUE(waitForTitle(*tab, "Apples"));
    auto& find = *interaction;
    tab->startFindInPage(nullptr);
    find.setSearchText("apple");
    // The first step lands on match 0, so three steps stand on index 2, the third of four apples.
    // That leaves one match to go on to later.
    for (int step = 0; step < 3; ++step)
        find.findNext();
    ASSERT_TRUE(runUntil([&] { return find.highlightedResultIndex() == 2; })) << find.highlightedResultIndex().value_or(-1) << " " << find.matchPositionText().value_or("nothing");
    find.dismissFindNavigator();
    clock.advance(platform::RunLoop::Duration(1.0));
    // The tab itself keeps the index, since the find session it came from is over.
    ASSERT_EQ(tab->findSessionIndex(), 2);

    tab->startFindInPage(nullptr);
    EXPECT_EQ(find.searchText(), "apple");
    // The steps are answered in order: the one after them goes on from where they ended.
    find.findNext();
    // The resumed search stands on the third match, so one step more reads "4 of 4". Had it begun
    // anew, the step could not have reached the last match.
    EXPECT_TRUE(runUntil([&] { return find.matchPositionText() == "4 of 4"; })) << find.matchPositionText().value_or("nothing");
    TabServices::setCurrent(nullptr);
}

TEST_P(BrowserTabTest, GestureRecognizersFollowTheUsersGestureActions)
{
    auto tab = makeTab();
    EXPECT_TRUE(tab->customGestureRecognizers().empty());
    auto key = Settings::gestureKey(3, GestureType::swipeLeft);
    // Storing the action alone changes nothing on an open tab; updateGestureRecognizers reads the
    // settings again and has to be called after each change.
    settings().setValue(platform::Value(std::int64_t(ToolbarItemType::back)), key);
    tab->updateGestureRecognizers();
    ASSERT_EQ(tab->customGestureRecognizers().size(), 1u);
    auto& recognizer = *tab->customGestureRecognizers().begin()->second;
    EXPECT_EQ(tab->customGestureRecognizers().begin()->first, "3-3");
    EXPECT_EQ(recognizer.numberOfTouchesRequired(), 3);
    EXPECT_EQ(recognizer.direction(), platform::GestureRecognizer::Direction::Left);
    // Sets the gesture off by hand at a point and expects the stored action to reach the window's
    // controller once.
    recognizer.recognize({ 10, 10 });
    EXPECT_EQ(m_controller->performed, (std::vector<int> { ToolbarItemType::back }));

    // The action "none" takes the recognizer away from the tab's own map and from the web view;
    // one left on the web view would go on answering swipes.
    settings().setValue(platform::Value(std::int64_t(ToolbarItemType::none)), key);
    tab->updateGestureRecognizers();
    EXPECT_TRUE(tab->customGestureRecognizers().empty());
    EXPECT_TRUE(tab->webView()->gestureRecognizers().empty());
}

TEST_P(BrowserTabTest, APageSummaryComesFromThePagesText)
{
    m_server->server().Get("/story", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(
            "<title>Story</title><p>The river runs past the old mill every spring. The mill stands by the river "
            "since long ago.</p><p>Only one sentence in this second paragraph of text.</p>",
            "text/html");
    });
    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, "/story", "Story"));
    // Gives the same text as the page on the server, its two paragraphs parted by a line break, so
    // the summary expected is the same with a real engine and headless.
    m_scriptAnswer = [](const std::string& script) -> platform::Expected<platform::Value> {
        if (script == "document.body.innerText")
            return platform::Value(std::string(
                "The river runs past the old mill every spring. The mill stands by the river since long ago.\n"
                "Only one sentence in this second paragraph of text."));
        return platform::unexpectedError("test", 1, "no answer");
    };
    vu::test::Awaited<std::optional<std::string>> summary;
    tab->summarizePage(summary.receiver());
    ASSERT_TRUE(summary.wait());
    ASSERT_TRUE(summary->has_value());
    EXPECT_EQ(**summary, "The river runs past the old mill every spring.");

    m_scriptAnswer = nullptr;
    // A tab that has loaded nothing still has to answer, with no summary, or a caller would wait
    // for ever. The holder is reset first, as it still has the answer of the first tab.
    auto empty = makeTab();
    summary.reset();
    if (isHeadless()) {
        empty->summarizePage(summary.receiver());
        ASSERT_TRUE(summary.wait());
        EXPECT_FALSE(summary->has_value());
    }
}
