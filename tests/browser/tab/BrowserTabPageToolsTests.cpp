// The page tools of a tab: markers, element hiding, auto-click, selection, capture, zoom and
// scroll commands, and what pages ask of the interface.

#include "browser/tab/BrowserTabTestSupport.h"
#include "browser/tab/PageCapture.h"
#include "browser/tab/PageDialogs.h"
#include "app/AppTabServices.h"
#include "ui/shell/TabServices.h"
#include "foundation/locale/LocalizedString.h"
#include "models/siterules/AutoClickManager.h"
#include "models/siterules/MediaCapturePermissionManager.h"
#include "models/siterules/MotionPermissionManager.h"
#include "platform/web/WebKitError.h"
#include "platform/web/headless/HeadlessWebEngine.h"
#include "models/siterules/FavIconDatabase.h"
#include "models/siterules/HideElementsManager.h"
#include "platform/web/headless/HeadlessWebViewBackend.h"
#include "ui/controls/AlertController.h"
#include "foundation/rules/SiteOrigin.h"
#include "models/siterules/TextMarkerManager.h"
#include "platform/runloop/ManualClock.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Image.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "support/Awaited.h"
#include "support/RunUntil.h"
#include "support/SourcePaths.h"
#include "support/ui/ScreenDriver.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <regex>

#if VU_HAS_WEBKITGTK
#include "platform/web/webkitgtk/WebKitGTKWebViewBackend.h"

#include <webkit/webkit.h>
#endif

namespace vu::test {
namespace {

// Element hiding with the user's real rules; only the picker's panel, which the filters make, is
// stood in for.
class PageToolsServices final : public AppTabServices {
public:
    // Stays null until a test sets it, and the factory below then returns null as well. The hiding
    // test puts an empty view controller here, which is enough for the tab to treat as a panel.
    std::shared_ptr<platform::ViewController> panel;
    // Kept from the last request, so a test can play the person in the panel by calling select and
    // finished itself. They are empty until the tab has asked for a panel.
    HideElementPanelHandlers handlers;
    // Starts at -1, a value no page count gives, so a test can tell "no panel was asked for" from
    // "a panel was asked for with some count".
    int panelCount { -1 };

    // Records what the tab passed and hands out the prepared panel. The coordinates and the hide
    // type are ignored; those are checked through the scripts sent to the page instead.
    std::shared_ptr<platform::ViewController> makeHideElementSelectionController(
        int, int count, HideElementType, HideElementPanelHandlers panelHandlers) override
    {
        panelCount = count;
        handlers = std::move(panelHandlers);
        return panel;
    }
};

// Loads the page while the manual clock drives the tab's timers.
bool loadWithClock(BrowserTabView& tab, platform::ManualClock& clock, const std::string& address, const std::string& title)
{
    // The address is dereferenced unchecked, so it must parse. The url() results that the tests
    // pass do.
    tab.load(*WebURL::create(address));
    // Timers on the manual clock stand still unless somebody advances it, so each poll moves time
    // on by 0.05 seconds. Both conditions are needed: a tab may not be loading because it has not
    // started yet, and the title shows that the wanted page is the one that arrived.
    return runUntil([&] {
        clock.advance(platform::RunLoop::Duration(0.05));
        return !tab.webView()->isLoading() && tab.webView()->title() == title;
    });
}

// Filters the recorded calls by their beginning and keeps order and repeats. Callers rely on that:
// size() is the number of calls made and back() is the latest one. A prefix ending in "(" keeps
// longer function names out, so "hideElement(" does not match "hideElementAtPaths(".
std::vector<std::string> scriptsStartingWith(const std::vector<std::string>& scripts, std::string_view prefix)
{
    std::vector<std::string> found;
    for (const auto& script : scripts) {
        if (script.starts_with(prefix))
            found.push_back(script);
    }
    return found;
}

TEST(PageCapture, SlicesStepByTwoThirdsOfTheViewAndStopAtTheEnd)
{
    // Two thirds of 600 is a step of 400. Offsets run 0, 400, 800 and so on while they lie below
    // 10000, which makes 25 with 9600 as the last. Neighbouring slices overlap by 200 points.
    auto offsets = sliceOffsets(10000, 600);
    ASSERT_EQ(offsets.size(), 25u);
    EXPECT_EQ(offsets[1], 400);
    EXPECT_EQ(offsets.back(), 9600);
    // A page shorter than the view: one or two slices.
    EXPECT_EQ(sliceOffsets(300, 600), (std::vector<double> { 0 }));
    // The second slice exists because 400 still lies above the page's end at 500. With a height of
    // 300 the next offset, 400, is already past the end, so one slice is enough.
    EXPECT_EQ(sliceOffsets(500, 600), (std::vector<double> { 0, 400 }));
    // A view under two points used to step by nothing and never end.
    EXPECT_EQ(sliceOffsets(5, 1).size(), 5u);
    // With half a point of view and a billion points of page, the number of slices is held by
    // kMaximumSlices instead of by the height.
    EXPECT_EQ(sliceOffsets(1e9, 0.5).size(), kMaximumSlices);
    // Each slice starts two thirds of the previous slice's height further on: 0, then 400, then
    // 400 + 400 = 800. The height of the last slice, 300, moves nothing because no slice follows
    // it.
    EXPECT_EQ(slicePositions({ 600, 600, 300 }), (std::vector<double> { 0, 400, 800 }));

    // Full resolution below 1 MiB whatever the memory; above it only with memory to spare.
    EXPECT_TRUE(planWholePage({ 100, 300 }, 100, true, 0).fullResolution);
    // 800 by 20000 is 16 million points, over 1 MiB even at one byte each, so the memory figure
    // decides. With 256 MiB the plan halves both sides to 400 by 10000 and takes the snapshots at
    // half width; with 8 GiB the same page keeps its full size.
    auto reduced = planWholePage({ 800, 20000 }, 800, true, 256ull << 20);
    EXPECT_FALSE(reduced.fullResolution);
    EXPECT_EQ(reduced.canvas, (platform::Size { 400, 10000 }));
    EXPECT_EQ(reduced.snapshotWidth, 400);
    EXPECT_EQ(reduced.outputScale, 1);
    EXPECT_TRUE(planWholePage({ 800, 20000 }, 800, true, 8ull << 30).fullResolution);
    // The small page that got full resolution with no memory at all is reduced here in spite of 8
    // GiB: the flag, when false, outranks both size and memory.
    EXPECT_FALSE(planWholePage({ 100, 300 }, 100, false, 8ull << 30).fullResolution);

    // Two views of 600 have to cover a square of 800, so the second starts 200 below the first:
    // 100 and 300 reach from 100 to 900.
    EXPECT_EQ(thumbnailOffsets(5000, 800, 600, 100), (std::pair<double, double> { 100, 300 }));
    // A square of 800 starting at 100 would end at 900, past the page's 850. The first offset is
    // pulled back to 850 - 800 = 50 and the second follows at 250, whose view ends exactly at 850.
    EXPECT_EQ(thumbnailOffsets(850, 800, 600, 100), (std::pair<double, double> { 50, 250 }));
}

TEST_P(BrowserTabTest, AMarkerWithQuotesBackslashesAndALineBreakSurvivesAReload)
{
    if (isHeadless())
        GTEST_SKIP() << "the headless engine runs no page scripts";
    m_server->server().Get("/marked", [](const httplib::Request&, httplib::Response& response) {
        // After the C++ escapes the page holds double quotes, an apostrophe, one backslash and a
        // real line break. The pre element matters: in ordinary flow the line break would collapse
        // to a space and the selected text would no longer contain it.
        response.set_content("<html><head><title>Marked</title></head><body><pre id='t'>He said \"it's\" C:\\dir\nnext</pre>"
                             "<p>tail</p></body></html>",
            "text/html");
    });
    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, "/marked", "Marked"));
    // The marker is made from the page's selection, so the test selects the whole pre element by a
    // range first. Checking the selected text here separates a wrong selection from a failure in
    // storing or restoring it.
    ASSERT_EQ(evaluate(*tab, "var r = document.createRange(); r.selectNodeContents(document.getElementById('t'));"
                             "getSelection().removeAllRanges(); getSelection().addRange(r); getSelection().toString()"),
        platform::Expected<platform::Value>(platform::Value("He said \"it's\" C:\\dir\nnext")));
    tab->addTextMarker("rgba(255, 255, 0, 0.5)");
    auto address = tab->url();
    // The marker reaches the user's store some time after the call, as the page has to answer
    // first. Reloading before the entry exists would leave nothing to restore. The address copied
    // above stays the key for every later lookup.
    ASSERT_TRUE(runUntil([&] { return user().textMarkers().markers(&*address).has_value(); }));

    tab->reload();
    ASSERT_TRUE(waitForTitle(*tab, "Marked"));
    // One marker may be spread over several mark elements, so their texts are joined in document
    // order before they are compared.
    auto marked = "Array.from(document.querySelectorAll('mark[data-vu-marker]')).map(m => m.textContent).join('')";
    // Markers are put back by a script after the load, so the title alone does not mean they are
    // there yet; the check polls. An equal text proves that the special characters came through
    // storing and through quoting in the script.
    EXPECT_TRUE(runUntil([&] { return evaluate(*tab, marked) == platform::Expected<platform::Value>(platform::Value("He said \"it's\" C:\\dir\nnext")); }));

    // Removing all markers forgets the page's entry.
    tab->removeTextMarkers(true);
    EXPECT_TRUE(runUntil([&] { return !user().textMarkers().markers(&*address); }));
    // An empty joined text means that the mark elements have gone from the live page too, not just
    // the entry from the store.
    EXPECT_TRUE(runUntil([&] { return evaluate(*tab, marked) == platform::Expected<platform::Value>(platform::Value("")); }));
}

TEST_P(BrowserTabTest, RestoringMarkersIsSentOnceMoreOnlyWhenThePageDoesNotConfirm)
{
    if (!isHeadless())
        GTEST_SKIP() << "counts the calls the headless engine records";
    auto& clock = manualClock();
    auto address = platform::URL::create(url("/page"));
    std::string stored = R"([{"text":"it's a \\ path","color":"red"}])";
    user().textMarkers().setMarkers(stored, &*address);
    // Taken from the same function the tab's manager offers, so this test checks how often the
    // script is sent and not how it is spelled.
    auto expected = TextMarkerManager::restoreScript(stored);
    for (bool confirms : { true, false }) {
        // Both rounds share the recorder, so the first round's calls must go before the second is
        // counted.
        m_scripts.clear();
        m_scriptAnswer = [confirms](const std::string& script) -> platform::Expected<platform::Value> {
            if (script.starts_with("restoreTextMarkers"))
                return platform::Value(confirms);
            // Every other script fails in this test, which shows that the restore and its repeat
            // do not depend on other page scripts succeeding.
            return platform::unexpectedError("test", 1, "no answer");
        };
        auto tab = makeTab();
        ASSERT_TRUE(loadWithClock(*tab, clock, url("/page"), "Page"));
        // One more second on the manual clock lets a pending repeat fire. That matters in both
        // rounds: without confirmation the second call has to turn up, and with it the count must
        // still be one.
        clock.advance(platform::RunLoop::Duration(1.0));
        auto sent = scriptsStartingWith(m_scripts, "restoreTextMarkers");
        // A page that answers true gets the script once; one that answers false gets the same
        // script twice and no third time.
        EXPECT_EQ(sent, std::vector<std::string>(confirms ? 1 : 2, expected)) << "confirms: " << confirms;
    }
}

TEST_P(BrowserTabTest, AutoClickPathsGoToTheirFrameOrWholeToTheMainFrame)
{
    if (!isHeadless())
        GTEST_SKIP() << "reads the frames of the headless engine's calls";
    std::vector<std::pair<std::string, std::optional<std::string>>> calls;
    auto headless = std::dynamic_pointer_cast<platform::HeadlessWebEngine>(m_engine);
    ASSERT_TRUE(headless);
    headless->setScriptResponder([&](platform::WebView&, const platform::HeadlessWebViewBackend::JavaScriptRequest& request)
                                     -> platform::Expected<platform::Value> {
        // A call without a frame and a call into the main frame are both recorded as nullopt,
        // since they reach the same document. Only calls into a subframe carry that frame's
        // address.
        if (request.source.starts_with("clickButtonAtPaths"))
            calls.emplace_back(request.source, request.frame && !request.frame->isMainFrame
                    ? std::optional(request.frame->request.url().absoluteString()) : std::nullopt);
        return platform::Value();
    });
    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, "/page", "Page"));
    auto address = tab->url();
    // One entry for each way a path can be written: a plain path with a button text, frame number
    // 0, a number beyond the frames, a valid number, an empty number, and a number with a plus
    // sign.
    for (auto path : { "a>b§§§Accept 'all'", "IFRAME|0:x", "IFRAME|5:y", "IFRAME|2:z", "IFRAME|:w", "IFRAME|+1:v" })
        user().autoClick().addElement(&*address, path, false);
    // The frame list is filled by hand, as the page has no iframes. Index 0 is the main frame's
    // place and stays empty, so /f1 gets number 1 and /f2 number 2, the numbers the paths use.
    tab->allFrames().assign(1, std::nullopt);
    for (auto frame : { "/f1", "/f2" })
        tab->allFrames().push_back(platform::FrameInfo { false, platform::URLRequest(*platform::URL::create(url(frame))), {}, std::nullopt });
    // The load may have caused click calls of its own, before the frames were set. They are
    // dropped so that the six counted below come from this one run.
    calls.clear();
    tab->runAutoClick();
    ASSERT_TRUE(runUntil([&] { return calls.size() == 6; }));
    // The order of the calls is left open by comparing maps. Six calls that produce these six
    // different keys also mean that none was sent twice.
    std::map<std::string, std::optional<std::string>> sent(calls.begin(), calls.end());
    using Sent = std::map<std::string, std::optional<std::string>>;
    EXPECT_EQ(sent, (Sent {
                        { "clickButtonAtPaths(\"a\\u003eb§§§Accept 'all'\")", std::nullopt },
                        { "clickButtonAtPaths(\"IFRAME|0:x\")", std::nullopt },
                        { "clickButtonAtPaths(\"IFRAME|5:y\")", std::nullopt },
                        { "clickButtonAtPaths(\"z\")", url("/f2") },
                        { "clickButtonAtPaths(\"IFRAME|:w\")", std::nullopt },
                        { "clickButtonAtPaths(\"v\")", url("/f1") },
                    }));
}

TEST_P(BrowserTabTest, AnAutoClickAndAQueryReachACrossOriginFrame)
{
    if (isHeadless())
        GTEST_SKIP() << "the headless engine runs no page scripts";
    // Atomic because the server's handler counts on its own thread while the test reads on the
    // main one.
    std::atomic<int> clicks { 0 };
    // A second server listens on a port of its own, and a different port makes a different origin.
    // The outer page therefore cannot reach into the iframe by script.
    TestHTTPServer other;
    other.server().Get("/inner", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<title>Inner</title><body style='margin:0'>"
                             "<a href='/inner-link' style='position:absolute;left:0;top:100px;width:200px;height:40px'>in</a>"
                             "<div><button onclick=\"fetch('/clicked')\">OK</button></div></body>",
            "text/html");
    });
    other.server().Get("/clicked", [&](const httplib::Request&, httplib::Response& response) {
        ++clicks;
        response.set_content("", "text/plain");
    });
    other.start();
    // Asked for again as the tab ends, after the test's own server has gone: the frame's address is kept.
    m_server->server().Get("/outer", [inner = other.url("/inner")](const httplib::Request&, httplib::Response& response) {
        response.set_content("<title>Outer</title><body style='margin:0'><iframe src='" + inner
                + "' style='position:absolute;left:50px;top:20px;width:400px;height:300px;border:0'></iframe></body>",
            "text/html");
    });
    auto tab = makeTab();
    // No window lays the tab out, so the web view needs a size here; the touch point below only
    // makes sense on a page that has been laid out.
    tab->webView()->setFrame({ 0, 0, 800, 600 });
    auto address = platform::URL::create(url("/outer"));
    // Stored before the load, so the click has to come from the tab's own run on the loaded page;
    // this test does not call runAutoClick. Frame number 1 is the iframe, and "OK" after the
    // separator is the button's text.
    user().autoClick().addElement(&*address, "IFRAME|1:html > body:nth-of-type(1) > div:nth-of-type(1) > button:nth-of-type(1)§§§OK", false);
    ASSERT_TRUE(loadAndWait(*tab, "/outer", "Outer"));
    // The button's handler fetches /clicked, so the counter proves that the click arrived in the
    // frame and ran its script. The count must be exactly one.
    EXPECT_TRUE(runUntil([&] { return clicks.load() == 1; }));
    ASSERT_EQ(tab->allFrames().size(), 2u);

    Awaited<platform::Expected<platform::Value>> title;
    // The title "Inner" shows that the script ran in the iframe's document, and "function" shows
    // that the page tools are present there in the same content world. Both answers come back in
    // one string.
    tab->evaluateJavaScript("document.title + ' ' + typeof clickButtonAtPaths", tab->allFrames()[1], platform::ContentWorld::defaultClient(),
        title.receiver());
    ASSERT_TRUE(title.wait());
    EXPECT_EQ(*title, platform::Expected<platform::Value>(platform::Value("Inner function")));

    // The element under a touch inside the frame: the page names the frame, the tab asks again
    // inside it, in frame coordinates.
    tab->setTouchPoint(platform::Point { 70, 130 });
    // The iframe starts at 50, 20, so the touch at 70, 130 is the point 20, 110 inside it. The
    // link covers 0 to 200 across and 100 to 140 down in the frame, so it lies under the finger.
    Awaited<BrowserTabView::ElementReply> element;
    // An answer without a usable element is ignored by the callback, so the wait ends only when a
    // real reply has come, whichever step of the query delivers it.
    ASSERT_TRUE(tab->queryPageMenuItems(true, [receive = element.receiver()](platform::Expected<platform::Value> answer) {
        if (auto reply = BrowserTabView::elementReply(answer))
            receive(std::move(*reply));
    }));
    ASSERT_TRUE(element.wait());
    EXPECT_EQ((*element)["linkURL"], other.url("/inner-link"));
}

TEST_P(BrowserTabTest, ElementHidingAsksThePanelAndStoresTheChosenRule)
{
    if (!isHeadless())
        GTEST_SKIP() << "answers the page script's calls itself";
    PageToolsServices services;
    services.panel = std::make_shared<platform::ViewController>();
    // Made the current services before the tab exists, and declared before it, so that they
    // outlive it. The pointer is taken back at the end, because later tests must not reach a local
    // object of this one.
    TabServices::setCurrent(&services);
    // The script answer reads this through a reference: changing it later changes how many
    // elements the "page" reports on the next touch.
    std::int64_t count = 0;
    m_scriptAnswer = [&](const std::string& script) -> platform::Expected<platform::Value> {
        if (script.starts_with("setupElementsForHiding"))
            return platform::Value(count);
        if (script.starts_with("hideElement("))
            return platform::Value("html > body > div");
        return platform::Value();
    };
    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, "/page", "Page"));
    tab->startElementHiding();
    EXPECT_TRUE(scriptsStartingWith(m_scripts, "setupElementsForHiding").empty()) << "no touch, no call";

    // The fractions show how coordinates are passed on: 10.7 and 20.2 arrive as 10 and 20.
    // Rounding would have given 11.
    tab->setTouchPoint(platform::Point { 10.7, 20.2 });
    tab->startElementHiding();
    ASSERT_TRUE(runUntil([&] { return !scriptsStartingWith(m_scripts, "setupElementsForHiding").empty(); }));
    // Seeing the call recorded does not mean that its answer was handled. Draining the run loop
    // gives the tab its chance to open a panel, without which the check for -1 would prove
    // nothing.
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(scriptsStartingWith(m_scripts, "setupElementsForHiding").back(), "setupElementsForHiding(10,20)");
    EXPECT_EQ(services.panelCount, -1) << "a count of 0 opens no panel";
    // Under the bars of fullscreen the page starts lower in the tab: the touch is found in the page.
    tab->setObscuredInsets({ 60, 0, 0, 0 });
    // With a top inset of 60 the touch at 80.2 lies at 20.2 in the page, so the script has to
    // receive the same 10,20 as before.
    tab->setTouchPoint(platform::Point { 10.7, 80.2 });
    tab->startElementHiding();
    ASSERT_TRUE(runUntil([&] { return scriptsStartingWith(m_scripts, "setupElementsForHiding").size() == 2; }));
    EXPECT_EQ(scriptsStartingWith(m_scripts, "setupElementsForHiding").back(), "setupElementsForHiding(10,20)");
    tab->setObscuredInsets({});

    count = 3;
    m_scripts.clear();
    tab->startElementHiding();
    ASSERT_TRUE(runUntil([&] { return services.panelCount == 3; }));
    // Opening the panel highlights the first candidate at once, before the person has chosen
    // anything.
    ASSERT_TRUE(runUntil([&] { return !scriptsStartingWith(m_scripts, "showElementForHiding(0)").empty(); }));
    services.handlers.select(2);
    // Finishing with off is how the panel cancels. The tab then undoes the highlighting of all
    // three candidates and leaves the stored mode at page.
    services.handlers.finished(HideElementType::off, 2);
    ASSERT_TRUE(runUntil([&] { return !scriptsStartingWith(m_scripts, "resetElementsForHiding(3)").empty(); }));
    EXPECT_EQ(settings().hideElementsMode(), HideElementType::page) << "cancelling stores no setting";

    // The same handlers are used a second time, now choosing candidate 1 of 3 for the whole site.
    // The page answers hideElement(1,3) with the element's path, and that path is what gets
    // stored, so the rule appears only after the answer.
    services.handlers.finished(HideElementType::site, 1);
    auto page = *platform::URL::create(url("/page"));
    auto& rules = user().hideElements();
    ASSERT_TRUE(runUntil([&] { return rules.hiddenElementPaths(page).has_value(); }));
    EXPECT_EQ(*rules.hiddenElementPaths(page), std::vector<std::string> { "html > body > div" });
    // The filter holds the host alone: neither the test server's port nor the page's path is part
    // of it, and the scheme is a wildcard.
    EXPECT_EQ(rules.item(0).value()["filter"], platform::Value("*://127.0.0.1/*")) << "a rule for the whole site";
    EXPECT_EQ(scriptsStartingWith(m_scripts, "hideElement(").back(), "hideElement(1,3)");
    EXPECT_EQ(settings().hideElementsMode(), HideElementType::site);

    // Now two rules match the page, one for the site and one for the page itself. The apostrophe
    // in the path tests the quoting in the script.
    rules.addHiddenElement(page, "c'd", HideElementType::page);
    m_scripts.clear();
    tab->applyHiddenElements();
    tab->showAllHiddenElements();
    ASSERT_TRUE(runUntil([&] { return m_scripts.size() == 2; }));
    EXPECT_EQ(m_scripts[0], "hideElementAtPaths(\"c'd;html \\u003e body \\u003e div\")");
    EXPECT_EQ(m_scripts[1], "showAllHiddenElements()");
    // Showing all elements took away one of the two rules; the rule for the whole site is the one
    // that stays.
    EXPECT_EQ(rules.count(), 1) << "the page's own rule goes first";
    TabServices::setCurrent(nullptr);
}

TEST_P(BrowserTabTest, SelectionToolsCopyTheSelectionAndLinksKeepOnlyTextDictionaries)
{
    if (!isHeadless())
        GTEST_SKIP() << "answers the page script's calls itself";
    // Both answers are captured by reference, so the later steps swap the page's reply without
    // installing a new responder.
    platform::Value selection("chosen text");
    platform::Value links(platform::Array { platform::Value(platform::Dictionary { { "url", platform::Value("https://a.example/") }, { "text", platform::Value("A") } }) });
    m_scriptAnswer = [&](const std::string& script) -> platform::Expected<platform::Value> {
        if (script == "getTextSelection()")
            return selection;
        if (script == "getAllLinks()")
            return links;
        return platform::Value(true);
    };
    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, "/page", "Page"));
    auto& pasteboard = platform::Pasteboard::general();
    tab->selectTextBlock(true);
    EXPECT_TRUE(runUntil([&] { return pasteboard.string() == "chosen text"; }));
    // A number instead of a string stands for a page that returns something unexpected. The
    // earlier copied text must not stay on the board as if it were the new selection.
    selection = platform::Value(std::int64_t(3));
    tab->selectAllText(true);
    EXPECT_TRUE(runUntil([&] { return !pasteboard.string(); })) << "a result that is no text clears the board";
    EXPECT_FALSE(scriptsStartingWith(m_scripts, "document.execCommand('selectAll');").empty());

    Awaited<BrowserTabView::LinkList> received;
    tab->allLinks(received.receiver());
    ASSERT_TRUE(received.wait());
    // The order of the keys in the page's dictionary does not matter, as each link arrives as a
    // map from string to string.
    EXPECT_EQ(*received, (BrowserTabView::LinkList { { { "text", "A" }, { "url", "https://a.example/" } } }));
    // The link's address is a number here, so the whole dictionary is dropped. The result is an
    // empty list and not a link without an address.
    links = platform::Value(platform::Array { platform::Value(platform::Dictionary { { "url", platform::Value(std::int64_t(1)) } }) });
    // Without the reset the second wait would be satisfied by the first list.
    received.reset();
    tab->allLinks(received.receiver());
    ASSERT_TRUE(received.wait());
    EXPECT_TRUE(received->empty());

    auto page = *platform::URL::create("https://www.example.com/a");
    auto outcome = platform::Value(platform::Array { platform::Value("https://cdn.example.com/x.js"),
        platform::Value("https://tracker.test/t.gif"), platform::Value("not a url") });
    EXPECT_EQ(BrowserTabView::foreignResources(page, outcome), std::vector<std::string> { "https://tracker.test/t.gif" });
    EXPECT_TRUE(BrowserTabView::foreignResources(page, platform::unexpectedError("t", 1, "x")).empty());
}

// Zoom and scroll commands on a scroll view with the given geometry.
struct ScrollCase {
    const char* name;
    ToolbarItemType command;
    platform::Point offset;
    platform::Size content;
    // What scrollState must answer before the command runs. In the table a false goes with an
    // offset that the command leaves unchanged.
    bool canAct;
    platform::Point after;
};

TEST_P(BrowserTabTest, ScrollCommandsMoveByLinesPagesAndToTheEnds)
{
    if (!isHeadless())
        GTEST_SKIP() << "sets the scroll view's geometry by hand";
    auto tab = makeTab();
    auto& scroll = tab->webView()->scrollView();
    // A view of 800 by 600 is the base of all numbers in the table: a page of 3000 ends at offset
    // 3000 - 600 = 2400, and one 2000 wide at 2000 - 800 = 1200.
    scroll.setFrame({ 0, 0, 800, 600 });
    // A page step is 540, nine tenths of the view: 100 becomes 640 and 1000 becomes 460. A line
    // step is 44: 30 becomes 74 and 100 becomes 56. Steps that would overshoot stop at the edge,
    // as 2000 + 540 does at 2400, 1190 + 44 at 1200 and 30 - 44 at 0.
    const ScrollCase cases[] = {
        { "top: nothing above", ToolbarItemType::scrollPageUp, { 0, 0 }, { 800, 3000 }, false, { 0, 0 } },
        { "to top", ToolbarItemType::scrollToTop, { 0, 900 }, { 800, 3000 }, true, { 0, 0 } },
        { "to bottom", ToolbarItemType::scrollToBottom, { 0, 0 }, { 800, 3000 }, true, { 0, 2400 } },
        { "page down", ToolbarItemType::scrollPageDown, { 0, 100 }, { 800, 3000 }, true, { 0, 640 } },
        { "page down stops at the end", ToolbarItemType::scrollPageDown, { 0, 2000 }, { 800, 3000 }, true, { 0, 2400 } },
        { "page up", ToolbarItemType::scrollPageUp, { 0, 1000 }, { 800, 3000 }, true, { 0, 460 } },
        { "line up stops at 0", ToolbarItemType::scrollLineUp, { 0, 30 }, { 800, 3000 }, true, { 0, 0 } },
        { "line down", ToolbarItemType::scrollLineDown, { 0, 30 }, { 800, 3000 }, true, { 0, 74 } },
        { "left", ToolbarItemType::scrollLeft, { 100, 0 }, { 2000, 3000 }, true, { 56, 0 } },
        { "right stops at the edge", ToolbarItemType::scrollRight, { 1190, 0 }, { 2000, 3000 }, true, { 1200, 0 } },
        { "right on a narrow page", ToolbarItemType::scrollRight, { 0, 0 }, { 800, 3000 }, false, { 0, 0 } },
        // A page shorter than the view stays at its top instead of going above it.
        { "short page to bottom", ToolbarItemType::scrollToBottom, { 0, 0 }, { 800, 300 }, false, { 0, 0 } },
        { "short page down", ToolbarItemType::scrollPageDown, { 0, 0 }, { 800, 300 }, false, { 0, 0 } },
        { "other command", ToolbarItemType::back, { 0, 50 }, { 800, 3000 }, false, { 0, 50 } },
    };
    for (const auto& test : cases) {
        // Size and offset are both set anew for every case, the size first, so that the offset
        // belongs to the content under test and nothing carries over from the previous case.
        scroll.setContentSize(test.content);
        scroll.setContentOffset(test.offset);
        // Asked before the command, because the move itself can change the answer: once at the
        // bottom, the same command has nothing left to do.
        EXPECT_EQ(tab->scrollState(test.command), test.canAct) << test.name;
        tab->scroll(test.command);
        EXPECT_EQ(scroll.contentOffset(), test.after) << test.name;
    }
}

TEST_P(BrowserTabTest, ZoomStepsByATenthWithinTheLimits)
{
    auto tab = makeTab();
    auto& scroll = tab->webView()->scrollView();
    // The limits are set by hand so that the same numbers hold for each engine the test runs on.
    scroll.setMinimumZoomScale(0.5);
    scroll.setMaximumZoomScale(3);
    scroll.setZoomScale(1);
    EXPECT_TRUE(tab->zoomState(ToolbarItemType::zoomIn));
    tab->zoom(ToolbarItemType::zoomIn);
    // 1.1 has no exact binary form, so the comparison allows the few units of rounding that
    // EXPECT_DOUBLE_EQ accepts.
    EXPECT_DOUBLE_EQ(scroll.zoomScale(), 1.1);
    tab->zoom(ToolbarItemType::zoomOut);
    EXPECT_DOUBLE_EQ(scroll.zoomScale(), 1.0);
    scroll.setZoomScale(3);
    EXPECT_FALSE(tab->zoomState(ToolbarItemType::zoomIn));
    // At the limit the command is still called, although zoomState says no: a caller that does not
    // ask first must not push the scale past 3.
    tab->zoom(ToolbarItemType::zoomIn);
    EXPECT_DOUBLE_EQ(scroll.zoomScale(), 3);
    scroll.setZoomScale(0.5);
    EXPECT_FALSE(tab->zoomState(ToolbarItemType::zoomOut));
    EXPECT_TRUE(tab->zoomState(ToolbarItemType::zoomIn));
}

TEST_P(BrowserTabTest, SnapshotKindsAndPaperSizes)
{
    auto& clock = manualClock();
    m_server->server().Get("/tall", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html><head><title>Tall</title></head><body style='margin:0'>"
                             "<div style='height:3000px;background:linear-gradient(red,blue)'></div></body></html>",
            "text/html");
    });
    auto tab = makeTab();
    // No window lays the tab out here: the web view gets its size by hand.
    tab->webView()->setFrame({ 0, 0, 800, 600 });
    ASSERT_TRUE(loadWithClock(*tab, clock, url("/tall"), "Tall"));
    auto& scroll = tab->webView()->scrollView();
    // The headless engine lays out no document, so its scroll view would not learn the page's
    // height by itself.
    if (isHeadless())
        scroll.setContentSize({ 800, 3000 });
    ASSERT_TRUE(runUntil([&] { return scroll.contentSize().height >= 3000; })) << "the scroll view follows the page";
    // Takes one snapshot and waits for it. The capture waits on timers of the manual clock, so
    // each poll advances it by 0.2 seconds. The task must count as active as soon as the call
    // returns and as finished once the image is there; a missing image comes back as null.
    auto take = [&](int kind, bool full) {
        Awaited<std::shared_ptr<platform::Image>> image;
        tab->takeSnapshot(kind, std::nullopt, full, image.receiver());
        EXPECT_TRUE(tab->screenShotTaskIsActive());
        runUntil([&] {
            clock.advance(platform::RunLoop::Duration(0.2));
            return image.has_value();
        });
        EXPECT_FALSE(tab->screenShotTaskIsActive());
        return image.value().value_or(nullptr);
    };
    // An offset other than 0 is needed: starting from the top, a capture that scrolls and forgets
    // to go back could not be told from one that restores the place.
    scroll.setContentOffset({ 0, 120 });
    auto visible = take(0, true);
    ASSERT_TRUE(visible);
    EXPECT_EQ(visible->size(), tab->webView()->bounds().size);
    // Without full resolution the same visible part is delivered at half the width, 400 for a view
    // of 800.
    auto half = take(0, false);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->size().width, tab->webView()->bounds().width() / 2);
    // Kind 1 takes the whole page, 3000 points high, through a view of 600, so the page has to be
    // scrolled while the slices are taken. That is why the offset is checked afterwards.
    auto whole = take(1, true);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), scroll.contentSize());
    EXPECT_EQ(scroll.contentOffset().y, 120) << "the page goes back where it was";

    // A landscape view: two snapshots composed into a square, the offset put back.
    tab->setFrame({ 0, 0, 800, 400 });
    tab->webView()->setFrame({ 0, 0, 800, 400 });
    auto square = take(3, true);
    ASSERT_TRUE(square);
    EXPECT_EQ(square->size(), (platform::Size { 380, 380 }));
    EXPECT_EQ(scroll.contentOffset().y, 120);

    // The two formats are A4, 595 by 842 points, and US Letter, 612 by 792. The setting is read
    // for each export, so changing it between two calls on the same tab is enough.
    for (auto [format, paper] : { std::pair { 1, "595 842" }, std::pair { 2, "612 792" } }) {
        settings().setValue(platform::Value(std::int64_t(format)), "savePDFFormat");
        Awaited<std::optional<platform::Data>> pdf;
        tab->createPDF(pdf.receiver());
        ASSERT_TRUE(pdf.wait());
        ASSERT_TRUE(pdf->has_value());
        std::string text(pdf->value().begin(), pdf->value().end());
        std::smatch box;
        // The paper size is read straight from the PDF's bytes: MediaBox holds the page rectangle
        // in points, here starting at 0 0.
        ASSERT_TRUE(std::regex_search(text, box, std::regex(R"(/MediaBox\s*\[\s*0\s+0\s+([0-9.]+)\s+([0-9.]+))")));
        // Sizes may be written with decimals, as A4 is 595.28 by 841.89 when converted from
        // millimetres, so both numbers are rounded before they are compared.
        EXPECT_EQ(std::to_string(std::lround(std::stod(box[1]))) + " " + std::to_string(std::lround(std::stod(box[2]))), paper)
            << "format " << format;
    }
}

// The session's picture of a tab: none while a new web view has drawn no page yet (it would
// replace the kept picture with a blank one), the page once it has loaded.
TEST_P(BrowserTabTest, TheSessionGetsNoPictureOfATabBeforeItsFirstPageHasLoaded)
{
    auto& clock = manualClock();
    auto tab = makeTab();
    tab->webView()->setFrame({ 0, 0, 400, 300 });
    auto picture = [&] {
        Awaited<std::shared_ptr<platform::Image>> image;
        // The cast picks the takeSnapshot that the session uses, which takes a rectangle, and not
        // the tab's own one with a kind and a resolution.
        static_cast<SessionTab&>(*tab).takeSnapshot({ { 0, 0 }, { 150, 150 } }, image.receiver());
        // As with the other captures, time has to be moved by hand or the picture's timers would
        // not fire.
        runUntil([&] {
            clock.advance(platform::RunLoop::Duration(0.2));
            return image.has_value();
        });
        return image.value().value_or(nullptr);
    };
    EXPECT_FALSE(picture());
    ASSERT_TRUE(loadWithClock(*tab, clock, url("/page"), "Page"));
    EXPECT_TRUE(picture());
}

TEST_P(BrowserTabTest, ThePageTypeComesFromTheScriptElseFromTheAddress)
{
    auto tab = makeTab();
    using Outcome = platform::Expected<platform::Value>;
    // A type named by the page's script wins. Without one, the isHTML flag alone is enough for
    // text/html.
    EXPECT_EQ(tab->pageMimeType(Outcome(platform::Value(platform::Dictionary { { "mime", platform::Value("image/png") } }))), "image/png");
    EXPECT_EQ(tab->pageMimeType(Outcome(platform::Value(platform::Dictionary { { "isHTML", platform::Value(true) } }))), "text/html");
    // The default is taken from a call that offers neither a type nor HTML, and the later checks
    // compare with it, so the test does not depend on what the default is.
    auto fallback = tab->pageMimeType(Outcome(platform::Value(platform::Dictionary { { "isHTML", platform::Value(false) } })));
    EXPECT_EQ(tab->pageMimeType(platform::unexpectedError("t", 1, "x")), fallback) << "no address: the default type";
    ASSERT_TRUE(loadAndWait(*tab, "/page", "Page"));
    // The address /page has no extension to derive a type from, so a failed script leads to the
    // same default as having no address at all.
    EXPECT_EQ(tab->pageMimeType(platform::unexpectedError("t", 1, "x")), fallback) << "an address without extension";
}

TEST_P(BrowserTabTest, PopupsFollowTheSettingAndAClosingPageClosesItsOwnTab)
{
    if (!isHeadless())
        GTEST_SKIP() << "asks the tab as the engine would";
    std::vector<bool> madePrivate;
    // Stands for the controller that makes the new tab. It notes whether the window was asked for
    // as private, so the list below also tells how many windows were really made.
    m_controller->makePopupTab = [&](const platform::WebViewConfiguration&, bool isPrivate) {
        madePrivate.push_back(isPrivate);
        return makeTab({ .isPrivate = isPrivate });
    };
    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, "/page", "Page"));
    // The type Other, with no link behind it, is how a window opened by a script looks to the tab.
    // The copy below differs only in its type, so the type alone decides between refusal and
    // opening.
    platform::NavigationAction scripted { platform::NavigationType::Other, platform::URLRequest(*platform::URL::create(url("/second"))) };
    platform::NavigationAction link = scripted;
    link.navigationType = platform::NavigationType::LinkActivated;
    auto configuration = tab->webView()->configuration();
    EXPECT_FALSE(tab->createWebView(*tab->webView(), configuration, scripted, {})) << "a script's window is refused";
    EXPECT_TRUE(tab->createWebView(*tab->webView(), configuration, link, {})) << "a link's window opens";
    settings().setValue(platform::Value(true), "canOpenPopups");
    EXPECT_TRUE(tab->createWebView(*tab->webView(), configuration, scripted, {}));
    auto privateTab = makeTab({ .isPrivate = true }, false);
    EXPECT_TRUE(privateTab->createWebView(*privateTab->webView(), configuration, scripted, {}));
    // Three entries for four requests: the refused one did not reach the controller. The first two
    // come from the ordinary tab and the last from the private one, so a popup takes over the
    // privacy of its opener.
    EXPECT_EQ(madePrivate, (std::vector { false, false, true }));

    m_controller->paneTabs.insert(m_controller->paneTabs.begin(), tab);
    // The call is made on one tab but names the web view of another. The tab that closes is found
    // by that web view's place in the pane, index 2, and not by who received the call.
    tab->webViewDidClose(*m_controller->paneTabs[2]->webView());
    EXPECT_EQ(m_controller->closedTabs, std::vector { 2 });
    auto stranger = makeTab();
    tab->webViewDidClose(*stranger->webView());
    EXPECT_EQ(m_controller->closedTabs, std::vector { 2 }) << "a web view of no tab of the pane closes nothing";
}

TEST_P(BrowserTabTest, FavIconsAreFetchedWhenMissingOrAnHourOldAndPrivateTabsStoreNone)
{
    if (!isHeadless())
        GTEST_SKIP() << "drives the icon steps directly";
    // Shared with the handler, which may answer a last fetch as the tab ends.
    auto fetches = std::make_shared<std::atomic<int>>(0);
    // The picture's uneven size, 80 by 40, makes it easy to recognise later in the tab and in the
    // cache.
    auto png = readFile(fixturesDirectory() / "searchengines/favicon-80x40.png");
    m_server->server().Get("/icon.png", [fetches, png](const httplib::Request&, httplib::Response& response) {
        ++*fetches;
        response.set_content(png, "image/png");
    });
    AppTabServices services;
    TabServices::setCurrent(&services);
    auto icon = url("/icon.png");
    auto iconURL = *platform::URL::create(icon);
    auto& cache = FavIconDatabase::forUser(user());
    auto tab = makeTab();
    ASSERT_TRUE(loadAndWait(*tab, "/page", "Page"));
    std::vector<bool> reported;
    tab->setHandlers({ .favIconUpdated = [&](const std::shared_ptr<platform::Image>& image) { reported.push_back(image != nullptr); } });
    // Drops whatever was reported up to this point, so that the next check sees the data address
    // alone.
    reported.clear();

    tab->updateFavIcon("data:image/png;base64,AA==");
    EXPECT_TRUE(reported.empty()) << "only http and https addresses";

    // Nothing stored: fetched, shown and stored in the user's cache.
    tab->updateFavIcon(icon);
    // Waits for the cache entry, because fetching, showing and storing happen after the call has
    // returned. The tab's own icon is checked once the store has it.
    ASSERT_TRUE(runUntil([&] { return cache.iconAge(iconURL).has_value(); }));
    ASSERT_TRUE(tab->favIcon());
    EXPECT_EQ(tab->favIcon()->size(), (platform::Size { 80, 40 }));
    EXPECT_EQ(fetches->load(), 1);
    ASSERT_TRUE(cache.icon(iconURL));
    EXPECT_EQ(cache.icon(iconURL)->size(), (platform::Size { 80, 40 }));

    // A stored icon: kept while young, fetched again from an hour on.
    tab->updateFavIcon(icon);
    // Gives a wrongly started fetch the chance to run before the counter is compared; right after
    // the call it would still read 1 in either case.
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(fetches->load(), 1);
    auto file = *cache.folder() / FavIconDatabase::iconFileName(iconURL);
    // An icon's age comes from its file's modification time, so moving that back by two hours
    // makes it 7200 seconds old, past the limit of 3600, without any waiting.
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) - std::chrono::hours(2));
    tab->updateFavIcon(icon);
    // The server counts the request before the tab has the answer, so the counter alone would be
    // too early. An age below an hour shows that the file was written again.
    ASSERT_TRUE(runUntil([&] { return fetches->load() == 2 && *cache.iconAge(iconURL) < 3600; }));

    // A private tab fetches but keeps nothing on disk.
    cache.removeIcon(FavIconDatabase::iconFileName(iconURL));
    auto privateTab = makeTab({ .isPrivate = true });
    ASSERT_TRUE(loadAndWait(*privateTab, "/page", "Page"));
    privateTab->updateFavIcon(icon);
    ASSERT_TRUE(runUntil([&] { return fetches->load() == 3 && privateTab->favIcon(); }));
    // Storing would happen after the icon is shown, so the loop is drained before the test looks
    // for an entry that must not exist.
    platform::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(cache.icon(iconURL));
    TabServices::setCurrent(nullptr);
}

// The shown tab that pages ask for permissions.
class PermissionsTest : public BrowserTabTest {
protected:
    // An alert needs a screen to appear on. Putting the tab into the root controller's view
    // connects it with the screen that the driver watches.
    std::shared_ptr<BrowserTabView> shownTab()
    {
        auto tab = makeTab();
        m_root->view().addSubview(tab);
        return tab;
    }
    // Null when nothing is presented or when something other than an alert is. It is asked again
    // each time instead of being stored, because the presented alert changes with every answer.
    platform::AlertController* alert() { return dynamic_cast<platform::AlertController*>(m_screen->presented()); }

    // Must stay declared before the driver: members are initialised in the order of their
    // declaration, and the driver is built from this controller.
    std::shared_ptr<platform::ViewController> m_root { std::make_shared<platform::ViewController>() };
    std::unique_ptr<ScreenDriver> m_screen { std::make_unique<ScreenDriver>(m_root) };
};

TEST_P(PermissionsTest, TwoCameraRequestsMakeOneAlertAndAnswersStayWithTheOrigin)
{
    auto tab = shownTab();
    // Port 0 means that the address names no port. The matching SiteOrigin further down is
    // therefore created with nullopt.
    auto https = platform::SecurityOrigin { "https", "cam.example", 0 };
    auto frame = platform::FrameInfo { true, platform::URLRequest(*platform::URL::create("https://cam.example/")), https, std::nullopt };
    std::vector<platform::PermissionDecision> answers;
    auto record = [&](platform::PermissionDecision decision) { answers.push_back(decision); };
    tab->requestMediaCapturePermission(*tab->webView(), https, frame, platform::MediaCaptureType::Camera, record);
    // Arrives while the first request is still open. It has to wait for that answer instead of
    // presenting a second alert over the first.
    tab->requestMediaCapturePermission(*tab->webView(), https, frame, platform::MediaCaptureType::Camera, record);
    m_screen->settle();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), "cam.example");
    EXPECT_EQ(alert()->message(), localizedString("RequestMediaCapturePermission-0"));
    m_screen->chooseAlertAction(localizedString("AllowAlways"));
    EXPECT_FALSE(alert()) << "the second request is answered from the stored grant";
    // Both callbacks ran, once each, although the person chose once.
    EXPECT_EQ(answers, (std::vector { platform::PermissionDecision::Grant, platform::PermissionDecision::Grant }));
    EXPECT_FALSE(tab->isHandlingPermissionRequests());

    // The plain-text twin of the site is another origin: it asks again.
    auto http = platform::SecurityOrigin { "http", "cam.example", 0 };
    // The frame still carries the https origin; only the origin argument is plain http. That the
    // alert comes up again shows which of the two the stored grant is looked up by.
    tab->requestMediaCapturePermission(*tab->webView(), http, frame, platform::MediaCaptureType::Camera, record);
    m_screen->settle();
    ASSERT_TRUE(alert());
    m_screen->chooseAlertAction(localizedString("BlockOnce"));
    EXPECT_EQ(answers.back(), platform::PermissionDecision::Deny);
    auto origin = SiteOrigin::create("http", "cam.example", std::nullopt);
    // Blocking once denies this request but leaves the stored permission at prompt, so the next
    // request from the same origin asks again, as the following step does.
    EXPECT_EQ(user().captureManager().permission(*origin, MediaCaptureType::camera), PermissionDecision::prompt);

    // "AllowOnce" grants now and keeps asking.
    tab->requestMediaCapturePermission(*tab->webView(), http, frame, platform::MediaCaptureType::Camera, record);
    m_screen->settle();
    ASSERT_TRUE(alert());
    m_screen->chooseAlertAction(localizedString("AllowOnce"));
    EXPECT_EQ(answers.back(), platform::PermissionDecision::Grant);
    EXPECT_EQ(user().captureManager().permission(*origin, MediaCaptureType::camera), PermissionDecision::prompt);

    // A hidden tab shows nothing and denies.
    tab->setHidden(true);
    // There is no settling between this call and the check, so the denial must come before the
    // call returns. It also leaves the alert of a camera grant out of play, as motion is a
    // separate permission.
    tab->requestDeviceOrientationAndMotionPermission(*tab->webView(), https, frame, record);
    EXPECT_EQ(answers.back(), platform::PermissionDecision::Deny);
    EXPECT_FALSE(alert());
}

TEST_P(PermissionsTest, APageAskingTwiceForTheCameraGetsOneAlertOnTheRealEngine)
{
#if VU_HAS_WEBKITGTK
    if (isHeadless())
        GTEST_SKIP() << "the engine's own capture devices";
    m_server->server().Get("/camera", [](const httplib::Request&, httplib::Response& response) {
        // The page reports through its title, which the test can wait for: each answer is
        // appended, so two grants read "granted granted". The tracks are stopped at once to
        // release the camera.
        response.set_content("<title>Camera</title><script>"
                             "let answers = [];"
                             "function ask() { navigator.mediaDevices.getUserMedia({ video: true })"
                             ".then(s => { answers.push('granted'); document.title = answers.join(' '); s.getTracks().forEach(t => t.stop()); },"
                             " e => { answers.push(e.name); document.title = answers.join(' '); }); }"
                             "</script>",
            "text/html");
    });
    auto tab = shownTab();
    auto* backend = dynamic_cast<platform::WebKitGTKWebViewBackend*>(&tab->webView()->backend());
    ASSERT_TRUE(backend);
    // The engine's stand-in camera: no device is needed, the request is the real one.
    webkit_settings_set_enable_mock_capture_devices(webkit_web_view_get_settings(backend->engineView()), TRUE);
    // The engine lets a page use the camera only while it shows: a window of the display holds it.
    auto* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
    gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(backend->engineView()));
    gtk_window_present(GTK_WINDOW(window));
    ASSERT_TRUE(loadAndWait(*tab, "/camera", "Camera"));
    // The two calls in one script make the second request while the first is still open. The
    // closing true gives the evaluation a plain value to return.
    ASSERT_TRUE(evaluate(*tab, "ask(); ask(); true"));
    // The requests come from the engine's web process, so the alert appears some time later; every
    // poll settles the screen first.
    ASSERT_TRUE(runUntil([&] {
        m_screen->settle();
        return alert() != nullptr;
    }));
    m_screen->chooseAlertAction(localizedString("AllowAlways"));
    EXPECT_TRUE(waitForTitle(*tab, "granted granted"));
    EXPECT_FALSE(alert()) << "one alert answers both";
    // Built from the page's address, so it includes the test server's port, and the grant is
    // stored for exactly that origin.
    auto origin = SiteOrigin::fromURL(*platform::URL::create(url("/camera")));
    ASSERT_TRUE(origin);
    EXPECT_EQ(user().captureManager().permission(*origin, MediaCaptureType::camera), PermissionDecision::grant);
    // The view belongs to the tab's backend. It is taken out of the window first, so that
    // destroying the window does not take the view down with it.
    gtk_window_set_child(GTK_WINDOW(window), nullptr);
    gtk_window_destroy(GTK_WINDOW(window));
#else
    GTEST_SKIP() << "built without the engine";
#endif
}

TEST_P(BrowserTabTest, APermissionAlertThatCannotShowDeniesOnceAndStoresNothingLasting)
{
    // Whether an alert can be presented without a given view depends on windows in the whole
    // process, so another test's window would defeat the setup and the test is skipped.
    if (AlertController::canPresent(nullptr))
        GTEST_SKIP() << "a window of another test can present";
    // A bare view without a controller or a screen: the tab is visible, unlike in the hidden case,
    // but there is nowhere to present an alert.
    auto container = std::make_shared<platform::View>(platform::Rect { 0, 0, 800, 600 });
    auto tab = makeTab();
    container->addSubview(tab);
    auto origin = platform::SecurityOrigin { "https", "motion.example", 8443 };
    auto frame = platform::FrameInfo { true, platform::URLRequest(*platform::URL::create("https://motion.example:8443/")), origin, std::nullopt };
    Awaited<platform::PermissionDecision> answer;
    tab->requestDeviceOrientationAndMotionPermission(*tab->webView(), origin, frame, answer.receiver());
    // The page must get an answer even though nobody could be asked; without one its request would
    // stay open for good.
    ASSERT_TRUE(answer.wait());
    EXPECT_EQ(answer.value(), platform::PermissionDecision::Deny);
    // The port is spelled out because 8443 is not the default for https and is part of the origin.
    auto site = SiteOrigin::create("https", "motion.example", 8443);
    EXPECT_EQ(user().motionManager().permission(*site), PermissionDecision::prompt) << "dismissing is no lasting block";
}

TEST_P(PermissionsTest, PanelsOfHiddenTabsAnswerAtOnceAndTitlesNameTheFrame)
{
    auto tab = shownTab();
    // A data address has no host and the frame's origin is empty, so the title falls back to the
    // address itself.
    auto dataFrame = platform::FrameInfo { false, platform::URLRequest(*platform::URL::create("data:text/html,hi")), {}, std::nullopt };
    EXPECT_EQ(tab->panelTitle(dataFrame), "data:text/html,hi");
    // The start page has an origin with a scheme but no host, and its localized name is shown
    // instead of the internal address.
    auto start = platform::FrameInfo { true, platform::URLRequest(*platform::URL::create("quickstarter://home")), { "quickstarter", "", 0 }, std::nullopt };
    EXPECT_EQ(tab->panelTitle(start), localizedString("Quickstarter"));

    Awaited<bool> confirmed;
    tab->runJavaScriptConfirmPanel(*tab->webView(), "Sure?", dataFrame, confirmed.receiver());
    m_screen->settle();
    ASSERT_TRUE(alert());
    m_screen->chooseAlertAction(localizedString("OK"));
    EXPECT_EQ(confirmed.value(), true);

    tab->setHidden(true);
    bool alerted = false;
    // With the tab hidden, the script's alert counts as done at once. Since a page's script waits
    // for its dialog, leaving it unanswered would hold the page up.
    tab->runJavaScriptAlertPanel(*tab->webView(), "Hi", dataFrame, [&] { alerted = true; });
    tab->runJavaScriptConfirmPanel(*tab->webView(), "Sure?", dataFrame, confirmed.receiver());
    EXPECT_TRUE(alerted);
    // The same receiver held true from the first dialog, so false can only be the new answer: a
    // hidden tab's question counts as cancelled.
    EXPECT_EQ(confirmed.value(), false);
    EXPECT_FALSE(alert());
}

// A page that asks in a loop must not hold the person's navigation: a typed address loads behind
// the dialog, which goes, answered as cancelled; the new page's dialogs show again.
TEST_P(PermissionsTest, ThePersonsNavigationCancelsThePagesDialogsAndLoads)
{
    m_server->server().Get("/nagging", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(
            "<title>Nagging</title><script>setTimeout(() => { while (!confirm('Stay?')) alert('Stay!'); }, 0);</script>", "text/html");
    });
    auto tab = shownTab();
    // The page's load is over only once its first dialog was answered.
    tab->load(webURL("/nagging"));
    auto frame = platform::FrameInfo { true, platform::URLRequest(*platform::URL::create(url("/nagging"))),
        platform::SecurityOrigin { "http", "127.0.0.1", 0 }, std::nullopt };
    std::vector<std::string> answers;
    // Records each answer in order, so the list shows both that a dialog was answered and that it
    // was answered once.
    auto record = [&](bool confirmed) { answers.push_back(confirmed ? "confirmed" : "cancelled"); };
    // The headless engine runs no page scripts: the test asks as the page would.
    bool isHeadless = GetParam().name == "headless";
    if (isHeadless) {
        ASSERT_TRUE(waitForTitle(*tab, "Nagging"));
        tab->runJavaScriptConfirmPanel(*tab->webView(), "Stay?", frame, record);
    }
    ASSERT_TRUE(runUntil([&] {
        m_screen->settle();
        return alert() != nullptr;
    }));

    // Called while the dialog is still up and unanswered. The load must not wait for it.
    tab->load(webURL("/page"));

    ASSERT_TRUE(waitForTitle(*tab, "Page"));
    m_screen->settle();
    EXPECT_FALSE(alert());
    if (isHeadless) {
        // Exactly one entry: the navigation answered the open question as cancelled, and the page
        // got no second answer for it.
        EXPECT_EQ(answers, std::vector<std::string> { "cancelled" });
        // The new page's dialogs wait for the person again.
        tab->runJavaScriptConfirmPanel(*tab->webView(), "Sure?", frame, record);
        m_screen->settle();
        ASSERT_TRUE(alert());
        m_screen->chooseAlertAction(localizedString("OK"));
        EXPECT_EQ(answers, (std::vector<std::string> { "cancelled", "confirmed" }));
        // A navigation that ends without a new page (stopped here) leaves the page's dialogs shown.
        tab->load(webURL("/page"));
        // Starting the load and stopping it leaves the old page in place. If the tab went on
        // cancelling dialogs from the moment a load began, the next question would be answered
        // without being shown.
        tab->stopLoading();
        tab->runJavaScriptConfirmPanel(*tab->webView(), "Sure?", frame, record);
        m_screen->settle();
        ASSERT_TRUE(alert());
        m_screen->chooseAlertAction(localizedString("OK"));
        EXPECT_EQ(answers, (std::vector<std::string> { "cancelled", "confirmed", "confirmed" }));
        // Nor does one that the engine ends without a page (it became a download).
        tab->load(webURL("/page"));
        // This is the error with which WebKit ends a load that the policy decision turned into
        // something else, such as a download. It is passed to the tab directly, as the headless
        // engine would not produce it here.
        auto download = platform::makeWebKitError(platform::WebKitErrorCode::FrameLoadInterruptedByPolicyChange);
        tab->didFailProvisionalNavigation(*tab->webView(), nullptr, platform::NavigationError { download, std::nullopt });
        tab->runJavaScriptConfirmPanel(*tab->webView(), "Sure?", frame, record);
        m_screen->settle();
        ASSERT_TRUE(alert());
        m_screen->chooseAlertAction(localizedString("OK"));
        EXPECT_EQ(answers, (std::vector<std::string> { "cancelled", "confirmed", "confirmed", "confirmed" }));
        // A tab put away (another one opened for a handed-over address) takes its page's question with it.
        tab->runJavaScriptConfirmPanel(*tab->webView(), "Sure?", frame, record);
        m_screen->settle();
        ASSERT_TRUE(alert());
        // The question is open when the tab is put away. It has to be answered and not just
        // hidden, which the fifth entry, "cancelled", shows.
        tab->deactivate();
        m_screen->settle();
        EXPECT_FALSE(alert());
        EXPECT_EQ(answers, (std::vector<std::string> { "cancelled", "confirmed", "confirmed", "confirmed", "cancelled" }));
    }
}

// A page that alerts again whatever the person answers: a typed address takes it away and loads,
// and the tab's record says so the moment it starts looping, so that the next start does not bring
// the loop back; a tab restored from such a record shows its address and loads only by hand.
TEST_P(PermissionsTest, APageAlertingInALoopGivesWayToATypedAddressAndComesBackUnloaded)
{
    // The loop starts from a timer so that the page is parsed, and its title known, before the
    // first alert blocks its script.
    m_server->server().Get("/looping", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<title>Looping</title><script>setTimeout(() => { for (;;) alert('Again'); }, 0);</script>", "text/html");
    });
    auto tab = shownTab();
    tab->load(webURL("/looping"));
    auto frame = platform::FrameInfo { true, platform::URLRequest(*platform::URL::create(url("/looping"))),
        platform::SecurityOrigin { "http", "127.0.0.1", 0 }, std::nullopt };
    // The headless engine runs no page scripts: the test asks as the page's loop would, for as
    // long as the page is there.
    std::function<void()> askAgain = [&] {
        if (!isHeadless())
            return;
        // The next alert is posted and not opened from inside the answer of the last one, so the
        // tab finishes with one dialog before the next arrives and the calls do not nest.
        platform::RunLoop::main().post([&] {
            // Checked when the posted step runs, not when it is posted: by then the tab may have
            // moved on to another page, and the loop ends there as the real page's script would.
            if (tab->webView() && tab->webView()->url() && tab->webView()->url()->path() == "/looping")
                tab->runJavaScriptAlertPanel(*tab->webView(), "Again", frame, askAgain);
        });
    };
    if (isHeadless()) {
        ASSERT_TRUE(waitForTitle(*tab, "Looping"));
        tab->runJavaScriptAlertPanel(*tab->webView(), "Again", frame, askAgain);
    }
    // Other steps may already have caused saves, so the later check compares with this number
    // instead of with zero.
    int savesBefore = m_controller->savedTabs;
    for (int shown = 0; shown < PageDialogs::kLoopingCount; ++shown) {
        ASSERT_TRUE(runUntil([&] {
            m_screen->settle();
            return alert() != nullptr;
        })) << "alert " << shown;
        EXPECT_EQ(alert()->message(), "Again");
        EXPECT_FALSE(alert()->holdsWindow()) << "the address bar stays within reach";
        // The mark is missing during the earlier alerts and present while the last of the counted
        // ones is still on screen, before it is answered. If it were set only after the answer, a
        // person who ends the program at the dialog would get the loop back at the next start.
        EXPECT_EQ(tab->sessionDictionary().contains("dialogLoop"), shown == PageDialogs::kLoopingCount - 1) << "alert " << shown;
        m_screen->chooseAlertAction(localizedString("OK"));
    }
    EXPECT_GT(m_controller->savedTabs, savesBefore) << "the record is stored as soon as the page loops";
    auto record = tab->sessionDictionary();
    // The tab recognises its own current record; the mark for the loop is part of what is
    // compared.
    EXPECT_TRUE(tab->hasSessionDictionary(record));

    // The person types an address while the page's next alert is up.
    ASSERT_TRUE(runUntil([&] {
        m_screen->settle();
        return alert() != nullptr;
    }));
    tab->load(webURL("/page"), std::nullopt, false, std::nullopt, true);
    ASSERT_TRUE(waitForTitle(*tab, "Page"));
    m_screen->settle();
    EXPECT_FALSE(alert());
    // The typed page has fully replaced the looping one, and with it the mark has gone from the
    // record, so the next start would load this tab normally.
    EXPECT_EQ(tab->url()->path(), "/page");
    EXPECT_FALSE(tab->sessionDictionary().contains("dialogLoop")) << "the new page asked nothing";

    // The next start restores the looping tab: shown, it stays without its page until the person
    // reloads it.
    auto restored = makeTab();
    // Given the address and the title as a saved record would hold them, so the tab can show both
    // without having a page.
    restored->load(webURL("/looping"), std::string("Looping"), true, std::nullopt);
    // Called before the tab is activated: showing a tab and restoring its state would otherwise be
    // the moments at which its page is loaded.
    restored->waitForPerson();
    restored->activate(&m_root->view());
    restored->restorePurgedState();
    // Lets anything that the activation may have started run, so that the count of requests
    // afterwards means something.
    platform::RunLoop::main().runUntilIdle();
    m_screen->settle();
    EXPECT_EQ(std::ranges::count(pageRequests(), "GET /looping"), 1) << "only the first tab's load";
    EXPECT_FALSE(alert());
    EXPECT_EQ(restored->url()->path(), "/looping");
    EXPECT_EQ(restored->title(), "Looping");
    EXPECT_TRUE(restored->sessionDictionary().contains("dialogLoop")) << "a later start keeps it unloaded";

    // Reloading is the person's own act and lifts the wait. The second request reaches the server,
    // and the mark disappears until the page has shown enough alerts again.
    restored->reload();
    EXPECT_TRUE(runUntil([&] { return std::ranges::count(pageRequests(), "GET /looping") == 2; }));
    EXPECT_EQ(restored->url()->path(), "/looping");
    EXPECT_FALSE(restored->sessionDictionary().contains("dialogLoop"));
}

// A fixture derived from BrowserTabTest is a suite of its own to GoogleTest, so it needs its own
// instantiation to run on the backends. The generator names each test after its backend, which
// makes a failure show the engine instead of an index.
INSTANTIATE_TEST_SUITE_P(Backends, PermissionsTest, ::testing::ValuesIn(vu::test::tabBackends()),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace vu::test
