#pragma once

#include "platform/foundation/LoadableModule.h"

#include <cairo.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

// What the PDF module ("vu-poppler") does for the PDF facilities: it opens documents and draws
// and reads their pages. Only standard and cairo types cross between the module and the program.
class PDFDocumentBackend {
public:
    struct PageSize {
        double width { 0 };
        double height { 0 };
    };
    struct CharacterBox {
        double x1 { 0 }, y1 { 0 }, x2 { 0 }, y2 { 0 };
    };
    // The page's text in UTF-8 and the box of each of its characters in order (points from the
    // page's top left).
    struct PageText {
        std::string text;
        std::vector<CharacterBox> boxes;
    };

    virtual ~PDFDocumentBackend() = default;
    virtual int pageCount() const = 0;
    // Nothing for an index out of range or a page that does not read.
    virtual std::optional<PageSize> pageSize(int index) const = 0;
    // Draws the page with its top left at the context's origin, one unit a point; as printed (no
    // annotations meant for the screen) when `forPrinting`. False when the page does not read.
    virtual bool renderPage(int index, cairo_t*, bool forPrinting) const = 0;
    virtual std::optional<PageText> pageText(int index) const = 0;
};

class PDFBackend {
public:
    static constexpr const char* kModuleName = "vu-poppler";
    static constexpr const char* kEntryPoint = "vuPDFBackend";

    using Opened = std::expected<std::unique_ptr<PDFDocumentBackend>, std::string>;

    // The module's backend, loaded on the first call.
    static Expected<PDFBackend*> shared() { return LoadableModule::interface<PDFBackend>(kModuleName, kEntryPoint); }

    virtual Opened openFile(const std::filesystem::path&) = 0;
    virtual Opened openData(std::span<const std::uint8_t>) = 0;

protected:
    ~PDFBackend() = default;
};

} // namespace platform
