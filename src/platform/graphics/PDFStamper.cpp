/*
 * Copies a PDF page by page onto a new cairo PDF surface and lets a PrintPageRenderer draw on top
 * of each page, and also reads text and page counts back from a PDF. The backend opens and renders
 * the source document, while CairoTextCanvas lets the renderer write text on the same cairo
 * context. Output is gathered in memory through a stream callback. Each public function opens the
 * document anew and keeps nothing between calls.
 */
#include "platform/graphics/PDFStamper.h"

#include "platform/graphics/backend/PDFBackend.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <glib.h>

#include <memory>

namespace platform {

namespace {

Error stampError(std::string message) { return makeError("PDFStamper", 1, std::move(message)); }

// Failures of loading the backend and of opening the document both come out as PDFStamper errors,
// so callers see one error domain.
Expected<std::unique_ptr<PDFDocumentBackend>> openDocument(const Data& pdf)
{
    auto backend = PDFBackend::shared();
    if (!backend)
        return std::unexpected(stampError(backend.error().message));
    auto document = (*backend)->openData(pdf);
    if (!document)
        return std::unexpected(stampError(document.error()));
    return std::move(*document);
}

// Lines set in the sans-serif face of cairo's own text drawing: one line per band needs no
// shaping.
class CairoTextCanvas final : public PrintTextCanvas {
public:
    // The context is borrowed, not owned: it has to outlive the canvas.
    explicit CairoTextCanvas(cairo_t* cairo)
        : m_cairo(cairo)
    {
    }

    // The height comes from the font alone, ascent plus descent, so it is the same for every text
    // in a style.
    double textHeight(std::string_view, const PrintTextStyle& style) override
    {
        select(style);
        cairo_font_extents_t extents;
        cairo_font_extents(m_cairo, &extents);
        return extents.ascent + extents.descent;
    }

    void drawText(std::string_view text, const Rect& rect, const PrintTextStyle& style) override
    {
        // cairo wants a zero-terminated string, which a string_view does not promise.
        std::string line(text);
        select(style);
        cairo_font_extents_t font;
        cairo_font_extents(m_cairo, &font);
        cairo_text_extents_t extents;
        cairo_text_extents(m_cairo, line.c_str(), &extents);
        double x = rect.minX();
        // Centring uses the advance width: a text 80 wide in a rectangle 200 wide starting at 50
        // begins at 50 + 60 = 110. A text wider than the rectangle starts left of it and is
        // clipped on both sides.
        if (style.isCentered)
            x += (rect.width() - extents.x_advance) / 2;
        cairo_save(m_cairo);
        cairo_rectangle(m_cairo, rect.minX(), rect.minY(), rect.width(), rect.height());
        cairo_clip(m_cairo);
        cairo_set_source_rgba(m_cairo, style.color.red(), style.color.green(), style.color.blue(), style.color.alpha());
        // cairo places text by its baseline, so the ascent is added to put the top of the line at
        // the top of the rectangle.
        cairo_move_to(m_cairo, x, rect.minY() + font.ascent);
        cairo_show_text(m_cairo, line.c_str());
        cairo_restore(m_cairo);
    }

private:
    void select(const PrintTextStyle& style)
    {
        cairo_select_font_face(m_cairo, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(m_cairo, style.pointSize);
    }

    cairo_t* m_cairo;
};

// cairo calls this with each piece of output in order; the closure is the Data being filled.
cairo_status_t appendToData(void* closure, const unsigned char* bytes, unsigned int length)
{
    auto* data = static_cast<Data*>(closure);
    data->insert(data->end(), bytes, bytes + length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

Expected<Data> stampPDF(const Data& pdf, PrintPageRenderer& renderer, const PrintPageRenderer::PageLayout& layout)
{
    auto document = openDocument(pdf);
    if (!document)
        return std::unexpected(document.error());
    int pages = (*document)->pageCount();
    if (pages < 1)
        return std::unexpected(stampError("the document has no page"));

    Data stamped;
    // The 1 by 1 size is only a start: each page sets its own size below, which cairo requires
    // before anything is drawn on that page.
    auto* surface = cairo_pdf_surface_create_for_stream(appendToData, &stamped, 1, 1);
    auto* cairo = cairo_create(surface);
    CairoTextCanvas canvas(cairo);
    for (int index = 0; index < pages; ++index) {
        auto size = (*document)->pageSize(index);
        if (!size)
            continue;
        cairo_pdf_surface_set_size(surface, size->width, size->height);
        // Save and restore keep transformations and clips set while rendering the page from
        // shifting the header and footer drawn next.
        cairo_save(cairo);
        (*document)->renderPage(index, cairo, true);
        cairo_restore(cairo);
        renderer.drawPage(index, layout, canvas);
        cairo_show_page(cairo);
    }
    auto status = cairo_status(cairo);
    cairo_destroy(cairo);
    // Finishing writes the rest of the PDF into `stamped`, so the data is complete only after
    // this, and the surface's status is read afterwards to catch errors in that last step.
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS)
        status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS)
        return std::unexpected(stampError(cairo_status_to_string(status)));
    return stamped;
}

std::optional<std::string> textOfPDFPage(const Data& pdf, int pageIndex, const Rect& rect)
{
    auto document = openDocument(pdf);
    if (!document)
        return std::nullopt;
    auto page = (*document)->pageText(pageIndex);
    if (!page)
        return std::nullopt;
    // Each character of the page's text has its box; those whose middle lies inside count.
    std::string inside;
    // The index counts characters while the pointer steps over UTF-8 bytes, so the two advance
    // together, also past characters that are left out. The walk stops at the end of the shorter
    // of text and boxes.
    std::size_t index = 0;
    for (const char* character = page->text.c_str(); *character && index < page->boxes.size();
         character = g_utf8_next_char(character), ++index) {
        const auto& box = page->boxes[index];
        Point middle { (box.x1 + box.x2) / 2, (box.y1 + box.y2) / 2 };
        if (*character != '\n' && rect.contains(middle))
            inside.append(character, static_cast<std::size_t>(g_utf8_next_char(character) - character));
    }
    return inside;
}

int pageCountOfPDF(const Data& pdf)
{
    auto document = openDocument(pdf);
    return document ? (*document)->pageCount() : 0;
}

} // namespace platform
