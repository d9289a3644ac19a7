// The PDF module: poppler and the libraries it brings (NSS, OpenJPEG) are loaded with it, the
// first time a PDF is previewed or printed.

#include "platform/graphics/backend/GObjectPointers.h"
#include "platform/graphics/backend/PDFBackend.h"

#include <poppler.h>

#include <memory>

namespace platform {

namespace {

struct BytesDeleter {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};

// Taking void* lets one deleter serve both strings and rectangle arrays, which GLib's allocator
// provides.
struct TextDeleter {
    void operator()(void* text) const { g_free(text); }
};

// Owns one open document. Each page call fetches its page through pageAt() and drops it on return,
// so no page is kept between calls.
class PopplerDocumentBackend final : public PDFDocumentBackend {
public:
    explicit PopplerDocumentBackend(PopplerDocument* document)
        : m_document(document)
    {
    }

    int pageCount() const override { return poppler_document_get_n_pages(m_document.object); }

    std::optional<PageSize> pageSize(int index) const override
    {
        auto page = pageAt(index);
        if (!page.object)
            return std::nullopt;
        PageSize size;
        poppler_page_get_size(page.object, &size.width, &size.height);
        return size;
    }

    bool renderPage(int index, cairo_t* cairo, bool forPrinting) const override
    {
        auto page = pageAt(index);
        if (!page.object)
            return false;
        if (forPrinting)
            poppler_page_render_for_printing(page.object, cairo);
        else
            poppler_page_render(page.object, cairo);
        // Poppler's render calls return nothing, so true means that the page was found, not that
        // all of it was drawn.
        return true;
    }

    std::optional<PageText> pageText(int index) const override
    {
        auto page = pageAt(index);
        if (!page.object)
            return std::nullopt;
        PageText pageText;
        std::unique_ptr<char, TextDeleter> text(poppler_page_get_text(page.object));
        PopplerRectangle* boxes = nullptr;
        guint boxCount = 0;
        // A page without text or layout gives an empty PageText, while nullopt is left for a page
        // that cannot be had. The text is filled in only after the layout succeeds, so it does not
        // come without its boxes.
        if (!text || !poppler_page_get_text_layout(page.object, &boxes, &boxCount))
            return pageText;
        // Poppler hands over the array; the loop below reads it through the raw pointer while this
        // owner keeps it alive.
        std::unique_ptr<PopplerRectangle, TextDeleter> ownedBoxes(boxes);
        pageText.text = text.get();
        pageText.boxes.reserve(boxCount);
        for (guint box = 0; box < boxCount; ++box)
            pageText.boxes.push_back({ boxes[box].x1, boxes[box].y1, boxes[box].x2, boxes[box].y2 });
        return pageText;
    }

private:
    // Gives an empty owner for an index out of range or a page poppler cannot load, so callers
    // test only the pointer. With 3 pages, 0 to 2 are looked up, while -1 and 3 are turned away.
    GObjectPointer<PopplerPage> pageAt(int index) const
    {
        if (index < 0 || index >= pageCount())
            return {};
        return poppler_document_get_page(m_document.object, index);
    }

    GObjectPointer<PopplerDocument> m_document;
};

class PopplerPDFBackend final : public PDFBackend {
public:
    Opened openFile(const std::filesystem::path& file) override
    {
        GErrorPointer error;
        // Poppler opens a URI, not a path. The conversion takes absolute paths only, so a relative
        // one ends here with GLib's message.
        std::unique_ptr<char, TextDeleter> uri(g_filename_to_uri(file.c_str(), nullptr, &error.error));
        if (!uri)
            return std::unexpected(error.message());
        // The error goes by reference, so opened() reads it after poppler has filled it in,
        // whatever order the arguments are evaluated in.
        return opened(poppler_document_new_from_file(uri.get(), nullptr, &error.error), error);
    }

    Opened openData(std::span<const std::uint8_t> pdf) override
    {
        // Poppler reads from the bytes as long as the document lives; the document keeps its own
        // reference to them.
        GErrorPointer error;
        // g_bytes_new() copies the data, so the caller's span need not outlive this call.
        std::unique_ptr<GBytes, BytesDeleter> bytes(g_bytes_new(pdf.data(), pdf.size()));
        return opened(poppler_document_new_from_bytes(bytes.get(), nullptr, &error.error), error);
    }

private:
    // Takes ownership of the document; a null one becomes the error's message.
    static Opened opened(PopplerDocument* document, const GErrorPointer& error)
    {
        if (!document)
            return std::unexpected(error.message());
        return std::make_unique<PopplerDocumentBackend>(document);
    }
};

} // namespace

} // namespace platform

// C linkage keeps the name unmangled, so that it can be looked up as PDFBackend::kEntryPoint. The
// backend is built on the first call and shared by later ones; callers do not own it.
extern "C" __attribute__((visibility("default"))) void* vuPDFBackend()
{
    static platform::PopplerPDFBackend s_backend;
    // Converted to the interface before it becomes void*, because a void* may only be cast back to
    // the type it came from.
    return static_cast<platform::PDFBackend*>(&s_backend);
}
