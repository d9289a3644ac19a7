/*
 * Measures a string by laying it out in Pango with a hidden label's font context. The installer
 * hands a callback to setTextMeasurer, and each measurement builds and drops its own layout, so
 * nothing but the label lasts between calls. GTK must be initialised before the install, because
 * that is when the label is made.
 */
#include "platform/ui/gtk/PangoTextMeasurer.h"

#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

#include <gtk/gtk.h>

#include <cmath>

namespace platform {

namespace {

Size measureWithPango(PangoContext* context, std::string_view text, const Font& font, int numberOfLines, double maximumWidth)
{
    auto* layout = pango_layout_new(context);
    // The context owns its description, so a copy takes the size and weight and other text keeps
    // its font.
    auto* description = pango_font_description_copy(pango_context_get_font_description(context));
    pango_font_description_set_absolute_size(description, font.pointSize * PANGO_SCALE);
    pango_font_description_set_weight(description, font.isBold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    if (maximumWidth > 0 && numberOfLines != 1) {
        pango_layout_set_width(layout, static_cast<int>(maximumWidth * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    int lines = pango_layout_get_line_count(layout);
    // Pango laid out all the lines, so the height is cut in proportion: 5 lines of 100 pixels in
    // total with a limit of 2 give 40. Zero or less means no limit.
    if (numberOfLines > 0 && lines > numberOfLines && lines > 0)
        height = static_cast<int>(std::ceil(static_cast<double>(height) * numberOfLines / lines));
    g_object_unref(layout);
    double shownWidth = maximumWidth > 0 ? std::min<double>(width, maximumWidth) : width;
    return { std::ceil(shownWidth), std::ceil(static_cast<double>(height)) };
}

} // namespace

void installPangoTextMeasurer()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // A label that is never shown gives the context with the theme's font settings.
    static GtkWidget* probe = GTK_WIDGET(g_object_ref_sink(gtk_label_new(nullptr)));
    setTextMeasurer([](std::string_view text, const Font& font, int numberOfLines, double maximumWidth) {
        return measureWithPango(gtk_widget_get_pango_context(probe), text, font, numberOfLines, maximumWidth);
    });
}

} // namespace platform
