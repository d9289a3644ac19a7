#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform {
class Image;
class View;
class ViewController;
}

namespace vu {

class User;
class WebURL;

// Opens the QR code scanner of the user as a popover from `presenter` at `anchor`. With an image
// it reads the image, else a camera. A read address goes to the address handler, a text (or, with
// only a text handler, an address as text) to the text handler; without a text handler a text is
// searched for. `canBecomeFirstResponder` false leaves the keyboard with the page's field. The
// settings screens, which build the scanner, set the opener when the app starts; unset, the
// keyboard bar, the form-fill panel and the commands open nothing.
using QRCodeScannerOpener = std::function<void(User&, platform::ViewController& presenter,
    std::shared_ptr<platform::View> anchor, bool canBecomeFirstResponder, std::shared_ptr<platform::Image> image,
    std::function<void(const WebURL&)> openURLHandler, std::function<void(const std::string&)> textHandler)>;

QRCodeScannerOpener& qrCodeScannerOpener();

} // namespace vu
