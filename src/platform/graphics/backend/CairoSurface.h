#pragma once

#include <cairo.h>

namespace platform {

// A cairo image surface like cairo_image_surface_create's (zeroed, cairo's stride; check its
// status), whose memory comes in huge pages when the picture is large. A whole page's picture
// is tens of megabytes: touching it page by small page for the first time costs more than
// drawing it.
cairo_surface_t* createImageSurface(cairo_format_t, int width, int height);

} // namespace platform
