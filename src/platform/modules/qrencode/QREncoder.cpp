// The QR encoding module: libqrencode is loaded with it, the first time a QR code is drawn.

#include "platform/graphics/backend/CodeBackends.h"

#include <qrencode.h>

#include <memory>

namespace platform {

namespace {

struct QRcodeDeleter {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

class QREncoder final : public QREncoderBackend {
public:
    std::optional<Symbol> encode(std::string_view text) override
    {
        std::unique_ptr<QRcode, QRcodeDeleter> code(QRcode_encodeData(static_cast<int>(text.size()),
            reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_M));
        if (!code)
            return std::nullopt;
        Symbol symbol { code->width, {} };
        auto count = static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width);
        symbol.modules.reserve(count);
        // The lowest bit of each byte says dark or light; the others say what the module is part of.
        for (std::size_t index = 0; index < count; ++index)
            symbol.modules.push_back(code->data[index] & 1);
        return symbol;
    }
};

} // namespace

} // namespace platform

extern "C" __attribute__((visibility("default"))) void* vuQREncoderBackend()
{
    static platform::QREncoder s_backend;
    return static_cast<platform::QREncoderBackend*>(&s_backend);
}
