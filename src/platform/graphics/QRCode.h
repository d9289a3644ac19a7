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

} // namespace platform
