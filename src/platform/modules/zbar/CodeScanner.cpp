// The code scanning module: zbar and the libraries it brings (video capture, D-Bus) are loaded
// with it, the first time a picture is scanned.

#include "platform/graphics/backend/CodeBackends.h"

#include <zbar.h>

namespace platform {

namespace {

// Maps each symbology of the interface to zbar's own constant. The switch has no default, so a new
// enumerator needs its case here; without one it would end at ZBAR_NONE, which zbar takes as all
// symbologies at once.
zbar::zbar_symbol_type_t zbarSymbology(CodeScannerBackend::Symbology symbology)
{
    using Symbology = CodeScannerBackend::Symbology;
    switch (symbology) {
    case Symbology::QR:
        return zbar::ZBAR_QRCODE;
    case Symbology::UPCE:
        return zbar::ZBAR_UPCE;
    case Symbology::Code39:
        return zbar::ZBAR_CODE39;
    case Symbology::Code93:
        return zbar::ZBAR_CODE93;
    case Symbology::Code128:
        return zbar::ZBAR_CODE128;
    case Symbology::EAN8:
        return zbar::ZBAR_EAN8;
    case Symbology::EAN13:
        return zbar::ZBAR_EAN13;
    case Symbology::PDF417:
        return zbar::ZBAR_PDF417;
    case Symbology::Interleaved2of5:
        return zbar::ZBAR_I25;
    }
    return zbar::ZBAR_NONE;
}

class CodeScanner final : public CodeScannerBackend {
public:
    std::vector<std::string> scan(
        std::span<const std::uint8_t> grey, int width, int height, std::span<const Symbology> symbologies) override
    {
        auto* scanner = zbar::zbar_image_scanner_create();
        // ZBAR_NONE addresses every symbology, so all are switched off first and the loop switches
        // on just those asked for. An empty list therefore finds nothing.
        zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
        for (auto symbology : symbologies)
            zbar::zbar_image_scanner_set_config(scanner, zbarSymbology(symbology), zbar::ZBAR_CFG_ENABLE, 1);
        auto* image = zbar::zbar_image_create();
        // Y800 is one grey byte per pixel, so the data has to hold width times height bytes with
        // no padding between rows.
        zbar::zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
        zbar::zbar_image_set_size(image, static_cast<unsigned>(width), static_cast<unsigned>(height));
        // The scanner only reads the grey levels; it is handed no cleanup, the caller owns them.
        zbar::zbar_image_set_data(image, grey.data(), grey.size(), nullptr);
        std::vector<std::string> texts;
        // Zero means no symbol was found and a negative count an error; both end in an empty list.
        if (zbar::zbar_scan_image(scanner, image) > 0) {
            // The texts are copied out with their length while image and scanner still exist,
            // since the symbols go with them.
            for (auto* symbol = zbar::zbar_image_first_symbol(image); symbol; symbol = zbar::zbar_symbol_next(symbol))
                texts.emplace_back(zbar::zbar_symbol_get_data(symbol), zbar::zbar_symbol_get_data_length(symbol));
        }
        zbar::zbar_image_destroy(image);
        zbar::zbar_image_scanner_destroy(scanner);
        return texts;
    }
};

} // namespace

} // namespace platform

extern "C" __attribute__((visibility("default"))) void* vuCodeScannerBackend()
{
    static platform::CodeScanner s_backend;
    // The cast to the interface comes before the pointer loses its type, so converting it back to
    // CodeScannerBackend gives the right address.
    return static_cast<platform::CodeScannerBackend*>(&s_backend);
}
