/*
 * Draws a text as a QR code bitmap, and reads codes back out of a bitmap. Drawing asks the encoder
 * backend for a square grid of modules and paints each dark one as a filled square. Reading turns
 * the picture into grey levels and hands them to the scanner backend with the symbologies wanted;
 * the two public readers differ only in that list.
 */
#include "platform/graphics/QRCode.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"

#include "platform/graphics/backend/CodeBackends.h"

#include <cstdio>

namespace platform {

namespace {

// Counted in modules and added on each of the four sides.
constexpr int kQuietZone = 4;

} // namespace

Expected<std::shared_ptr<Bitmap>> qrCodeBitmap(std::string_view text, int moduleSize)
{
    if (moduleSize < 1 || moduleSize > 64)
        return unexpectedError("QRCode", 1, "module size out of range");
    auto encoder = QREncoderBackend::shared();
    if (!encoder)
        return unexpectedError("QRCode", 3, encoder.error().message);
    auto symbol = (*encoder)->encode(text);
    if (!symbol)
        return unexpectedError("QRCode", 2, "the text does not fit in a QR code");
    // A symbol 21 modules wide becomes 21 + 8 = 29 with its margins, so at a module size of 8 the
    // bitmap is 232 pixels square.
    int modules = symbol->width + 2 * kQuietZone;
    auto bitmap = Bitmap::create(modules * moduleSize, modules * moduleSize, 1, true);
    if (!bitmap)
        return std::unexpected(bitmap.error());
    GraphicsContext context(**bitmap);
    // Modules fall on whole pixels and need hard edges, so smoothing stays off.
    context.setSmoothing(false);
    context.setFillColor(Color::whiteColor());
    // White covers the whole bitmap first, which also makes the quiet zone; the loop then paints
    // only the dark modules.
    context.fillRect({ {}, (*bitmap)->size() });
    context.setFillColor(Color::black());
    for (int y = 0; y < symbol->width; ++y) {
        for (int x = 0; x < symbol->width; ++x) {
            // The modules are stored row by row, without the quiet zone, which is added only to
            // the drawing position.
            if (symbol->modules[static_cast<std::size_t>(y) * symbol->width + x]) {
                context.fillRect({ { static_cast<double>((x + kQuietZone) * moduleSize), static_cast<double>((y + kQuietZone) * moduleSize) },
                    { static_cast<double>(moduleSize), static_cast<double>(moduleSize) } });
            }
        }
    }
    return std::shared_ptr<Bitmap>(std::move(*bitmap));
}

namespace {

using Symbology = CodeScannerBackend::Symbology;

std::vector<std::string> scannedTexts(const Bitmap& bitmap, std::initializer_list<Symbology> symbologies)
{
    auto scanner = CodeScannerBackend::shared();
    if (!scanner) {
        // A picture without codes to the caller; the reason goes to the log.
        std::fprintf(stderr, "graphics: no code scanning: %s\n", scanner.error().message.c_str());
        return {};
    }
    int width = bitmap.pixelWidth();
    int height = bitmap.pixelHeight();
    // The scanner reads grey levels; transparent pixels count as white paper.
    std::vector<unsigned char> grey(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            auto pixel = bitmap.pixel(x, y);
            double luma = 0.299 * pixel.red + 0.587 * pixel.green + 0.114 * pixel.blue;
            double alpha = pixel.alpha / 255.0;
            // Blends the grey level over white by the alpha: an opaque pure red gives 76, and a
            // fully transparent pixel gives 255 whatever its colour.
            grey[static_cast<std::size_t>(y) * width + x] = static_cast<unsigned char>(luma * alpha + 255 * (1 - alpha));
        }
    }
    // The span points into the caller's braced list, which lives until the calling expression
    // ends, so it is valid for this scan but must not be kept.
    return (*scanner)->scan(grey, width, height, std::span(symbologies.begin(), symbologies.size()));
}

} // namespace

std::vector<std::string> qrCodeTexts(const Bitmap& bitmap) { return scannedTexts(bitmap, { Symbology::QR }); }

std::vector<std::string> machineReadableCodeTexts(const Bitmap& bitmap)
{
    // A camera is pointed at labels and tickets as well: the bar codes that zbar reads besides QR.
    return scannedTexts(bitmap,
        { Symbology::UPCE, Symbology::Code39, Symbology::Code93, Symbology::Code128, Symbology::EAN8, Symbology::EAN13,
            Symbology::PDF417, Symbology::QR, Symbology::Interleaved2of5 });
}

} // namespace platform
