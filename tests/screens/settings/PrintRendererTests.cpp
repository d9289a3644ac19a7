// The printed pages' layout by the user's margin choice, and the header and footer lines.

#include "platform/graphics/PDFStamper.h"
#include "screens/settings/PrintRenderer.h"
#include "SettingsTestSupport.h"

#include <cairo-pdf.h>
#include <cairo.h>

namespace vu::test {
namespace {

// US Letter whose printer leaves 30 points at the top, 22 at the bottom, 20 left and 22 right:
// the vertical margin is 22, the horizontal inset 20.
const platform::Rect kPaper { 0, 0, 612, 792 };
// The right edge lies at 20 + 570 = 590, 22 short of 612, and the bottom edge at 30 + 740 = 770,
// 22 short of 792. Opposite sides differ, so a calculation that takes the wrong side gives another
// result.
const platform::Rect kPrintable { 20, 30, 570, 740 };

// Tests put the margin, header and footer choices into the user's settings with store(), then
// build a renderer for the paper above and ask it for rectangles, heights or drawn lines.
class PrintLayout : public SettingsPanelTest {
protected:
    // Each call destroys the renderer made before, so a reference from an earlier call must not be
    // used afterwards. Without a user the renderer gets a null pointer and has no settings to
    // read.
    PrintRenderer& renderer(bool withUser, std::optional<std::string> title = "A page")
    {
        m_renderer.emplace(withUser ? &admin() : nullptr, "https://example.org/a", std::move(title));
        m_renderer->setPaper(kPaper, kPrintable);
        return *m_renderer;
    }
    // Settings outlive a single case, so a missing choice has to be written as an empty value to
    // displace the one stored before.
    void store(std::string_view key, std::optional<std::int64_t> value)
    {
        if (value)
            admin().settings().setValue(platform::Value(*value), key);
        else
            admin().settings().setValue(platform::Value(), key);
    }
    // The lines of the pages, as "page:text".
    std::vector<std::string> printedLines(PrintRenderer& renderer, int pages)
    {
        platform::RecordingPrintTextCanvas canvas;
        auto layout = renderer.pageLayout();
        for (int page = 0; page < pages; ++page) {
            // The canvas is told the page before each drawing call, and the recorded lines carry
            // that number. It counts from 0, unlike the printed one.
            canvas.page = page;
            renderer.drawPage(page, layout, canvas);
        }
        std::vector<std::string> lines;
        for (const auto& line : canvas.lines)
            lines.push_back(std::to_string(line.page) + ":" + line.text);
        return lines;
    }

    std::optional<PrintRenderer> m_renderer;
};

// Vertically the result is the same for each choice: the top is 30 - 22 = 8 and the height 740 + 2
// * 22 = 784, which ends at the paper's edge, 792. Only the sides move: narrow widens the
// printer's area by 15 points on either side, normal keeps it, and wide takes 20 off either side.
TEST_F(PrintLayout, ThePrintableAreaReachesIntoThePaperByTheMarginChoice)
{
    struct Case {
        bool withUser;
        std::optional<std::int64_t> margin;
        double x;
        double width;
    };
    const Case cases[] = {
        { true, std::nullopt, 5, 600 }, // missing reads as narrow
        { true, 0, 5, 600 },
        { true, 1, 20, 570 },
        { true, 2, 40, 530 },
        { true, 3, 20, 570 }, // out of range reads as normal
        { false, 2, 20, 570 },
    };
    for (const auto& test : cases) {
        store("printMargin", test.margin);
        auto rect = renderer(test.withUser).printableRect();
        SCOPED_TRACE(testing::Message() << "user " << test.withUser << " margin " << test.margin.value_or(99));
        EXPECT_EQ(rect, (platform::Rect { test.x, 8, test.width, 784 }));
        EXPECT_EQ(m_renderer->yMargin(), 22);
    }
}

// A shown line needs 24 points. Narrow adds nothing to that, normal adds the vertical margin once,
// 22 + 24 = 46, and wide adds it twice, 44 + 24 = 68. An unknown choice such as 9 still counts as
// something shown. Without a user the stored zeros are ignored and the height is that of a normal
// margin.
TEST_F(PrintLayout, HeaderAndFooterHeightsFollowTheContentAndTheMargin)
{
    struct Case {
        bool withUser;
        std::optional<std::int64_t> header;
        std::int64_t margin;
        double height;
    };
    const Case cases[] = {
        { true, 0, 2, 0 }, // nothing shown: the base class's height
        { true, std::nullopt, 1, 0 },
        { true, 1, 0, 24 }, // narrow: 24 whatever the paper's margins
        { true, 3, 1, 22 + 24 },
        { true, 2, 2, 2 * 22 + 24 },
        { true, 9, 2, 2 * 22 + 24 },
        { false, 0, 0, 22 + 24 },
    };
    for (const auto& test : cases) {
        // Header and footer get the same choice, so one expected height serves for both.
        store("printHeader", test.header);
        store("printFooter", test.header);
        store("printMargin", test.margin);
        auto& printRenderer = renderer(test.withUser);
        // The rectangle is not needed here; the call has the renderer measure the paper before it
        // is asked for the heights.
        printRenderer.printableRect();
        SCOPED_TRACE(testing::Message() << "header " << test.header.value_or(99) << " margin " << test.margin);
        EXPECT_EQ(printRenderer.headerHeight(), test.height);
        EXPECT_EQ(printRenderer.footerHeight(), test.height);
    }

    store("printHeader", 0);
    auto& printRenderer = renderer(true);
    printRenderer.setHeaderHeight(7);
    EXPECT_EQ(printRenderer.headerHeight(), 7) << "a set height stays when nothing is shown";
    EXPECT_EQ(PrintRenderer(&admin(), {}, {}).headerHeight(), 0) << "before any measure";
}

TEST_F(PrintLayout, WithoutAHeaderTheContentStartsAboveThePrintersArea)
{
    store("printHeader", 0);
    store("printFooter", 1);
    store("printMargin", 1);
    auto layout = renderer(true).pageLayout();
    EXPECT_EQ(layout.content.minY(), kPrintable.minY() - 22);
    // The normal margin makes the footer 22 + 24 = 46 points high, so it starts at 746. The
    // content must end exactly there, without a gap or an overlap.
    EXPECT_EQ(layout.footer, (platform::Rect { 20, 792 - 46, 570, 46 }));
    EXPECT_EQ(layout.content.maxY(), layout.footer.minY());
}

TEST_F(PrintLayout, LinesShowTheAddressTitleOrPageNumberAsTheSettingsSay)
{
    struct Case {
        std::optional<std::int64_t> header;
        std::optional<std::int64_t> footer;
        std::optional<std::string> title;
        std::vector<std::string> lines;
    };
    // Choice 1 prints the address and 3 the page number; 2 prints the title, and so do 5 and 7.
    // Zero or a missing choice prints nothing, and a missing title gives no line at all instead of
    // an empty one. Within a page the header comes before the footer.
    const Case cases[] = {
        { 3, 1, "A page", { "0:- 1 -", "0:https://example.org/a", "11:- 12 -", "11:https://example.org/a" } },
        { 2, 7, "A page", { "0:A page", "0:- 1 -", "11:A page", "11:- 12 -" } },
        { 5, 0, "A page", { "0:A page", "11:A page" } },
        { 2, 0, std::nullopt, {} },
        { 0, std::nullopt, "A page", {} },
    };
    for (const auto& test : cases) {
        store("printHeader", test.header);
        store("printFooter", test.footer);
        store("printMargin", 1);
        auto lines = printedLines(renderer(true, test.title), 12);
        // Only the first and the twelfth page are compared. The colon belongs to the prefix:
        // without it "1" would also match pages 1 and 10.
        std::erase_if(lines, [](const std::string& line) { return !line.starts_with("0:") && !line.starts_with("11:"); });
        EXPECT_EQ(lines, test.lines) << test.header.value_or(99) << "/" << test.footer.value_or(99);
    }
    EXPECT_TRUE(printedLines(renderer(false), 2).empty()) << "nothing without a user";
}

TEST_F(PrintLayout, ALineIsSmallGreyCentredAndVerticallyInTheMiddleOfItsBand)
{
    store("printHeader", 1);
    store("printFooter", 0);
    store("printMargin", 0);
    auto& printRenderer = renderer(true);
    platform::RecordingPrintTextCanvas canvas;
    // The band runs from 8 to 32. The line starts at 8 + 6 = 14 and its rectangle reaches down to
    // the band's end, which makes it 18 high and not just the 12 of the text.
    printRenderer.drawHeaderForPage(0, { 10, 8, 500, 24 }, canvas);
    ASSERT_EQ(canvas.lines.size(), 1U);
    const auto& line = canvas.lines.front();
    // 24 points of band, 12 of text: 6 above it.
    EXPECT_EQ(line.rect, (platform::Rect { 10, 14, 500, 18 }));
    EXPECT_EQ(line.style.pointSize, 10);
    EXPECT_TRUE(line.style.isCentered);
    EXPECT_EQ(line.style.color, platform::Color::white(1.0 / 3));
}

// A PDF of `pages` Letter pages, as the engine prints one: "Body <n>" in the middle of each.
platform::Data bodyPagesPDF(int pages)
{
    platform::Data pdf;
    // Cairo hands the PDF over in pieces, and the callback appends each one to pdf, which it gets
    // as the closure pointer. A lambda without captures is needed, because cairo takes a plain C
    // function.
    auto* surface = cairo_pdf_surface_create_for_stream(
        [](void* closure, const unsigned char* bytes, unsigned int length) {
            auto* data = static_cast<platform::Data*>(closure);
            data->insert(data->end(), bytes, bytes + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &pdf, kPaper.width(), kPaper.height());
    auto* cairo = cairo_create(surface);
    cairo_select_font_face(cairo, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cairo, 12);
    for (int page = 1; page <= pages; ++page) {
        cairo_move_to(cairo, 200, 400);
        cairo_show_text(cairo, ("Body " + std::to_string(page)).c_str());
        // This finishes the current page and starts an empty one; without it the texts would all
        // land on top of each other on one page.
        cairo_show_page(cairo);
    }
    // The context holds a reference to the surface, so the surface goes only after both calls. Its
    // end is what writes the rest of the PDF through the callback, so pdf is complete, and may be
    // returned, only from then on.
    cairo_destroy(cairo);
    cairo_surface_destroy(surface);
    return pdf;
}

TEST_F(PrintLayout, TheStampedPDFCarriesEachPagesLinesInItsBands)
{
    store("printHeader", 3);
    store("printFooter", 1);
    for (std::int64_t margin : { 0, 2 }) {
        store("printMargin", margin);
        auto& printRenderer = renderer(true);
        // The same layout is used for stamping and for reading the text back, so the bands that
        // are searched are the ones that were drawn into.
        auto layout = printRenderer.pageLayout();
        auto stamped = platform::stampPDF(bodyPagesPDF(12), printRenderer, layout);
        ASSERT_TRUE(stamped) << stamped.error().message;
        ASSERT_EQ(platform::pageCountOfPDF(*stamped), 12);

        SCOPED_TRACE(testing::Message() << "margin " << margin);
        EXPECT_EQ(platform::textOfPDFPage(*stamped, 11, layout.header), "- 12 -");
        // Text extraction may drop the narrow spaces of a short line.
        auto firstHeader = platform::textOfPDFPage(*stamped, 0, layout.header).value_or("");
        std::erase(firstHeader, ' ');
        EXPECT_EQ(firstHeader, "-1-");
        for (int page : { 0, 5, 11 })
            EXPECT_EQ(platform::textOfPDFPage(*stamped, page, layout.footer), "https://example.org/a") << page;
        EXPECT_EQ(platform::textOfPDFPage(*stamped, 11, layout.content), "Body 12") << "the page itself stays";
        // Narrow bands are 24 points high from the top of the paper's margin; wide ones 68, with
        // their line 28 points further down.
        EXPECT_EQ(layout.header.height(), margin == 0 ? 24 : 68);
        // The strip covers the top 30 points. A narrow band starting at 8 has its line at 14,
        // inside the strip. In a wide band the line starts (68 - 12) / 2 = 28 points down, at 36,
        // so the strip is empty.
        EXPECT_EQ(platform::textOfPDFPage(*stamped, 11, { 0, 0, kPaper.width(), 30 }), margin == 0 ? "- 12 -" : "");
    }
}

TEST(PDFStamper, APDFThatDoesNotReadFailsWithoutACrash)
{
    PrintRenderer renderer(nullptr, "https://example.org", "t");
    renderer.setPaper(kPaper, kPrintable);
    auto layout = renderer.pageLayout();
    // One input has no bytes and the other is a bare file header with nothing after it. Both must
    // come back as a failed result, since the caller tests the result and doesn't catch anything.
    for (const auto& broken : { platform::Data {}, platform::Data { '%', 'P', 'D', 'F', '-', '1', '.', '4' } })
        EXPECT_FALSE(platform::stampPDF(broken, renderer, layout));
    EXPECT_EQ(platform::pageCountOfPDF({}), 0);
}

} // namespace
} // namespace vu::test
