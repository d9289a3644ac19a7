#include "platform/graphics/QRCode.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"

#include <qrencode.h>
#include <zbar.h>

namespace platform {

namespace {

using namespace zbar;

constexpr int kQuietZone = 4;

struct QRcodePointer {
    QRcode* code { nullptr };
    ~QRcodePointer()
    {
        if (code)
            QRcode_free(code);
    }
};

} // namespace

Expected<std::shared_ptr<Bitmap>> qrCodeBitmap(std::string_view text, int moduleSize)
{
    if (moduleSize < 1 || moduleSize > 64)
        return unexpectedError("QRCode", 1, "module size out of range");
    std::string data(text);
    QRcodePointer qr { QRcode_encodeData(static_cast<int>(data.size()), reinterpret_cast<const unsigned char*>(data.data()),
        0, QR_ECLEVEL_M) };
    if (!qr.code)
        return unexpectedError("QRCode", 2, "the text does not fit in a QR code");
    int modules = qr.code->width + 2 * kQuietZone;
    auto bitmap = Bitmap::create(modules * moduleSize, modules * moduleSize, 1, true);
    if (!bitmap)
        return std::unexpected(bitmap.error());
    GraphicsContext context(**bitmap);
    context.setSmoothing(false);
    context.setFillColor(Color::whiteColor());
    context.fillRect({ {}, (*bitmap)->size() });
    context.setFillColor(Color::black());
    for (int y = 0; y < qr.code->width; ++y) {
        for (int x = 0; x < qr.code->width; ++x) {
            if (qr.code->data[y * qr.code->width + x] & 1) {
                context.fillRect({ { static_cast<double>((x + kQuietZone) * moduleSize), static_cast<double>((y + kQuietZone) * moduleSize) },
                    { static_cast<double>(moduleSize), static_cast<double>(moduleSize) } });
            }
        }
    }
    return std::shared_ptr<Bitmap>(std::move(*bitmap));
}

namespace {

std::vector<std::string> scannedTexts(const Bitmap& bitmap, std::initializer_list<zbar_symbol_type_t> symbologies)
{
    int width = bitmap.pixelWidth();
    int height = bitmap.pixelHeight();
    // The scanner reads grey levels; transparent pixels count as white paper.
    std::vector<unsigned char> grey(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            auto pixel = bitmap.pixel(x, y);
            double luma = 0.299 * pixel.red + 0.587 * pixel.green + 0.114 * pixel.blue;
            double alpha = pixel.alpha / 255.0;
            grey[static_cast<std::size_t>(y) * width + x] = static_cast<unsigned char>(luma * alpha + 255 * (1 - alpha));
        }
    }
    auto* scanner = zbar_image_scanner_create();
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    for (auto symbology : symbologies)
        zbar_image_scanner_set_config(scanner, symbology, ZBAR_CFG_ENABLE, 1);
    auto* image = zbar_image_create();
    zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image, static_cast<unsigned>(width), static_cast<unsigned>(height));
    zbar_image_set_data(image, grey.data(), grey.size(), nullptr);
    std::vector<std::string> texts;
    if (zbar_scan_image(scanner, image) > 0) {
        for (auto* symbol = zbar_image_first_symbol(image); symbol; symbol = zbar_symbol_next(symbol))
            texts.emplace_back(zbar_symbol_get_data(symbol), zbar_symbol_get_data_length(symbol));
    }
    zbar_image_destroy(image);
    zbar_image_scanner_destroy(scanner);
    return texts;
}

} // namespace

std::vector<std::string> qrCodeTexts(const Bitmap& bitmap) { return scannedTexts(bitmap, { ZBAR_QRCODE }); }

std::vector<std::string> machineReadableCodeTexts(const Bitmap& bitmap)
{
    // A camera is pointed at labels and tickets as well: the bar codes that zbar reads besides QR.
    return scannedTexts(bitmap,
        { ZBAR_UPCE, ZBAR_CODE39, ZBAR_CODE93, ZBAR_CODE128, ZBAR_EAN8, ZBAR_EAN13, ZBAR_PDF417, ZBAR_QRCODE, ZBAR_I25 });
}

} // namespace platform
