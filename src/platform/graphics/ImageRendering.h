#pragma once

#include "platform/foundation/Error.h"
#include "platform/ui/Color.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace platform {

class Bitmap;
class Image;

// The file that draws an icon of the installed icon theme (Adwaita, then hicolor), searched
// in the data folders of the desktop ($XDG_DATA_DIRS); nothing when the theme lacks it.
std::optional<std::filesystem::path> iconThemePath(std::string_view iconName);

// The pixels of an image at a scale: a symbol drawn from the icon theme at its size (a square
// the theme lacks is drawn here, SymbolTable.h), a file's or data's picture decoded, a drawn
// image's own pixels (a drawn image without them is transparent). A template image (every symbol) is painted in its tint colour, else in
// `templateColor`.
Expected<std::shared_ptr<const Bitmap>> bitmapForImage(
    const Image&, double scale, const Color& templateColor = Color::black());

// Keeps the symbols drawn from now on in `folder` as well (made when needed), where later runs
// find them without drawing them again; an empty path keeps them in this process's memory only,
// as it is until this is called.
void setSymbolCacheFolder(const std::filesystem::path& folder);

// A drawn image holding the bitmap, sized in points by the bitmap's scale.
std::shared_ptr<Image> imageFromBitmap(std::shared_ptr<const Bitmap>);

// Paints every pixel in the colour, keeping its coverage (how a template image takes a tint).
void tintBitmap(Bitmap&, const Color&);

} // namespace platform
