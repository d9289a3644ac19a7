#include "platform/ui/gtk/GTKControlMirrors.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ColorChooserView.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/GTKBarItems.h"
#include "platform/ui/gtk/GTKFrameWidget.h"
#include "platform/ui/gtk/GTKImageTexture.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <fmt/format.h>

namespace platform {

namespace {

// The frame a field's border style asks for; a field without one draws none.
std::string fieldBorderStyle(TextField::BorderStyle style)
{
    switch (style) {
    case TextField::BorderStyle::None:
        return {};
    case TextField::BorderStyle::Line:
        return "border: 1px solid alpha(currentColor, 0.5); padding: 0 4px;";
    case TextField::BorderStyle::Bezel:
    case TextField::BorderStyle::RoundedRect:
        return "border: 1px solid alpha(currentColor, 0.3); border-radius: 6px; padding: 0 6px;";
    }
    return {};
}

template <typename T> std::shared_ptr<T> viewOf(gpointer data)
{
    return std::dynamic_pointer_cast<T>(static_cast<ViewMirror*>(data)->view());
}

// Offsets in characters (as GTK counts) and in bytes of UTF-8 (as the model counts).
std::size_t byteOffset(std::string_view text, int characters)
{
    std::size_t offset = 0;
    for (int counted = 0; offset < text.size() && counted < characters; ++counted) {
        ++offset;
        while (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xc0) == 0x80)
            ++offset;
    }
    return offset;
}

int characterOffset(std::string_view text, std::size_t bytes)
{
    bytes = std::min(bytes, text.size());
    return static_cast<int>(std::ranges::count_if(text.substr(0, bytes), [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
}

float xAlignment(TextAlignment alignment)
{
    switch (alignment) {
    case TextAlignment::Center:
        return 0.5f;
    case TextAlignment::Right:
        return 1;
    case TextAlignment::Natural:
    case TextAlignment::Left:
    case TextAlignment::Justified:
        return 0;
    }
    return 0;
}

// The text as one paragraph, its line ends kept as line breaks: Pango counts a label's line
// limit per paragraph, so a summary of several paragraphs would show that many lines of each and
// run out of its frame over the rows above and below.
std::string asOneParagraph(std::string_view text)
{
    constexpr std::string_view kLineSeparator = "\u2028";
    std::string paragraph;
    paragraph.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        char c = text[index];
        if (c != '\n' && c != '\r') {
            paragraph += c;
            continue;
        }
        if (c == '\r' && index + 1 < text.size() && text[index + 1] == '\n')
            ++index;
        paragraph += kLineSeparator;
    }
    return paragraph;
}

// The first widget below the root (depth first) with the CSS node name.
GtkWidget* descendantNamed(GtkWidget* root, std::string_view cssName)
{
    for (auto* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child)) {
        if (auto* name = gtk_widget_get_css_name(child); name && cssName == name)
            return child;
        if (auto* found = descendantNamed(child, cssName))
            return found;
    }
    return nullptr;
}

GtkWidget* labelWidget()
{
    auto* label = gtk_label_new(nullptr);
    // The frame decides the size: long text is cut, never widening the widget.
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    // A label of several lines breaks where its text was measured to break: between words, and
    // inside a word longer than a line (a certificate's fingerprint), which would be cut otherwise.
    gtk_label_set_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    gtk_widget_set_halign(label, GTK_ALIGN_FILL);
    return label;
}

// How many lines of the label's text, wrapped at the width, its height holds; at least one.
int linesThatFit(GtkLabel* label, double width, double height)
{
    auto layout = GObjectPtr<PangoLayout>::adopt(pango_layout_copy(gtk_label_get_layout(label)));
    pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_NONE);
    pango_layout_set_width(layout.get(), static_cast<int>(width * PANGO_SCALE));
    std::unique_ptr<PangoLayoutIter, decltype(&pango_layout_iter_free)> line(pango_layout_get_iter(layout.get()), pango_layout_iter_free);
    int lines = 0;
    do {
        PangoRectangle extents;
        pango_layout_iter_get_line_extents(line.get(), nullptr, &extents);
        if (extents.y + extents.height > static_cast<int>((height + 0.5) * PANGO_SCALE))
            break;
        ++lines;
    } while (pango_layout_iter_next_line(line.get()));
    return std::max(lines, 1);
}

GtkContentFit contentFit(ImageView::ContentMode mode)
{
    switch (mode) {
    case ImageView::ContentMode::ScaleToFill:
        return GTK_CONTENT_FIT_FILL;
    case ImageView::ContentMode::ScaleAspectFit:
        return GTK_CONTENT_FIT_CONTAIN;
    case ImageView::ContentMode::ScaleAspectFill:
    case ImageView::ContentMode::ScaleAspectFillTop:
        return GTK_CONTENT_FIT_COVER;
    case ImageView::ContentMode::Center:
        return GTK_CONTENT_FIT_SCALE_DOWN;
    }
    return GTK_CONTENT_FIT_FILL;
}

// The top of a texture in the proportions of a view, for a picture that fills the view from its
// top edge: GTK covers a widget from the middle of a picture. A picture wider than the view is
// kept whole (the sides are cut as usual).
GObjectPtr<GdkTexture> topOfTexture(GObjectPtr<GdkTexture> texture, Size viewSize)
{
    if (!texture || viewSize.width <= 0 || viewSize.height <= 0)
        return texture;
    int width = gdk_texture_get_width(texture.get());
    int height = gdk_texture_get_height(texture.get());
    int kept = std::max(1, static_cast<int>(std::lround(width * viewSize.height / viewSize.width)));
    if (kept >= height)
        return texture;
    gsize stride = static_cast<gsize>(width) * 4;
    auto* pixels = static_cast<guchar*>(g_malloc(stride * static_cast<gsize>(height)));
    gdk_texture_download(texture.get(), pixels, stride);
    GBytes* top = g_bytes_new_take(pixels, stride * static_cast<gsize>(kept));
    auto cut = GObjectPtr<GdkTexture>::adopt(gdk_memory_texture_new(width, kept, GDK_MEMORY_DEFAULT, top, stride));
    g_bytes_unref(top);
    return cut;
}

// The texture scaled by nearest neighbour to the pixels it shows in a view of that size (fitted,
// filled or stretched as the content mode says), so that GTK draws it without smoothing.
GObjectPtr<GdkTexture> blockyTexture(GObjectPtr<GdkTexture> texture, Size viewSize, ImageView::ContentMode mode, int scale)
{
    if (!texture || viewSize.width <= 0 || viewSize.height <= 0)
        return texture;
    int width = gdk_texture_get_width(texture.get());
    int height = gdk_texture_get_height(texture.get());
    double fitX = viewSize.width * scale / width;
    double fitY = viewSize.height * scale / height;
    using Mode = ImageView::ContentMode;
    double factorX = fitX;
    double factorY = fitY;
    if (mode == Mode::ScaleAspectFit)
        factorX = factorY = std::min(fitX, fitY);
    else if (mode == Mode::ScaleAspectFill || mode == Mode::ScaleAspectFillTop)
        factorX = factorY = std::max(fitX, fitY);
    else if (mode == Mode::Center)
        return texture;
    int shownWidth = std::clamp(static_cast<int>(std::lround(width * factorX)), 1, 4096);
    int shownHeight = std::clamp(static_cast<int>(std::lround(height * factorY)), 1, 4096);
    if (shownWidth <= width && shownHeight <= height)
        return texture;
    gsize stride = static_cast<gsize>(width) * 4;
    std::vector<guchar> source(stride * static_cast<gsize>(height));
    gdk_texture_download(texture.get(), source.data(), stride);
    gsize shownStride = static_cast<gsize>(shownWidth) * 4;
    auto* pixels = static_cast<guchar*>(g_malloc(shownStride * static_cast<gsize>(shownHeight)));
    for (int y = 0; y < shownHeight; ++y) {
        auto sourceY = static_cast<gsize>(std::min(height - 1, y * height / shownHeight));
        for (int x = 0; x < shownWidth; ++x) {
            auto sourceX = static_cast<gsize>(std::min(width - 1, x * width / shownWidth));
            std::copy_n(&source[sourceY * stride + sourceX * 4], 4, &pixels[static_cast<gsize>(y) * shownStride + static_cast<gsize>(x) * 4]);
        }
    }
    GBytes* bytes = g_bytes_new_take(pixels, shownStride * static_cast<gsize>(shownHeight));
    auto scaled = GObjectPtr<GdkTexture>::adopt(
        gdk_memory_texture_new(shownWidth, shownHeight, GDK_MEMORY_DEFAULT, bytes, shownStride));
    g_bytes_unref(bytes);
    return scaled;
}

// What a label gives GTK to draw. A blank text shows nothing: GTK would shorten a blank that
// does not fit its label (a one-point spacer label) to an ellipsis drawn past the label's edge.
std::string shownLabelText(std::string_view text)
{
    if (text.find_first_not_of(" \t") == std::string_view::npos)
        return {};
    return asOneParagraph(text);
}

} // namespace

LabelMirror::LabelMirror(Label& label, MirrorContext& context)
    : ViewMirror(label, context, labelWidget(), Kind::Control)
{
}

void LabelMirror::update(View& view, ViewChanges changes)
{
    ViewMirror::update(view, changes);
    auto& label = static_cast<Label&>(view);
    auto* widget = GTK_LABEL(this->control());
    if (changes & kViewChangeText) {
        gtk_label_set_text(widget, shownLabelText(label.text().value_or("")).c_str());
        gtk_label_set_wrap(widget, label.numberOfLines() != 1);
        gtk_label_set_xalign(widget, xAlignment(label.textAlignment()));
        gtk_label_set_justify(widget, label.textAlignment() == TextAlignment::Center ? GTK_JUSTIFY_CENTER : GTK_JUSTIFY_LEFT);
    }
    if (changes & kViewChangeFont)
        setStyle("font", cssFont(label.font()));
    // GTK ends a wrapping label with an ellipsis after its first line unless it is told how many
    // lines to show: a label of any number of lines shows as many as its frame holds.
    if (changes & (kViewChangeText | kViewChangeFont | kViewChangeFrame)) {
        int lines = label.numberOfLines();
        gtk_label_set_lines(widget, lines > 0 ? lines : linesThatFit(widget, label.frame().width(), label.frame().height()));
    }
    if (changes & kViewChangeColors)
        setStyle("color", "color: " + cssColor(label.textColor().resolved(isDarkStyle(label))) + ";");
}

ButtonMirror::ButtonMirror(Button& button, MirrorContext& context)
    : ViewMirror(button, context, gtk_button_new(), Kind::Control)
{
    gtk_widget_set_focus_on_click(control(), FALSE);
    connect(control(), "clicked", G_CALLBACK(clicked));
}

void ButtonMirror::clicked(GtkButton*, gpointer data)
{
    auto& self = *static_cast<ButtonMirror*>(data);
    auto button = viewOf<Button>(data);
    if (!button || self.m_context.isApplyingModel())
        return;
    self.activate(*button);
}

void ButtonMirror::activate(View& view)
{
    auto& button = static_cast<Button&>(view);
    if (auto menu = button.menuForInteraction(false)) {
        m_context.showMenu(std::move(menu), widget(), button.bounds());
        return;
    }
    button.tap();
}

// A button shows its title or symbol alone, with no bezel, unless its configuration asks for a
// filled look.
bool ButtonMirror::hasBezel(const Button& button)
{
    return button.configuration() && button.configuration()->style != ButtonConfiguration::Style::Plain;
}

// The colour of the title, and of a template image beside it. A disabled button is greyed, as the
// platform greys it: in its tint or title colour it would look as live as the others.
std::optional<Color> ButtonMirror::foregroundColor(const Button& button)
{
    if (!button.isEnabled())
        return Color::tertiaryLabel();
    auto color = button.titleColor(button.state());
    if (!color && button.configuration())
        color = button.configuration()->baseForegroundColor;
    if (!color && button.type() == Button::Type::System)
        color = button.tintColor();
    return color;
}

void ButtonMirror::update(View& view, ViewChanges changes)
{
    ViewMirror::update(view, changes);
    auto& button = static_cast<Button&>(view);
    auto* widget = GTK_BUTTON(this->control());
    // The colours are drawn as the window's style shows them: a symbol in the label colour is
    // light on a dark toolbar, not black on black.
    bool dark = isDarkStyle(button);
    auto foreground = foregroundColor(button).transform([dark](const Color& color) { return color.resolved(dark); });
    if (changes & (kViewChangeText | kViewChangeImage | kViewChangeSelected | kViewChangeColors | kViewChangeEnabled)) {
        auto title = button.currentTitle().value_or("");
        auto image = button.currentImage();
        auto imageColor = foreground.value_or(Color::label().resolved(dark));
        auto texture = image ? textureForImage(*image, imageColor, gtk_widget_get_scale_factor(this->control()))
                             : GObjectPtr<GdkTexture>();
        if (texture) {
            auto* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
            // The picture keeps the image's size in points, however many pixels its texture has.
            auto* picture = gtk_image_new_from_paintable(GDK_PAINTABLE(texture.get()));
            gtk_image_set_pixel_size(GTK_IMAGE(picture), static_cast<int>(std::ceil(std::max(image->size().width, image->size().height))));
            gtk_box_append(GTK_BOX(box), picture);
            if (!title.empty())
                gtk_box_append(GTK_BOX(box), gtk_label_new(title.c_str()));
            gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
            gtk_button_set_child(widget, box);
        } else {
            auto* label = labelWidget();
            gtk_label_set_text(GTK_LABEL(label), title.c_str());
            gtk_label_set_xalign(GTK_LABEL(label), 0.5f);
            // One character shows whole, a pixel or two past a frame measured short of its glyph:
            // an ellipsis in its place (the text size's "−" and "+") says nothing.
            if (g_utf8_strlen(title.c_str(), -1) == 1)
                gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_NONE);
            gtk_button_set_child(widget, label);
        }
        // The frame holds the content and the button's own insets, as the model measured them:
        // GTK's padding on top would take that room from the title (shown as "…") or the picture,
        // and so would the border a button without a bezel does not show.
        auto insets = button.configuration() ? button.configuration()->contentInsets : EdgeInsets {};
        setStyle("fit", fmt::format("padding: {}px {}px {}px {}px; min-width: 0; min-height: 0;{}", insets.top, insets.right,
            insets.bottom, insets.left, hasBezel(button) ? "" : " border-width: 0;"));
        // A button that shows only a picture says on hover what it does.
        bool iconOnly = title.empty() && texture && !button.accessibilityLabel().empty();
        gtk_widget_set_tooltip_text(this->control(), iconOnly ? button.accessibilityLabel().c_str() : nullptr);
    }
    if (changes & kViewChangeColors) {
        // GTK's flat look still lights up under the pointer, and a background colour of the
        // button's own shows instead of the theme's gradient.
        if (hasBezel(button))
            gtk_widget_remove_css_class(this->control(), "flat");
        else
            gtk_widget_add_css_class(this->control(), "flat");
    }
    if (changes & kViewChangeEnabled)
        gtk_widget_set_sensitive(this->control(), button.isEnabled());
    if (changes & kViewChangeFont)
        setStyle("font", cssFont(button.titleFont()));
    if (changes & (kViewChangeColors | kViewChangeSelected | kViewChangeEnabled))
        setStyle("color", foreground ? "color: " + cssColor(*foreground) + ";" : std::string());
}

TextFieldMirror::TextFieldMirror(TextField& field, MirrorContext& context)
    : ViewMirror(field, context, gtk_text_new(), Kind::Control)
    , m_secure(field.traits().isSecureTextEntry)
{
    gtk_editable_set_width_chars(editable(), 1);
    gtk_text_set_visibility(GTK_TEXT(control()), !m_secure);
    connect(control(), "insert-text", G_CALLBACK(insertText));
    connect(control(), "delete-text", G_CALLBACK(deleteText));
    connect(control(), "activate", G_CALLBACK(activate));
    auto* focus = gtk_event_controller_focus_new();
    connect(focus, "enter", G_CALLBACK(focusEntered));
    connect(focus, "leave", G_CALLBACK(focusLeft));
    gtk_widget_add_controller(control(), focus);
    // A click is a tap, heard before the text takes the focus; the focus that a window gives back
    // to the field as it becomes active again (a closed alert) is none.
    auto* click = gtk_gesture_click_new();
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(click), GTK_PHASE_CAPTURE);
    connect(click, "pressed", G_CALLBACK(pressed));
    gtk_widget_add_controller(control(), GTK_EVENT_CONTROLLER(click));
}

GtkEditable* TextFieldMirror::editable() const
{
    return GTK_EDITABLE(control());
}

// Typing goes to the model, which may refuse it; the widget then shows what the model holds.
void TextFieldMirror::insertText(GtkEditable* editable, const char* text, int length, int* position, gpointer data)
{
    auto& self = *static_cast<TextFieldMirror*>(data);
    if (self.m_context.isApplyingModel())
        return;
    g_signal_stop_emission_by_name(editable, "insert-text");
    auto field = viewOf<TextField>(data);
    if (!field)
        return;
    if (!field->becomeFirstResponder() && field->traits().isSecureTextEntry) {
        // A secret that is not edited in place is asked for elsewhere: the key asks for it, as a
        // tap does, and goes nowhere itself.
        field->userTap();
        return;
    }
    // Keys typed faster than the presenter flushes arrive while the widget still shows an older
    // text: its position then names a place in that text, and the model's own cursor (where the
    // last key went) is the place the person types at.
    bool widgetIsCurrent = gtk_editable_get_text(editable) == field->text();
    if (widgetIsCurrent)
        field->setSelectedRange({ byteOffset(field->text(), *position), 0 });
    field->insertText(length < 0 ? std::string_view(text) : std::string_view(text, static_cast<std::size_t>(length)));
}

void TextFieldMirror::deleteText(GtkEditable* editable, int startPosition, int endPosition, gpointer data)
{
    auto& self = *static_cast<TextFieldMirror*>(data);
    if (self.m_context.isApplyingModel())
        return;
    g_signal_stop_emission_by_name(editable, "delete-text");
    auto field = viewOf<TextField>(data);
    if (!field)
        return;
    auto& text = field->text();
    auto start = byteOffset(text, startPosition);
    auto end = endPosition < 0 ? text.size() : byteOffset(text, endPosition);
    field->setSelectedRange({ start, end - start });
    field->deleteBackward();
}

void TextFieldMirror::activate(GtkWidget*, gpointer data)
{
    auto field = viewOf<TextField>(data);
    if (!field)
        return;
    // Return on a secret that is not being edited asks for it, as a tap does.
    if (field->traits().isSecureTextEntry && !field->isFirstResponder())
        return field->userTap();
    field->userPressReturn();
}

void TextFieldMirror::pressed(GtkGestureClick*, int pressCount, double, double, gpointer data)
{
    auto& self = *static_cast<TextFieldMirror*>(data);
    auto field = viewOf<TextField>(data);
    // The second press of a double click is part of the same tap.
    if (self.m_context.isApplyingModel() || !field || pressCount != 1)
        return;
    field->userTap();
}

void TextFieldMirror::focusEntered(GtkEventControllerFocus*, gpointer data)
{
    auto& self = *static_cast<TextFieldMirror*>(data);
    auto field = viewOf<TextField>(data);
    if (self.m_context.isApplyingModel() || !field)
        return;
    self.m_context.inputFocusEntered(*field, field->inputAccessoryView());
    if (!field->isFirstResponder())
        field->becomeFirstResponder();
}

void TextFieldMirror::focusLeft(GtkEventControllerFocus*, gpointer data)
{
    auto& self = *static_cast<TextFieldMirror*>(data);
    self.m_context.inputFocusLeft(*self.key());
}

// GTK's placeholder takes the field's own text colour, so "Not set" read as a value the user had
// set; it shows in the system's placeholder colour instead.
void TextFieldMirror::dimPlaceholder()
{
    for (auto* child = gtk_widget_get_first_child(control()); child; child = gtk_widget_get_next_sibling(child)) {
        if (std::string_view(gtk_widget_get_css_name(child)) != "placeholder" || g_object_get_data(G_OBJECT(child), "vu-dimmed"))
            continue;
        auto style = sharedStyle("* { color: " + cssColor(Color::tertiaryLabel()) + "; }");
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_style_context_add_provider(
            gtk_widget_get_style_context(child), GTK_STYLE_PROVIDER(style.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        G_GNUC_END_IGNORE_DEPRECATIONS
        g_object_set_data(G_OBJECT(child), "vu-dimmed", GINT_TO_POINTER(1));
    }
}

void TextFieldMirror::update(View& view, ViewChanges changes)
{
    ViewMirror::update(view, changes);
    auto& field = static_cast<TextField&>(view);
    auto* text = GTK_TEXT(control());
    // GTK draws a text longer than its widget past the widget's edges, scrolled to the cursor:
    // a field being edited at the end of a long title drew the title's start over the row's
    // label. A field shows its text inside its own frame only.
    if (changes & kViewChangeFrame)
        gtk_widget_set_overflow(control(), GTK_OVERFLOW_HIDDEN);
    if (changes & kViewChangeText) {
        if (gtk_editable_get_text(editable()) != field.text()) {
            gtk_editable_set_text(editable(), field.text().c_str());
        }
        // A field that is not being edited shows the start of its text (an address's host), as
        // a system field does; the one being edited shows the cursor, or the text it selected,
        // which the next key replaces.
        auto selected = field.selectedRange();
        if (field.isFirstResponder() && selected.length > 0)
            gtk_editable_select_region(editable(), characterOffset(field.text(), selected.location),
                characterOffset(field.text(), selected.location + selected.length));
        else
            gtk_editable_set_position(editable(), field.isFirstResponder() ? characterOffset(field.text(), selected.location + selected.length) : 0);
        gtk_text_set_placeholder_text(text, field.placeholder() ? field.placeholder()->c_str() : nullptr);
        dimPlaceholder();
        gtk_editable_set_alignment(editable(), xAlignment(field.textAlignment()));
    }
    if (changes & kViewChangeEnabled)
        gtk_widget_set_sensitive(control(), field.isEnabled());
    if (changes & kViewChangeFont)
        setStyle("font", cssFont(field.font()));
    if (changes & kViewChangeColors) {
        setStyle("color", "color: " + cssColor(field.textColor().resolved(isDarkStyle(field))) + ";");
        setStyle("field-border", fieldBorderStyle(field.borderStyle()));
    }
}

TextViewMirror::TextViewMirror(TextView& textView, MirrorContext& context)
    : ViewMirror(textView, context, gtk_text_view_new(), Kind::Control)
{
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(control()), GTK_WRAP_WORD_CHAR);
    connect(buffer(), "insert-text", G_CALLBACK(insertText));
    connect(buffer(), "delete-range", G_CALLBACK(deleteRange));
    auto* focus = gtk_event_controller_focus_new();
    connect(focus, "enter", G_CALLBACK(focusEntered));
    connect(focus, "leave", G_CALLBACK(focusLeft));
    gtk_widget_add_controller(control(), focus);
}

GtkTextBuffer* TextViewMirror::buffer() const
{
    return gtk_text_view_get_buffer(GTK_TEXT_VIEW(control()));
}

void TextViewMirror::insertText(GtkTextBuffer* buffer, GtkTextIter* location, const char* text, int length, gpointer data)
{
    auto& self = *static_cast<TextViewMirror*>(data);
    if (self.m_context.isApplyingModel())
        return;
    g_signal_stop_emission_by_name(buffer, "insert-text");
    auto textView = viewOf<TextView>(data);
    if (!textView)
        return;
    textView->becomeFirstResponder();
    // As in a field: keys typed before the presenter flushed name places in the widget's older
    // text; the model's cursor, where the last key went, is where the person types.
    if (self.showsModelText(*textView))
        textView->setSelectedRange({ byteOffset(textView->text(), gtk_text_iter_get_offset(location)), 0 });
    textView->insertText(length < 0 ? std::string_view(text) : std::string_view(text, static_cast<std::size_t>(length)));
}

bool TextViewMirror::showsModelText(const TextView& textView) const
{
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer(), &start, &end);
    std::unique_ptr<gchar, decltype(&g_free)> shown(gtk_text_buffer_get_text(buffer(), &start, &end, TRUE), g_free);
    return textView.text() == shown.get();
}

void TextViewMirror::deleteRange(GtkTextBuffer* buffer, GtkTextIter* start, GtkTextIter* end, gpointer data)
{
    auto& self = *static_cast<TextViewMirror*>(data);
    if (self.m_context.isApplyingModel())
        return;
    g_signal_stop_emission_by_name(buffer, "delete-range");
    auto textView = viewOf<TextView>(data);
    if (!textView)
        return;
    if (!self.showsModelText(*textView)) {
        // A key that deletes, typed before the widget followed the keys before it, deletes as
        // many characters before the model's cursor.
        for (auto count = std::abs(gtk_text_iter_get_offset(end) - gtk_text_iter_get_offset(start)); count > 0; --count)
            textView->deleteBackward();
        return;
    }
    auto& text = textView->text();
    auto from = byteOffset(text, gtk_text_iter_get_offset(start));
    auto to = byteOffset(text, gtk_text_iter_get_offset(end));
    textView->setSelectedRange({ std::min(from, to), std::max(from, to) - std::min(from, to) });
    textView->deleteBackward();
}

void TextViewMirror::focusEntered(GtkEventControllerFocus*, gpointer data)
{
    auto& self = *static_cast<TextViewMirror*>(data);
    auto textView = viewOf<TextView>(data);
    if (self.m_context.isApplyingModel() || !textView)
        return;
    self.m_context.inputFocusEntered(*textView, textView->inputAccessoryView());
    if (!textView->isFirstResponder())
        textView->becomeFirstResponder();
}

void TextViewMirror::focusLeft(GtkEventControllerFocus*, gpointer data)
{
    auto& self = *static_cast<TextViewMirror*>(data);
    self.m_context.inputFocusLeft(*self.key());
}

void TextFieldMirror::placeControl(const View& view)
{
    if (!belowSubviews())
        return;
    auto room = static_cast<const TextField&>(view).textRect();
    auto origin = childOrigin(view);
    setChildRect(control(), { { room.minX() - origin.x, room.minY() - origin.y }, room.size });
}

void TextViewMirror::update(View& view, ViewChanges changes)
{
    ViewMirror::update(view, changes);
    auto& textView = static_cast<TextView&>(view);
    if (changes & kViewChangeText) {
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(buffer(), &start, &end);
        auto* current = gtk_text_buffer_get_text(buffer(), &start, &end, TRUE);
        if (textView.text() != current)
            gtk_text_buffer_set_text(buffer(), textView.text().c_str(), static_cast<int>(textView.text().size()));
        g_free(current);
        GtkTextIter caret;
        gtk_text_buffer_get_iter_at_offset(buffer(), &caret,
            characterOffset(textView.text(), textView.selectedRange().location + textView.selectedRange().length));
        gtk_text_buffer_place_cursor(buffer(), &caret);
    }
    if (changes & kViewChangeEnabled)
        gtk_text_view_set_editable(GTK_TEXT_VIEW(control()), textView.isEditable());
    if (changes & kViewChangeFont)
        setStyle("font", cssFont(textView.font()));
}

SwitchMirror::SwitchMirror(Switch& toggle, MirrorContext& context)
    : ViewMirror(toggle, context, gtk_switch_new(), Kind::Control)
{
    gtk_widget_set_valign(control(), GTK_ALIGN_CENTER);
    connect(control(), "state-set", G_CALLBACK(stateSet));
}

gboolean SwitchMirror::stateSet(GtkSwitch* widget, gboolean state, gpointer data)
{
    auto& self = *static_cast<SwitchMirror*>(data);
    if (self.m_context.isApplyingModel())
        return FALSE;
    auto toggle = viewOf<Switch>(data);
    if (!toggle)
        return TRUE;
    if (static_cast<bool>(state) != toggle->isOn())
        toggle->tap();
    // The switch shows what the model holds, whether or not the tap changed it.
    gtk_switch_set_active(widget, toggle->isOn());
    gtk_switch_set_state(widget, toggle->isOn());
    return TRUE;
}

void SwitchMirror::update(View& view, ViewChanges changes)
{
    ViewMirror::update(view, changes);
    auto& toggle = static_cast<Switch&>(view);
    if (changes & kViewChangeValue) {
        gtk_switch_set_active(GTK_SWITCH(control()), toggle.isOn());
        gtk_switch_set_state(GTK_SWITCH(control()), toggle.isOn());
    }
    if (changes & kViewChangeEnabled)
        gtk_widget_set_sensitive(control(), toggle.isEnabled());
}

SliderMirror::SliderMirror(Slider& slider, MirrorContext& context)
    : ViewMirror(slider, context, gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, 1, 0.01), Kind::Control)
{
    gtk_scale_set_draw_value(GTK_SCALE(control()), FALSE);
    connect(control(), "value-changed", G_CALLBACK(valueChanged));
}

void SliderMirror::valueChanged(GtkRange* range, gpointer data)
{
    auto& self = *static_cast<SliderMirror*>(data);
    if (self.m_context.isApplyingModel())
        return;
    if (auto slider = viewOf<Slider>(data)) {
        slider->userSlide(static_cast<float>(gtk_range_get_value(range)));
    }
}

void SliderMirror::update(View& view, ViewChanges changes)
{
    ViewMirror::update(view, changes);
    auto& slider = static_cast<Slider&>(view);
    if (changes & kViewChangeValue) {
        gtk_range_set_range(GTK_RANGE(control()), slider.minimumValue(), std::max(slider.maximumValue(), slider.minimumValue() + 1e-6f));
        gtk_range_set_value(GTK_RANGE(control()), slider.value());
    }
    if (changes & kViewChangeEnabled)
        gtk_widget_set_sensitive(control(), slider.isEnabled());
}

namespace {

// The zone the picker shows its date in; the system's when it names none or one GLib lacks.
GTimeZone* datePickerZone(const DatePicker& picker)
{
    if (picker.timeZone()) {
        if (auto* zone = g_time_zone_new_identifier(picker.timeZone()->c_str()))
            return zone;
    }
    return g_time_zone_new_local();
}

// The picker's date as the day and time its wheels show.
GDateTime* datePickerDateTime(const DatePicker& picker)
{
    auto* zone = datePickerZone(picker);
    auto* utc = g_date_time_new_from_unix_utc(static_cast<gint64>(std::floor(picker.date().timeIntervalSince1970())));
    auto* local = utc ? g_date_time_to_timezone(utc, zone) : nullptr;
    if (utc)
        g_date_time_unref(utc);
    g_time_zone_unref(zone);
    return local;
}

GtkWidget* datePickerSpinButton(double maximum)
{
    auto* button = gtk_spin_button_new_with_range(0, maximum, 1);
    gtk_spin_button_set_wrap(GTK_SPIN_BUTTON(button), TRUE);
    gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(button), TRUE);
    gtk_orientable_set_orientation(GTK_ORIENTABLE(button), GTK_ORIENTATION_VERTICAL);
    return button;
}

} // namespace

DatePickerMirror::DatePickerMirror(DatePicker& picker, MirrorContext& context)
    : ViewMirror(picker, context, gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0), Kind::Control)
    , m_button(gtk_menu_button_new())
    , m_buttonLabel(gtk_label_new(nullptr))
    , m_popover(gtk_popover_new())
    , m_wheels(GObjectPtr<GtkWidget>::adopt(GTK_WIDGET(g_object_ref_sink(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8)))))
    , m_calendar(gtk_calendar_new())
    , m_hours(datePickerSpinButton(23))
    , m_minutes(datePickerSpinButton(59))
{
    gtk_widget_set_valign(control(), GTK_ALIGN_CENTER);
    // The button takes the picker's whole rectangle, as the model measured it for its text: the
    // text is cut with an ellipsis rather than run past it.
    gtk_widget_set_hexpand(m_button, TRUE);
    gtk_label_set_ellipsize(GTK_LABEL(m_buttonLabel), PANGO_ELLIPSIZE_END);
    gtk_menu_button_set_child(GTK_MENU_BUTTON(m_button), m_buttonLabel);
    // GTK's padding and least height would take the room the model gave the text (the menu
    // button's own button draws them; its border is the inset's last point).
    auto style = sharedStyle(fmt::format("button {{ padding: 0 {}px; min-width: 0; min-height: 0; {} }}",
        DatePicker::kCompactHorizontalInset - 1, cssFont(DatePicker::compactFont())));
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_add_provider(gtk_widget_get_style_context(gtk_widget_get_first_child(m_button)),
        GTK_STYLE_PROVIDER(style.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_menu_button_set_popover(GTK_MENU_BUTTON(m_button), m_popover);
    gtk_box_append(GTK_BOX(control()), m_button);
    auto* wheels = m_wheels.get();
    gtk_box_append(GTK_BOX(wheels), m_calendar);
    gtk_box_append(GTK_BOX(wheels), m_hours);
    gtk_box_append(GTK_BOX(wheels), gtk_label_new(":"));
    gtk_box_append(GTK_BOX(wheels), m_minutes);
    gtk_widget_set_valign(m_hours, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(m_minutes, GTK_ALIGN_CENTER);
    connect(m_calendar, "day-selected", G_CALLBACK(daySelected));
    connect(m_hours, "value-changed", G_CALLBACK(spinChanged));
    connect(m_minutes, "value-changed", G_CALLBACK(spinChanged));
}

void DatePickerMirror::placeWheels(bool compact)
{
    auto* wheels = m_wheels.get();
    gtk_widget_set_visible(m_button, compact);
    gtk_widget_set_halign(control(), compact ? GTK_ALIGN_FILL : GTK_ALIGN_CENTER);
    bool inPopover = gtk_popover_get_child(GTK_POPOVER(m_popover)) == wheels;
    bool inPlace = gtk_widget_get_parent(wheels) == control();
    if (compact ? inPopover : inPlace)
        return;
    if (inPopover)
        gtk_popover_set_child(GTK_POPOVER(m_popover), nullptr);
    else if (inPlace)
        gtk_box_remove(GTK_BOX(control()), wheels);
    if (compact)
        gtk_popover_set_child(GTK_POPOVER(m_popover), wheels);
    else
        gtk_box_append(GTK_BOX(control()), wheels);
}

void DatePickerMirror::update(View& view, ViewChanges changes)
{
    ViewMirror::update(view, changes);
    auto& picker = static_cast<DatePicker&>(view);
    if (changes & kViewChangeEnabled)
        gtk_widget_set_sensitive(control(), picker.isEnabled());
    if (!(changes & kViewChangeValue))
        return;
    using Mode = DatePicker::Mode;
    auto mode = picker.datePickerMode();
    bool isCountDown = mode == Mode::CountDownTimer;
    placeWheels(picker.isCompact());
    gtk_label_set_text(GTK_LABEL(m_buttonLabel), picker.compactText().c_str());
    gtk_widget_set_visible(m_calendar, mode == Mode::Date || mode == Mode::DateAndTime);
    bool showsTime = mode != Mode::Date;
    gtk_widget_set_visible(m_hours, showsTime);
    gtk_widget_set_visible(gtk_widget_get_next_sibling(m_hours), showsTime);
    gtk_widget_set_visible(m_minutes, showsTime);
    gtk_spin_button_set_increments(GTK_SPIN_BUTTON(m_minutes), picker.minuteInterval(), picker.minuteInterval());
    if (isCountDown) {
        auto minutes = static_cast<int>(picker.countDownDuration() / 60);
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(m_hours), minutes / 60);
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(m_minutes), minutes % 60);
        return;
    }
    auto* shown = datePickerDateTime(picker);
    if (!shown)
        return;
    gtk_calendar_select_day(GTK_CALENDAR(m_calendar), shown);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(m_hours), g_date_time_get_hour(shown));
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(m_minutes), g_date_time_get_minute(shown));
    g_date_time_unref(shown);
}

void DatePickerMirror::daySelected(GtkCalendar*, gpointer data) { static_cast<DatePickerMirror*>(data)->userChanged(); }

void DatePickerMirror::spinChanged(GtkSpinButton*, gpointer data) { static_cast<DatePickerMirror*>(data)->userChanged(); }

void DatePickerMirror::userChanged()
{
    if (m_context.isApplyingModel())
        return;
    auto picker = viewOf<DatePicker>(this);
    if (!picker)
        return;
    using Mode = DatePicker::Mode;
    auto mode = picker->datePickerMode();
    int hours = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(m_hours));
    int minutes = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(m_minutes));
    if (mode == Mode::CountDownTimer) {
        picker->userSetCountDownDuration(hours * 3600.0 + minutes * 60.0);
        return;
    }
    auto* current = datePickerDateTime(*picker);
    if (!current)
        return;
    int year = g_date_time_get_year(current);
    int month = g_date_time_get_month(current);
    int day = g_date_time_get_day_of_month(current);
    double seconds = g_date_time_get_seconds(current);
    if (mode != Mode::Time) {
        auto* chosen = gtk_calendar_get_date(GTK_CALENDAR(m_calendar));
        year = g_date_time_get_year(chosen);
        month = g_date_time_get_month(chosen);
        day = g_date_time_get_day_of_month(chosen);
        g_date_time_unref(chosen);
    }
    if (mode == Mode::Date) {
        hours = g_date_time_get_hour(current);
        minutes = g_date_time_get_minute(current);
    } else {
        // Turning the time wheels starts the minute afresh.
        seconds = 0;
    }
    g_date_time_unref(current);
    auto* zone = datePickerZone(*picker);
    auto* result = g_date_time_new(zone, year, month, day, hours, minutes, seconds);
    g_time_zone_unref(zone);
    if (!result)
        return;
    double since1970 = static_cast<double>(g_date_time_to_unix(result)) + g_date_time_get_microsecond(result) / 1e6;
    g_date_time_unref(result);
    picker->userSetDate(Date::fromTimeIntervalSince1970(since1970));
}

ColorChooserMirror::ColorChooserMirror(ColorChooserView& chooser, MirrorContext& context)
    : ViewMirror(chooser, context, gtk_color_chooser_widget_new(), Kind::Control)
{
    connect(control(), "notify::rgba", G_CALLBACK(colorChanged));
}

void ColorChooserMirror::update(View& view, ViewChanges changes)
{
    ViewMirror::update(view, changes);
    auto& chooser = static_cast<ColorChooserView&>(view);
    if (changes & kViewChangeEnabled)
        gtk_widget_set_sensitive(control(), chooser.isEnabled());
    if (!(changes & kViewChangeValue))
        return;
    gtk_color_chooser_set_use_alpha(GTK_COLOR_CHOOSER(control()), chooser.supportsAlpha());
    if (!chooser.color())
        return;
    auto color = chooser.color()->resolved(false);
    GdkRGBA rgba { static_cast<float>(color.red()), static_cast<float>(color.green()), static_cast<float>(color.blue()),
        static_cast<float>(color.alpha()) };
    GdkRGBA shown;
    gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(control()), &shown);
    if (!gdk_rgba_equal(&shown, &rgba))
        gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(control()), &rgba);
}

void ColorChooserMirror::colorChanged(GObject* object, GParamSpec*, gpointer data)
{
    auto& self = *static_cast<ColorChooserMirror*>(data);
    if (self.m_context.isApplyingModel())
        return;
    auto chooser = viewOf<ColorChooserView>(data);
    if (!chooser)
        return;
    GdkRGBA rgba;
    gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(object), &rgba);
    Color color(rgba.red, rgba.green, rgba.blue, chooser->supportsAlpha() ? rgba.alpha : 1);
    // GTK tells one choice more than once (its palette and its editor both take it).
    if (chooser->color() == color)
        return;
    chooser->userChooseColor(color);
}

GtkWidget* segmentButton(const SegmentedControl& segmented, int index, int scale)
{
    auto* button = gtk_toggle_button_new();
    // A segment shows its picture where it has one (the colour-label swatches), else its title.
    auto image = segmented.imageForSegment(index);
    auto tint = segmented.tintColor().resolved(ViewMirror::isDarkStyle(segmented));
    auto texture = image ? textureForImage(*image, tint, scale) : GObjectPtr<GdkTexture>();
    if (texture)
        gtk_button_set_child(GTK_BUTTON(button), gtk_picture_new_for_paintable(GDK_PAINTABLE(texture.get())));
    else
        gtk_button_set_label(GTK_BUTTON(button), segmented.titleForSegment(index).c_str());
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), index == segmented.selectedSegmentIndex());
    gtk_widget_set_sensitive(button, segmented.isEnabledForSegment(index));
    return button;
}

SegmentedControlMirror::SegmentedControlMirror(SegmentedControl& segmented, MirrorContext& context)
    : ViewMirror(segmented, context, gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0), Kind::Control)
{
    gtk_widget_add_css_class(control(), "linked");
    gtk_box_set_homogeneous(GTK_BOX(control()), TRUE);
}

void SegmentedControlMirror::toggled(GtkToggleButton* button, gpointer data)
{
    auto& self = *static_cast<SegmentedControlMirror*>(data);
    if (self.m_context.isApplyingModel())
        return;
    auto control = viewOf<SegmentedControl>(data);
    if (!control)
        return;
    int index = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "vu-segment"));
    // The buttons are made again from the model at the next flush, whatever it made of this.
    control->notifyChange(kViewChangeValue);
    if (gtk_toggle_button_get_active(button))
        control->userSelectSegment(index);
}

void SegmentedControlMirror::update(View& view, ViewChanges changes)
{
    ViewMirror::update(view, changes);
    auto& segmented = static_cast<SegmentedControl&>(view);
    if (changes & kViewChangeValue) {
        while (auto* child = gtk_widget_get_first_child(control()))
            gtk_box_remove(GTK_BOX(control()), child);
        int scale = gtk_widget_get_scale_factor(control());
        for (int index = 0; index < segmented.numberOfSegments(); ++index) {
            auto* button = segmentButton(segmented, index, scale);
            g_object_set_data(G_OBJECT(button), "vu-segment", GINT_TO_POINTER(index));
            connect(button, "toggled", G_CALLBACK(toggled));
            gtk_box_append(GTK_BOX(control()), button);
        }
    }
    if (changes & kViewChangeEnabled)
        gtk_widget_set_sensitive(control(), segmented.isEnabled());
}

ImageViewMirror::ImageViewMirror(ImageView& imageView, MirrorContext& context)
    : ViewMirror(imageView, context, gtk_picture_new(), Kind::Control)
{
}

void ImageViewMirror::update(View& view, ViewChanges changes)
{
    ViewMirror::update(view, changes);
    auto& imageView = static_cast<ImageView&>(view);
    bool keepsTop = imageView.contentMode() == ImageView::ContentMode::ScaleAspectFillTop;
    bool blocky = !imageView.interpolatesPixels();
    // The top that is kept, and the blocks of an unsmoothed picture, follow the view's size.
    bool reshaped = (keepsTop || blocky) && (changes & kViewChangeFrame);
    if (changes & (kViewChangeImage | kViewChangeColors) || reshaped) {
        auto tint = imageView.tintColor().resolved(isDarkStyle(imageView));
        auto texture = imageView.image() ? textureForImage(*imageView.image(), tint, gtk_widget_get_scale_factor(control()))
                                         : GObjectPtr<GdkTexture>();
        if (keepsTop)
            texture = topOfTexture(std::move(texture), imageView.bounds().size);
        if (blocky)
            texture = blockyTexture(std::move(texture), imageView.bounds().size, imageView.contentMode(),
                gtk_widget_get_scale_factor(control()));
        gtk_picture_set_paintable(GTK_PICTURE(control()), texture ? GDK_PAINTABLE(texture.get()) : nullptr);
        gtk_picture_set_content_fit(GTK_PICTURE(control()), contentFit(imageView.contentMode()));
        gtk_picture_set_can_shrink(GTK_PICTURE(control()), TRUE);
    }
}

ActivityIndicatorMirror::ActivityIndicatorMirror(ActivityIndicatorView& indicator, MirrorContext& context)
    : ViewMirror(indicator, context, gtk_spinner_new(), Kind::Control)
{
}

void ActivityIndicatorMirror::update(View& view, ViewChanges changes)
{
    ViewMirror::update(view, changes);
    if (changes & kViewChangeValue)
        gtk_spinner_set_spinning(GTK_SPINNER(control()), static_cast<ActivityIndicatorView&>(view).isAnimating());
}

ProgressMirror::ProgressMirror(ProgressView& progress, MirrorContext& context)
    : ViewMirror(progress, context, gtk_progress_bar_new(), Kind::Control)
{
    gtk_widget_set_valign(control(), GTK_ALIGN_CENTER);
}

void ProgressMirror::update(View& view, ViewChanges changes)
{
    ViewMirror::update(view, changes);
    auto& progress = static_cast<ProgressView&>(view);
    if (changes & kViewChangeValue)
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(control()), progress.progress());
    if (changes & kViewChangeColors)
        showTint(progress);
}

// The bar draws its fill in a node of its own ("progress" inside "trough"), which a style of the
// bar itself does not reach: the tint goes to that node. Without a tint the theme's colour shows.
void ProgressMirror::showTint(const ProgressView& progress)
{
    auto* fill = descendantNamed(control(), "progress");
    if (!fill)
        return;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    auto* context = gtk_widget_get_style_context(fill);
    if (m_tintStyle)
        gtk_style_context_remove_provider(context, GTK_STYLE_PROVIDER(m_tintStyle.get()));
    m_tintStyle = {};
    if (auto& tint = progress.progressTintColor()) {
        auto* window = progress.window();
        bool dark = window && window->traitCollection().userInterfaceStyle == UserInterfaceStyle::Dark;
        auto color = cssColor(tint->resolved(dark));
        m_tintStyle = sharedStyle("* { background-color: " + color + "; background-image: none; border-color: " + color + "; }");
        gtk_style_context_add_provider(context, GTK_STYLE_PROVIDER(m_tintStyle.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
}

SearchBarMirror::SearchBarMirror(SearchBar& searchBar, MirrorContext& context)
    : ViewMirror(searchBar, context, gtk_search_entry_new(), Kind::Control)
{
    gtk_editable_set_width_chars(GTK_EDITABLE(control()), 1);
    connect(control(), "search-changed", G_CALLBACK(changed));
    connect(control(), "stop-search", G_CALLBACK(stopSearch));
    auto* focus = gtk_event_controller_focus_new();
    connect(focus, "enter", G_CALLBACK(focusEntered));
    gtk_widget_add_controller(control(), focus);
}

void SearchBarMirror::changed(GtkSearchEntry* entry, gpointer data)
{
    auto& self = *static_cast<SearchBarMirror*>(data);
    if (self.m_context.isApplyingModel())
        return;
    auto searchBar = viewOf<SearchBar>(data);
    std::string text = gtk_editable_get_text(GTK_EDITABLE(entry));
    if (!searchBar || searchBar->text().value_or("") == text)
        return;
    searchBar->userSetText(std::move(text));
}

void SearchBarMirror::stopSearch(GtkSearchEntry*, gpointer data)
{
    if (auto searchBar = viewOf<SearchBar>(data)) {
        searchBar->userCancel();
    }
}

void SearchBarMirror::focusEntered(GtkEventControllerFocus*, gpointer data)
{
    auto& self = *static_cast<SearchBarMirror*>(data);
    if (self.m_context.isApplyingModel())
        return;
    if (auto searchBar = viewOf<SearchBar>(data)) {
        searchBar->userBeginEditing();
    }
}

void SearchBarMirror::update(View& view, ViewChanges changes)
{
    ViewMirror::update(view, changes);
    auto& searchBar = static_cast<SearchBar&>(view);
    if (changes & kViewChangeText) {
        auto text = searchBar.text().value_or("");
        if (gtk_editable_get_text(GTK_EDITABLE(control())) != text)
            gtk_editable_set_text(GTK_EDITABLE(control()), text.c_str());
        g_object_set(control(), "placeholder-text", searchBar.placeholder() ? searchBar.placeholder()->c_str() : "", nullptr);
    }
}

namespace {

// The system's own bar and its text, in both styles (the system colours have one look only).
const Color kSystemBarColor = Color::dynamic(Color(242 / 255.0, 242 / 255.0, 247 / 255.0), Color(28 / 255.0, 28 / 255.0, 30 / 255.0));
const Color kBarTextColor = Color::dynamic(Color(0, 0, 0), Color(1, 1, 1));

} // namespace

ToolbarMirror::ToolbarMirror(Toolbar& toolbar, MirrorContext& context)
    : ViewMirror(toolbar, context, gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0), Kind::Control)
{
    gtk_widget_add_css_class(control(), "vu-toolbar");
}

// The toolbar's own style wins over the window's, as a preview of both looks asks.
bool ToolbarMirror::isDark(const Toolbar& toolbar)
{
    if (auto style = toolbar.overrideUserInterfaceStyle())
        return *style == UserInterfaceStyle::Dark;
    auto* window = toolbar.window();
    return window && window->traitCollection().userInterfaceStyle == UserInterfaceStyle::Dark;
}

std::string ToolbarMirror::describe(const Toolbar& toolbar) const
{
    bool dark = isDark(toolbar);
    std::string description = (dark ? "D|" : "L|") + cssColor(toolbar.tintColor().resolved(dark)) + "|";
    for (auto& item : toolbar.items())
        description += describeBarItem(*item) + ",";
    return description;
}

void ToolbarMirror::rebuild(const Toolbar& toolbar)
{
    auto* box = control();
    while (auto* child = gtk_widget_get_first_child(box))
        gtk_box_remove(GTK_BOX(box), child);
    bool dark = isDark(toolbar);
    auto tint = toolbar.tintColor();
    for (auto& item : toolbar.items())
        gtk_box_append(GTK_BOX(box), barItem(item, tint, dark));
}

void ToolbarMirror::update(View& view, ViewChanges changes)
{
    ViewMirror::update(view, changes);
    auto& toolbar = static_cast<Toolbar&>(view);
    if (changes & kViewChangeColors) {
        bool dark = isDark(toolbar);
        // Titles read on the bar in its style; the bar's colour stands over the view's background.
        auto bar = toolbar.barTintColor().value_or(kSystemBarColor).resolved(dark);
        setStyle("bar", "color: " + cssColor(kBarTextColor.resolved(dark)) + "; background-color: " + cssColor(bar) + ";");
    }
    // Items and their tints change without telling the toolbar (a preview configured anew):
    // what they show is compared on every change.
    auto description = describe(toolbar);
    if (description != m_shown) {
        m_shown = std::move(description);
        rebuild(toolbar);
    }
}

} // namespace platform
