/*
 * Settles the details of saving a page, PDF, screenshot or photo: where a toolbar command sends
 * it, under which file name, and in which image format. The functions share no state. They are
 * tied together by the command and by the extension text, where "png" selects PNG and anything
 * else JPEG. That text has to stay the same in the functions that choose it and in encodeImage(),
 * which acts on it.
 */
#include "models/downloads/PageSaving.h"

#include "foundation/text/FileNames.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/ImageRendering.h"
#include "platform/ui/Image.h"
#include "users/Settings.h"

namespace vu {

namespace {

constexpr double kSavedJPEGQuality = 0.7;
constexpr std::string_view kFallbackSavedFileName = "file";

// The photo commands for the clipboard and the album are not among these, so savedFileName() does
// not give them the name from the image's address.
bool isPhotoFileCommand(ToolbarItemType command)
{
    return command == ToolbarItemType::savePhotoDownloads || command == ToolbarItemType::savePhotoDropbox
        || command == ToolbarItemType::savePhotoWebDAV;
}

} // namespace

SaveDestination saveDestination(ToolbarItemType command)
{
    switch (command) {
    case ToolbarItemType::savePageWebDAV:
    case ToolbarItemType::savePDFWebDAV:
    case ToolbarItemType::saveScreenshotWebDAV:
    case ToolbarItemType::savePhotoWebDAV:
        return SaveDestination::webDAV;
    case ToolbarItemType::savePageDropbox:
    case ToolbarItemType::savePDFDropbox:
    case ToolbarItemType::saveScreenshotDropbox:
    case ToolbarItemType::savePhotoDropbox:
        return SaveDestination::dropbox;
    case ToolbarItemType::savePageDownloads:
    case ToolbarItemType::savePDFDownloads:
    case ToolbarItemType::saveScreenshotDownloads:
    case ToolbarItemType::savePhotoDownloads:
        return SaveDestination::downloads;
    case ToolbarItemType::sharesheet:
        return SaveDestination::shareSheet;
    case ToolbarItemType::savePhotoClipboard:
    case ToolbarItemType::saveScreenshotClipboard:
        return SaveDestination::clipboard;
    case ToolbarItemType::savePhotoAlbum:
    case ToolbarItemType::saveScreenshotAlbum:
        return SaveDestination::album;
    // Commands that save nothing end here, and so does a new save command until it gets a case
    // above.
    default:
        return SaveDestination::none;
    }
}

std::string savedFileName(const std::optional<std::string>& name, std::string_view suggestedName,
    std::string_view fileExtension, ToolbarItemType command, const std::optional<platform::URL>& source)
{
    // A given name is used whole, with no extension added; only the suggested name gets one, so
    // "page" and "jpg" make "page.jpg".
    std::string chosen = name ? *name : std::string(suggestedName) + "." + std::string(fileExtension);
    // For a photo the name in its address wins even over a given one, provided it has a dot:
    // ".../cat.png" is saved as "cat.png", while ".../image" leaves the choice above in place.
    if (isPhotoFileCommand(command) && source) {
        auto component = source->lastPathComponent();
        if (component.find('.') != std::string::npos)
            chosen = component;
    }
    auto safe = sanitizedFileName(chosen);
    // Cleaning can leave nothing of a name, and a file cannot be saved without one.
    return safe.empty() ? std::string(kFallbackSavedFileName) : safe;
}

std::string_view photoFileExtension(const std::optional<platform::URL>& imageURL)
{
    // Only the ending is compared, without regard to case, so "CAT.PNG" gives "png". Every other
    // name, and a missing address, counts as JPEG.
    if (imageURL && platform::asciiLowercased(imageURL->lastPathComponent()).ends_with("png"))
        return "png";
    return "jpg";
}

platform::Expected<platform::Data> encodeImage(const platform::Image& image, std::string_view fileExtension)
{
    // Drawn at the image's own scale, so a image at scale 2 keeps its full pixels. A failure to
    // draw is handed on as the result's error.
    auto pixels = platform::bitmapForImage(image, image.scale());
    if (!pixels)
        return std::unexpected(pixels.error());
    if (fileExtension == "png")
        return platform::encodePNG(**pixels);
    return platform::encodeJPEG(**pixels, kSavedJPEGQuality);
}

ScreenshotOptions screenshotOptions(const Settings& settings)
{
    // The stored frame number becomes the enumerator of that value, so renumbering the enumeration
    // would change what saved settings mean. A format setting of zero or false gives "jpg".
    return {
        static_cast<ScreenshotOptions::Frame>(settings.screenshotFrame()),
        settings.screenshotResolution(),
        settings.screenshotFormat() ? "png" : "jpg",
    };
}

} // namespace vu
