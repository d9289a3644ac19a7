#pragma once

#include "commands/ToolbarItemType.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform {
class Image;
}

namespace vu {

class Settings;

// Where a save command stores what it saved.
enum class SaveDestination {
    webDAV,
    dropbox,
    downloads,
    shareSheet, // the file's data goes to the share sheet
    clipboard, // images only
    album, // images only: the user's Pictures folder
    none,
};
SaveDestination saveDestination(ToolbarItemType);

// The name of a saved file: the given one, else the page's suggested name and the extension;
// a photo saved as a file keeps the last path component of its address when that has an
// extension. Always one safe file-name component.
std::string savedFileName(const std::optional<std::string>& name, std::string_view suggestedName,
    std::string_view fileExtension, ToolbarItemType, const std::optional<platform::URL>& source);

// The extension of a photo saved as a file: "png" when the address's last path component ends
// with "png" whatever its case, else "jpg".
std::string_view photoFileExtension(const std::optional<platform::URL>& imageURL);

// The image encoded for the extension: PNG for "png", JPEG of quality 0.7 for anything else.
platform::Expected<platform::Data> encodeImage(const platform::Image&, std::string_view fileExtension);

// Which part of the page a screenshot takes, at which resolution and in which format.
struct ScreenshotOptions {
    enum class Frame : int { visibleArea = 0, wholePage = 1, askEachTime = 2, topSquare = 3 };
    Frame frame { Frame::visibleArea };
    bool fullResolution { false };
    std::string fileExtension { "jpg" };
};
ScreenshotOptions screenshotOptions(const Settings&);

} // namespace vu
