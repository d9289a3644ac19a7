/*
 * Keeps one shared opener, empty until a caller assigns through the reference.
 */
#include "ui/controls/QRCodeScannerOpener.h"

namespace vu {

QRCodeScannerOpener& qrCodeScannerOpener()
{
    static QRCodeScannerOpener s_opener;
    return s_opener;
}

} // namespace vu
