#pragma once

#include <gtk/gtk.h>

namespace platform {

// A widget that shows what lies behind it in its window blurred, under a tint: a frosted cover
// through which nothing can be read. When it is first drawn at a size, it blurs what its window drew
// before it (the earlier children of each of its ancestors) over an opaque base of the tint's colour,
// so that nothing sharp shows through where that is not opaque, and shows that picture at every
// later frame: what moves behind it costs no blur, and shows through no more than it did.
GtkWidget* backdropBlurNew();
void setBackdropBlurTint(GtkWidget*, const GdkRGBA&);

// The blur's radius in points: text of any size that a window shows is a haze under it.
inline constexpr float kBackdropBlurRadius = 40;

} // namespace platform
