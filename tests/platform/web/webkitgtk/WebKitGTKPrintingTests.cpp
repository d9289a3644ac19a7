/*
 * Prints a twelve-page document through printStampedPDF and reads the text back from the finished
 * PDF, band by band. The renderer gives the heights of its bands and draws into them; its page
 * layout, read after the printing, tells the test where to look. The view supplies the unstamped
 * PDF through a callback.
 */
#if VU_HAS_WEBKITGTK

// Printing with a page renderer: the engine prints into the renderer's content band and the
// renderer's headers and footers are stamped on the pages afterwards.

#include "platform/graphics/PDFStamper.h"
#include "platform/web/WebView.h"
#include "platform/web/webkitgtk/WebKitGTKPrinting.h"
#include "platform/web/webkitgtk/support/WebKitGTKTest.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform;
using vu::test::runUntil;

namespace {

// Numbers each page in a header band of 40 points and puts the address in a footer band of 30.
class NumberingRenderer final : public PrintPageRenderer {
public:
    double headerHeight() override { return 40; }
    double footerHeight() override { return 30; }
    void drawHeaderForPage(int index, const Rect& rect, PrintTextCanvas& canvas) override
    {
        // The index counts from zero, so index 11 draws "- 12 -".
        canvas.drawText("- " + std::to_string(index + 1) + " -", rect, {});
    }
    void drawFooterForPage(int, const Rect& rect, PrintTextCanvas& canvas) override
    {
        canvas.drawText("https://print.example/", rect, {});
    }
};

class WebKitGTKPrintingTest : public vu::test::WebKitGTKTest {
protected:
    void setUpWithEngine() override { m_webView = makeWebView(); }
};

TEST_F(WebKitGTKPrintingTest, TheEnginesPagesGetTheRenderersHeadersAndFootersInItsBands)
{
    // The break comes before each div that follows another, so the first starts no new page and
    // twelve divs make twelve pages.
    std::string html = "<title>Pages</title><style>div { font-size: 20px; } div + div { page-break-before: always; }</style>";
    for (int page = 1; page <= 12; ++page)
        html += "<div>Sheet" + std::to_string(page) + "</div>";
    loadHTML(*m_webView, html, "Pages");

    auto renderer = std::make_shared<NumberingRenderer>();
    std::optional<Expected<Data>> stamped;
    auto createPDF = [this](PDFConfiguration configuration, std::function<void(Expected<Data>)> completion) {
        m_webView->createPDF(std::move(configuration), std::move(completion));
    };
    printStampedPDF(createPDF, renderer, { 612, 792 }, { 36, 18, 36, 18 },
        [&](Expected<Data> result) { stamped = std::move(result); });
    ASSERT_TRUE(runUntil([&] { return stamped.has_value(); }));
    ASSERT_TRUE(*stamped) << (*stamped).error().message;
    const auto& pdf = **stamped;
    ASSERT_EQ(pageCountOfPDF(pdf), 12);

    auto layout = renderer->pageLayout();
    // The margins of 18 at the left and 36 at the top give the corner, 612 - 18 - 18 = 576 gives
    // the width, and 40 is the renderer's header height.
    EXPECT_EQ(layout.header, (Rect { 18, 36, 576, 40 }));
    EXPECT_EQ(textOfPDFPage(pdf, 11, layout.header), "- 12 -");
    EXPECT_EQ(textOfPDFPage(pdf, 4, layout.footer), "https://print.example/");
    EXPECT_EQ(textOfPDFPage(pdf, 11, layout.content), "Sheet12") << "the page lies in the content band";
    // The strip ends at 76, the top margin of 36 plus the header's 40, which is where content may
    // begin.
    EXPECT_EQ(textOfPDFPage(pdf, 0, { 0, 0, 612, 76 })->find("Sheet"), std::string::npos) << "and not above it";
}

} // namespace

#endif
