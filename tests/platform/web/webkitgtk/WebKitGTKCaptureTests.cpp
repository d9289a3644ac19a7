/*
 * Loads small pages into a WebKitGTK view and checks what comes back: snapshot sizes and pixels,
 * PDF and archive bytes, search answers, and the user agent and layout width that scripts see. The
 * view answers captures and searches through callbacks, so a test stores the answer in a local and
 * runs the loop until it is there. Most tests load the same red page, whose title, words and
 * height the expectations rely on. The user agent test also needs a local server, to see the
 * header that is really sent.
 */
#if VU_HAS_WEBKITGTK

// Pictures, archives and searches of real pages, and the page settings the engine applies:
// zoom and user agent.

#include "platform/net/support/TestServers.h"
#include "platform/ui/Image.h"
#include "platform/graphics/Bitmap.h"
#include "platform/web/WebView.h"
#include "platform/web/webkitgtk/support/WebKitGTKTest.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <string>
#include <string_view>

using namespace platform;
using vu::test::runUntil;

namespace {

// A red page taller than the view, with words to look for.
constexpr const char* kPage = "<title>Capture</title>"
                              "<body style='margin:0; background: rgb(255, 0, 0)'>"
                              "<p>Archivable capture words</p><div style='height: 2000px'></div></body>";

// Built from the whole range, so zero bytes in binary data such as a PDF do not cut the text
// short.
std::string textOf(const Data& data) { return std::string(data.begin(), data.end()); }

class WebKitGTKCaptureTest : public vu::test::WebKitGTKTest {
protected:
    void setUpWithEngine() override { m_webView = makeWebView(); }

    // The default title is the one in kPage; a page with another title has to pass its own, as the
    // blue one does.
    static void loadHTML(WebView& webView, std::string html, std::string_view title = "Capture")
    {
        // The qualified name is needed: without it the call would find this function again and
        // recurse without end.
        WebKitGTKTest::loadHTML(webView, std::move(html), title);
    }

    Expected<std::shared_ptr<Image>> snapshot(SnapshotConfiguration configuration)
    {
        std::optional<Expected<std::shared_ptr<Image>>> result;
        m_webView->takeSnapshot(configuration, [&](auto image) { result = std::move(image); });
        // EXPECT rather than ASSERT, which cannot be used in a function returning a value. A
        // timeout therefore fails the test even where the caller expects an error, although the
        // default error is what it gets.
        EXPECT_TRUE(runUntil([&] { return result.has_value(); }));
        return result.value_or(std::unexpected(Error {}));
    }

    FindResult find(std::string text, FindConfiguration configuration = {})
    {
        std::optional<FindResult> result;
        m_webView->find(std::move(text), configuration, [&](FindResult found) { result = found; });
        EXPECT_TRUE(runUntil([&] { return result.has_value(); }));
        // After a timeout the caller gets a default result, with the failure already noted above.
        return result.value_or(FindResult {});
    }
};

TEST_F(WebKitGTKCaptureTest, ASnapshotHasThePixelsOfTheAskedSize)
{
    loadHTML(*m_webView, kPage);
    struct Case {
        const char* name;
        SnapshotConfiguration configuration;
        Size expected;
    };
    // A width alone scales the height with it: 400 of the 800 by 600 view gives 300, and a 200 by
    // 100 part at width 100 gives 50. The last case is 1200 high, twice the view, which works
    // because the page holds a block of 2000px.
    const Case cases[] = {
        { "whole view", {}, kViewSize },
        { "half width", { .snapshotWidth = 400 }, { 400, 300 } },
        { "part of the view", { .rect = Rect { { 10, 20 }, { 200, 100 } } }, { 200, 100 } },
        { "part, scaled down", { .rect = Rect { { 0, 0 }, { 200, 100 } }, .snapshotWidth = 100 }, { 100, 50 } },
        { "past the view, from the document", { .rect = Rect { { 0, 0 }, { 800, 1200 } } }, { 800, 1200 } },
    };
    for (const auto& testCase : cases) {
        auto image = snapshot(testCase.configuration);
        ASSERT_TRUE(image) << testCase.name << ": " << image.error().message;
        // A snapshot can succeed and still hold a null pointer, so both are checked before the
        // image is used.
        ASSERT_TRUE(*image);
        EXPECT_EQ((*image)->size().width, testCase.expected.width) << testCase.name;
        EXPECT_EQ((*image)->size().height, testCase.expected.height) << testCase.name;
        // The engine's pixels come as they are, with no image file made in between.
        ASSERT_TRUE((*image)->bitmap()) << testCase.name;
        EXPECT_EQ((*image)->bitmap()->size(), testCase.expected) << testCase.name;
    }
}

TEST_F(WebKitGTKCaptureTest, AnEmptySnapshotAreaIsAnError)
{
    loadHTML(*m_webView, kPage);
    // An area is empty if just one side is zero, here the width beside a height of 50; a target
    // width of zero is refused as well.
    EXPECT_FALSE(snapshot({ .rect = Rect { { 10, 10 }, { 0, 50 } } }));
    EXPECT_FALSE(snapshot({ .snapshotWidth = 0 }));
}

TEST_F(WebKitGTKCaptureTest, ASnapshotShowsThePage)
{
    loadHTML(*m_webView, kPage);
    // Scaled, and at the view's own size (the engine's pixels taken as they come).
    auto red = snapshot({ .snapshotWidth = 100 });
    auto redWhole = snapshot({});
    // The red images are examined only after this page has replaced theirs, so they must hold
    // pixels of their own.
    loadHTML(*m_webView, "<title>Blue</title><body style='background: rgb(0, 0, 255)'></body>", "Blue");
    auto blue = snapshot({ .snapshotWidth = 100 });
    auto blueWhole = snapshot({});
    // Pointers keep the snapshots from being copied into the list. The first star reaches the
    // snapshot's result, the second the image pointer inside it.
    for (auto [image, isRed] : { std::pair { &red, true }, std::pair { &redWhole, true }, std::pair { &blue, false }, std::pair { &blueWhole, false } }) {
        ASSERT_TRUE(*image && **image && (**image)->bitmap());
        const auto& bitmap = *(**image)->bitmap();
        // One point inside and the very last pixel, where scaling could leave a partly covered
        // edge. At width 100 the image is 75 high, so the points are 50,50 and 99,74.
        for (auto [x, y] : { std::pair { 50, 50 }, std::pair { bitmap.pixelWidth() - 1, bitmap.pixelHeight() - 1 } }) {
            auto pixel = bitmap.pixel(x, y);
            // Having a red and a blue page catches swapped colour channels, which would make the
            // red page's blue value the high one. The bounds leave room for small colour
            // differences.
            EXPECT_GT(isRed ? pixel.red : pixel.blue, 200) << x << "," << y;
            EXPECT_LT(isRed ? pixel.blue : pixel.red, 60) << x << "," << y;
            EXPECT_EQ(pixel.alpha, 255) << "edges are as opaque as the page: " << x << "," << y;
        }
    }
}

TEST_F(WebKitGTKCaptureTest, CreatesAPDFOfThePage)
{
    loadHTML(*m_webView, kPage);
    std::optional<Expected<Data>> pdf;
    m_webView->createPDF({}, [&](Expected<Data> data) { pdf = std::move(data); });
    ASSERT_TRUE(runUntil([&] { return pdf.has_value(); }));
    ASSERT_TRUE(*pdf) << pdf->error().message;
    EXPECT_TRUE(textOf(**pdf).starts_with("%PDF"));
}

TEST_F(WebKitGTKCaptureTest, TheWebArchiveIsMHTMLHoldingThePage)
{
    loadHTML(*m_webView, kPage);
    std::optional<Expected<Data>> archive;
    m_webView->createWebArchiveData([&](Expected<Data> data) { archive = std::move(data); });
    ASSERT_TRUE(runUntil([&] { return archive.has_value(); }));
    ASSERT_TRUE(*archive) << archive->error().message;
    auto text = textOf(**archive);
    EXPECT_NE(text.find("MIME-Version"), std::string::npos);
    // A single word is looked for because the archive's encoding may wrap longer text over several
    // lines.
    EXPECT_NE(text.find("Archivable"), std::string::npos);
}

TEST_F(WebKitGTKCaptureTest, FindTellsWhetherThePageHoldsTheText)
{
    loadHTML(*m_webView, kPage);
    struct Case {
        const char* text;
        FindConfiguration configuration;
        bool matchFound;
    };
    // Letter case is ignored unless asked for, so "CAPTURE" finds "capture" only in the first of
    // its two cases. Empty text counts as not found.
    const Case cases[] = {
        { "capture", {}, true },
        { "CAPTURE", {}, true },
        { "CAPTURE", { .caseSensitive = true }, false },
        { "words", { .backwards = true }, true },
        { "missing", {}, false },
        { "", {}, false },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(find(testCase.text, testCase.configuration).matchFound, testCase.matchFound) << testCase.text;
}

TEST_F(WebKitGTKCaptureTest, SearchesAskedTogetherAreAnsweredInOrder)
{
    loadHTML(*m_webView, kPage);
    std::vector<std::pair<std::string, bool>> answers;
    // All three are asked before the loop runs again. The one hit sits between two misses, so an
    // answer given to the wrong search would show. The text is captured by value, as the loop
    // variable is gone by then.
    for (std::string text : { "missing", "capture", "absent" })
        m_webView->find(text, {}, [&answers, text](FindResult result) { answers.emplace_back(text, result.matchFound); });
    ASSERT_TRUE(runUntil([&] { return answers.size() == 3; }));
    std::vector<std::pair<std::string, bool>> expected { { "missing", false }, { "capture", true }, { "absent", false } };
    EXPECT_EQ(answers, expected);
}

TEST_F(WebKitGTKCaptureTest, ACustomUserAgentReachesTheServerAndThePage)
{
    vu::test::TestHTTPServer server;
    server.server().Get("/(first|second)", [](const httplib::Request& request, httplib::Response& response) {
        // The title repeats the path, which is what the loads below pass as the title, and the
        // body repeats the header, so the page's text shows what the server received.
        response.set_content("<title>" + request.path + "</title><body>" + request.get_header_value("User-Agent") + "</body>", "text/html");
    });
    server.start();
    // Read before anything is overridden, to compare with once the custom string is taken away.
    auto engineUserAgent = m_webView->userAgent();
    EXPECT_FALSE(engineUserAgent.empty());
    // The engine's own string, which the browser's own transfers send where pages get it.
    EXPECT_EQ(m_engine->userAgent(), engineUserAgent);

    m_webView->setCustomUserAgent("VuredUvaraz-Test/1.0");
    EXPECT_EQ(m_webView->userAgent(), "VuredUvaraz-Test/1.0");
    loadURL(*m_webView, server.url("/first"), "/first");
    EXPECT_EQ(evaluate(*m_webView, "document.body.textContent"), Value("VuredUvaraz-Test/1.0"));
    EXPECT_EQ(evaluate(*m_webView, "navigator.userAgent"), Value("VuredUvaraz-Test/1.0"));

    m_webView->setCustomUserAgent(std::nullopt);
    EXPECT_EQ(m_webView->userAgent(), engineUserAgent);
    // A different path from the first load, so neither a cached answer nor the earlier page's
    // title can pass for this one.
    loadURL(*m_webView, server.url("/second"), "/second");
    EXPECT_EQ(evaluate(*m_webView, "document.body.textContent"), Value(engineUserAgent));
}

TEST_F(WebKitGTKCaptureTest, TheApplicationNameFollowsTheEngineUserAgent)
{
    auto configuration = nonPersistentConfiguration();
    // Set before the view is made, since the configuration is moved into it.
    configuration.setApplicationNameForUserAgent("VuTest/2");
    auto webView = makeWebView(std::move(configuration));
    loadHTML(*webView, kPage);
    auto userAgent = webView->userAgent();
    EXPECT_TRUE(userAgent.ends_with(" VuTest/2")) << userAgent;
    // Longer than the suffix alone, so the engine's own part in front of the name is not empty.
    EXPECT_GT(userAgent.size(), std::string_view(" VuTest/2").size());
    EXPECT_EQ(evaluate(*webView, "navigator.userAgent"), Value(userAgent));
}

TEST_F(WebKitGTKCaptureTest, PageZoomAndTheFrameSetTheLayoutWidth)
{
    loadHTML(*m_webView, kPage);
    EXPECT_EQ(evaluate(*m_webView, "window.innerWidth"), Value(800));
    m_webView->setPageZoom(2);
    // At zoom 2 each CSS pixel covers two of the view's, so 800 becomes 400. Going back to 1 must
    // give 800 again, which shows that zoom factors do not multiply up.
    EXPECT_EQ(evaluate(*m_webView, "window.innerWidth"), Value(400));
    m_webView->setPageZoom(1);
    EXPECT_EQ(evaluate(*m_webView, "window.innerWidth"), Value(800));

    m_webView->setFrame({ { 0, 0 }, { 640, 480 } });
    // Polled, unlike the zoom checks, because the page may learn of its new size a little later.
    // Zoom has to be back at 1 here, or 640 would be laid out as 320.
    EXPECT_TRUE(runUntil([&] { return evaluate(*m_webView, "window.innerWidth") == Value(640); }));
}

} // namespace

#endif
