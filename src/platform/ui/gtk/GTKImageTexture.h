#pragma once

#include "platform/web/webkitgtk/GLibPointers.h"

#include <gtk/gtk.h>

namespace platform {

class Color;
class Image;

// The pixels of an image as GTK draws them, through the app's one drawing facility: a symbol
// as its icon theme's icon, a file's or data's picture decoded, a template image painted in
// `templateColor` (a view's tint). Nothing when the image has no pixels here.
GObjectPtr<GdkTexture> textureForImage(const Image&, const Color& templateColor, int scale);

} // namespace platform
