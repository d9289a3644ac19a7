#pragma once

#include "platform/foundation/backend/GLibPointers.h"

#include <gtk/gtk.h>

#include <memory>

namespace platform {

class Color;
class Image;

// The pixels of an image as GTK draws them, through the app's one drawing facility: a symbol
// as its icon theme's icon, a file's or data's picture decoded, a template image painted in
// `templateColor` (a view's tint). Nothing when the image has no pixels here.
GObjectPtr<GdkTexture> textureForImage(const Image&, const Color& templateColor, int scale);

// A template image (a symbol) as GTK draws its own symbolic icons: in the colour that the widget
// showing it has from its style, as its text has (darker or lighter with the theme, greyed while
// disabled), at the image's size in points. Shown by a GtkImage.
GObjectPtr<GdkPaintable> symbolicPaintableForImage(std::shared_ptr<const Image>, int scale);

} // namespace platform
