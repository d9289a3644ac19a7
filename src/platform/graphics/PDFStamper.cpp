#include "platform/graphics/PDFStamper.h"

#include "platform/graphics/backend/GObjectPointers.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <poppler.h>

#include <memory>

namespace platform {

namespace {

Error stampError(std::string message) { return makeError("PDFStamper", 1, std::move(message)); }

struct BytesDeleter {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};

GObjectPointer<PopplerDocument> openDocument(const Data& pdf, GErrorPointer& error)
{
    // Poppler reads from the bytes as long as the document lives; the document keeps its own
    // reference to them.
    std::unique_ptr<GBytes, BytesDeleter> bytes(g_bytes_new(pdf.data(), pdf.size()));
    return GObjectPointer<PopplerDocument>(poppler_document_new_from_bytes(bytes.get(), nullptr, &error.error));
}

// Lines set in the sans-serif face of cairo's own text drawing: one line per band needs no
// shaping.
class CairoTextCanvas final : public PrintTextCanvas {
public:
    explicit CairoTextCanvas(cairo_t* cairo)
        : m_cairo(cairo)
    {
    }

    double textHeight(std::string_view, const PrintTextStyle& style) override
    {
        select(style);
        cairo_font_extents_t extents;
        cairo_font_extents(m_cairo, &extents);
        return extents.ascent + extents.descent;
    }

    void drawText(std::string_view text, const Rect& rect, const PrintTextStyle& style) override
    {
        std::string line(text);
        select(style);
        cairo_font_extents_t font;
        cairo_font_extents(m_cairo, &font);
        cairo_text_extents_t extents;
        cairo_text_extents(m_cairo, line.c_str(), &extents);
        double x = rect.minX();
        if (style.isCentered)
            x += (rect.width() - extents.x_advance) / 2;
        cairo_save(m_cairo);
        cairo_rectangle(m_cairo, rect.minX(), rect.minY(), rect.width(), rect.height());
        cairo_clip(m_cairo);
        cairo_set_source_rgba(m_cairo, style.color.red(), style.color.green(), style.color.blue(), style.color.alpha());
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

cairo_status_t appendToData(void* closure, const unsigned char* bytes, unsigned int length)
{
    auto* data = static_cast<Data*>(closure);
    data->insert(data->end(), bytes, bytes + length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

Expected<Data> stampPDF(const Data& pdf, PrintPageRenderer& renderer, const PrintPageRenderer::PageLayout& layout)
{
    GErrorPointer error;
    auto document = openDocument(pdf, error);
    if (!document.object)
        return std::unexpected(stampError(error.message()));
    int pages = poppler_document_get_n_pages(document.object);
    if (pages < 1)
        return std::unexpected(stampError("the document has no page"));

    Data stamped;
    auto* surface = cairo_pdf_surface_create_for_stream(appendToData, &stamped, 1, 1);
    auto* cairo = cairo_create(surface);
    CairoTextCanvas canvas(cairo);
    for (int index = 0; index < pages; ++index) {
        GObjectPointer<PopplerPage> page { poppler_document_get_page(document.object, index) };
        if (!page.object)
            continue;
        double width = 0;
        double height = 0;
        poppler_page_get_size(page.object, &width, &height);
        cairo_pdf_surface_set_size(surface, width, height);
        cairo_save(cairo);
        poppler_page_render_for_printing(page.object, cairo);
        cairo_restore(cairo);
        renderer.drawPage(index, layout, canvas);
        cairo_show_page(cairo);
    }
    auto status = cairo_status(cairo);
    cairo_destroy(cairo);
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
    GErrorPointer error;
    auto document = openDocument(pdf, error);
    if (!document.object || pageIndex < 0 || pageIndex >= poppler_document_get_n_pages(document.object))
        return std::nullopt;
    GObjectPointer<PopplerPage> page { poppler_document_get_page(document.object, pageIndex) };
    if (!page.object)
        return std::nullopt;
    // Each character of the page's text has its box; those whose middle lies inside count.
    std::unique_ptr<char, decltype(&g_free)> text(poppler_page_get_text(page.object), g_free);
    PopplerRectangle* boxes = nullptr;
    guint boxCount = 0;
    if (!text || !poppler_page_get_text_layout(page.object, &boxes, &boxCount))
        return std::string();
    std::unique_ptr<PopplerRectangle, decltype(&g_free)> ownedBoxes(boxes, g_free);
    std::string inside;
    guint index = 0;
    for (const char* character = text.get(); *character && index < boxCount;
         character = g_utf8_next_char(character), ++index) {
        const auto& box = boxes[index];
        Point middle { (box.x1 + box.x2) / 2, (box.y1 + box.y2) / 2 };
        if (*character != '\n' && rect.contains(middle))
            inside.append(character, static_cast<std::size_t>(g_utf8_next_char(character) - character));
    }
    return inside;
}

int pageCountOfPDF(const Data& pdf)
{
    GErrorPointer error;
    auto document = openDocument(pdf, error);
    return document.object ? poppler_document_get_n_pages(document.object) : 0;
}

} // namespace platform
