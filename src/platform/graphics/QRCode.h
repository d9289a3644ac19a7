#pragma once

#include "platform/foundation/Error.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Bitmap;

// A QR code of the text (medium error correction): black modules on white with a quiet zone
// of four modules, each module a square of `moduleSize` pixels.
Expected<std::shared_ptr<Bitmap>> qrCodeBitmap(std::string_view text, int moduleSize = 8);

// The texts of the QR codes found in the picture, in the order the scanner finds them.
std::vector<std::string> qrCodeTexts(const Bitmap&);
// The same for QR codes and the bar codes of labels and tickets: UPC-E, Code 39, Code 93,
// Code 128, EAN-8, EAN-13, PDF417 and Interleaved 2 of 5 (ITF-14 among them).
std::vector<std::string> machineReadableCodeTexts(const Bitmap&);

} // namespace platform
