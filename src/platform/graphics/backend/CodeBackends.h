#pragma once

#include "platform/foundation/LoadableModule.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What the QR encoding module ("vu-qrencode") does: the modules of a QR code of a text.
class QREncoderBackend {
public:
    static constexpr const char* kModuleName = "vu-qrencode";
    static constexpr const char* kEntryPoint = "vuQREncoderBackend";

    // A square of `width` by `width` modules, row by row; true is a dark module.
    struct Symbol {
        int width { 0 };
        std::vector<bool> modules;
    };

    static Expected<QREncoderBackend*> shared()
    {
        return LoadableModule::interface<QREncoderBackend>(kModuleName, kEntryPoint);
    }

    // With medium error correction; nothing when the text does not fit in a QR code.
    virtual std::optional<Symbol> encode(std::string_view text) = 0;

protected:
    ~QREncoderBackend() = default;
};

// What the code scanning module ("vu-zbar") does: the texts of the codes in a grey picture.
class CodeScannerBackend {
public:
    static constexpr const char* kModuleName = "vu-zbar";
    static constexpr const char* kEntryPoint = "vuCodeScannerBackend";

    enum class Symbology { QR, UPCE, Code39, Code93, Code128, EAN8, EAN13, PDF417, Interleaved2of5 };

    static Expected<CodeScannerBackend*> shared()
    {
        return LoadableModule::interface<CodeScannerBackend>(kModuleName, kEntryPoint);
    }

    // `grey` holds `width` by `height` grey levels row by row (0 black, 255 white); the texts come
    // in the order the scanner finds them.
    virtual std::vector<std::string> scan(
        std::span<const std::uint8_t> grey, int width, int height, std::span<const Symbology>) = 0;

protected:
    ~CodeScannerBackend() = default;
};

} // namespace platform
