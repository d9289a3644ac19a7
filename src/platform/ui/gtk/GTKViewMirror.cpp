#include "platform/ui/gtk/GTKViewMirror.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Control.h"
#include "platform/ui/ColorChooserView.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/MapView.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/PageViewController.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/VisualEffectView.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/GTKBackdropBlur.h"
#include "platform/ui/gtk/GTKControlMirrors.h"
#include "platform/ui/gtk/GTKFindBar.h"
#include "platform/ui/gtk/GTKFrameWidget.h"
#include "platform/ui/gtk/GTKMapMirror.h"
#include "platform/ui/gtk/GTKPageMirrors.h"
#include "platform/ui/gtk/GTKScrollMirror.h"
#include "platform/web/WebView.h"
#include "platform/web/webkitgtk/WebKitGTKWebViewBackend.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace platform {

namespace {

// GTK draws a border thinner than a device pixel on some sides only (a 0.5 point hairline shows
// at a picture's left and bottom, none at its top and right, so the picture looks cut at its
// left). A hairline is one device pixel, as on the system: the border takes the whole device
// pixels that cover it.
double borderWidthInDevicePixels(double width, int scale)
{
    scale = std::max(scale, 1);
    return std::ceil(width * scale - 1e-6) / scale;
}

// A web view of the real engine shows the engine's widget, taken from its offscreen holder
// while shown; a headless web view shows an empty box.
class WebViewMirror final : public ViewMirror {
public:
    WebViewMirror(WebView& view, MirrorContext& context)
        : ViewMirror(view, context, frameWidgetNew())
    {
        auto* backend = dynamic_cast<WebKitGTKWebViewBackend*>(&view.backend());
        if (!backend)
            return;
        m_engineView = GObjectPtr<GtkWidget>::retain(GTK_WIDGET(backend->engineView()));
        // Shown elsewhere (a window of its own): leave it there.
        if (gtk_widget_get_parent(m_engineView.get()))
            return;
        gtk_widget_set_parent(m_engineView.get(), widget());
    }

    // The page takes the whole view; the web view's own scroll view stands for the page's
    // scrolling and is not drawn.
    GtkWidget* childContainer() const override { return nullptr; }

    // The engine's widget takes the keys of the page (it handles the focus itself and does not
    // call itself focusable).
    GtkWidget* focusWidget() const override { return m_engineView ? m_engineView.get() : ViewMirror::focusWidget(); }

    // The engine's page stands where the web view lays its page out, clear of the bars over the
    // view's edges. The engine finds on its own: its find bar stands over the page while the web
    // view's find interaction shows.
    void update(View& view, ViewChanges changes) override
    {
        ViewMirror::update(view, changes);
        auto& webView = static_cast<WebView&>(view);
        auto page = webView.scrollView().frame();
        if (m_engineView && (changes & kViewChangeFrame) && gtk_widget_get_parent(m_engineView.get()) == widget())
            setChildRect(m_engineView.get(), page);
        auto* find = m_engineView ? webView.findInteraction() : nullptr;
        if (!find || !(changes & (kViewChangeValue | kViewChangeFrame)))
            return;
        if (!m_findBar && !find->isFindNavigatorVisible())
            return;
        if (!m_findBar)
            m_findBar = std::make_unique<GTKFindBar>(widget(), std::static_pointer_cast<WebView>(view.sharedView()));
        m_findBar->update(*find, page);
    }

    ~WebViewMirror() override
    {
        disconnectSignals();
        if (m_engineView && gtk_widget_get_parent(m_engineView.get()) == widget()) {
            releaseFocusWithin(m_engineView.get());
            gtk_widget_unparent(m_engineView.get());
        }
    }

private:
    GObjectPtr<GtkWidget> m_engineView;
    std::unique_ptr<GTKFindBar> m_findBar;
};

// What lies behind the view, blurred under the material's tint; the view's own nearly opaque
// colour is for a layer that draws no blur.
class VisualEffectMirror final : public ViewMirror {
public:
    VisualEffectMirror(VisualEffectView& view, MirrorContext& context)
        : ViewMirror(view, context, backdropBlurNew(), Kind::Control)
    {
        auto tint = view.tint();
        setBackdropBlurTint(control(),
            { static_cast<float>(tint.red()), static_cast<float>(tint.green()), static_cast<float>(tint.blue()),
                static_cast<float>(tint.alpha()) });
    }

    void update(View& view, ViewChanges changes) override { ViewMirror::update(view, changes & ~kViewChangeColors); }
};

} // namespace

void releaseFocusWithin(GtkWidget* widget)
{
    auto* root = widget ? gtk_widget_get_root(widget) : nullptr;
    auto* focus = root ? gtk_root_get_focus(root) : nullptr;
    if (focus && (focus == widget || gtk_widget_is_ancestor(focus, widget)))
        gtk_root_set_focus(root, nullptr);
}

std::unique_ptr<ViewMirror> ViewMirror::make(View& view, MirrorContext& context)
{
    // Most specific classes first: a text view is a scroll view, a table is a scroll view.
    if (auto* label = dynamic_cast<Label*>(&view))
        return std::make_unique<LabelMirror>(*label, context);
    if (auto* button = dynamic_cast<Button*>(&view))
        return std::make_unique<ButtonMirror>(*button, context);
    if (auto* field = dynamic_cast<TextField*>(&view))
        return std::make_unique<TextFieldMirror>(*field, context);
    if (auto* textView = dynamic_cast<TextView*>(&view))
        return std::make_unique<TextViewMirror>(*textView, context);
    if (auto* toggle = dynamic_cast<Switch*>(&view))
        return std::make_unique<SwitchMirror>(*toggle, context);
    if (auto* colors = dynamic_cast<ColorChooserView*>(&view))
        return std::make_unique<ColorChooserMirror>(*colors, context);
    if (auto* picker = dynamic_cast<DatePicker*>(&view))
        return std::make_unique<DatePickerMirror>(*picker, context);
    if (auto* slider = dynamic_cast<Slider*>(&view))
        return std::make_unique<SliderMirror>(*slider, context);
    if (auto* segmented = dynamic_cast<SegmentedControl*>(&view))
        return std::make_unique<SegmentedControlMirror>(*segmented, context);
    if (auto* dots = dynamic_cast<PageControl*>(&view))
        return std::make_unique<PageControlMirror>(*dots, context);
    if (auto* pages = dynamic_cast<PageView*>(&view))
        return std::make_unique<PageViewMirror>(*pages, context);
    if (auto* toolbar = dynamic_cast<Toolbar*>(&view))
        return std::make_unique<ToolbarMirror>(*toolbar, context);
    if (auto* imageView = dynamic_cast<ImageView*>(&view))
        return std::make_unique<ImageViewMirror>(*imageView, context);
    if (auto* indicator = dynamic_cast<ActivityIndicatorView*>(&view))
        return std::make_unique<ActivityIndicatorMirror>(*indicator, context);
    if (auto* progress = dynamic_cast<ProgressView*>(&view))
        return std::make_unique<ProgressMirror>(*progress, context);
    if (auto* searchBar = dynamic_cast<SearchBar*>(&view))
        return std::make_unique<SearchBarMirror>(*searchBar, context);
    if (auto* map = dynamic_cast<MapView*>(&view))
        return std::make_unique<MapMirror>(*map, context);
    if (auto* webView = dynamic_cast<WebView*>(&view))
        return std::make_unique<WebViewMirror>(*webView, context);
    if (auto* effect = dynamic_cast<VisualEffectView*>(&view))
        return std::make_unique<VisualEffectMirror>(*effect, context);
    if (auto* scrollView = dynamic_cast<ScrollView*>(&view))
        return std::make_unique<ScrollMirror>(*scrollView, context);
    return std::unique_ptr<ViewMirror>(new ViewMirror(view, context, frameWidgetNew()));
}

ViewMirror::ViewMirror(View& view, MirrorContext& context, GtkWidget* control, Kind kind)
    : m_context(context)
    , m_key(&view)
    , m_kind(kind)
    , m_view(view.sharedView())
    , m_control(control)
{
    if (kind == Kind::Control && !view.subviews().empty()) {
        // The holder measures as empty and gives the control its whole rectangle.
        m_holder = frameWidgetNew();
        gtk_widget_set_parent(control, m_holder);
    }
    auto* outer = m_holder ? m_holder : control;
    m_widget = GObjectPtr<GtkWidget>::adopt(GTK_WIDGET(g_object_ref_sink(outer)));
}

bool ViewMirror::needsHolder(const View& view) const
{
    return m_kind == Kind::Control && !m_holder && !view.subviews().empty();
}

bool ViewMirror::controlTakesClick(GtkWidget* picked) const
{
    return isInteractive() && picked && m_control && (picked == m_control || gtk_widget_is_ancestor(picked, m_control));
}

void ViewMirror::activate(View& view)
{
    if (auto* control = dynamic_cast<Control*>(&view))
        control->tap();
}

ViewMirror::~ViewMirror()
{
    // The handlers point at this mirror, of which only the base is left: the focus that leaves
    // the widget below, and any event GTK still hands the widget it holds, must not reach them.
    disconnectSignals();
    auto* widget = m_widget.get();
    releaseFocusWithin(widget);
    auto* parent = gtk_widget_get_parent(widget);
    // Windows and popovers keep their child themselves: they must let go of it.
    if (GTK_IS_WINDOW(parent))
        gtk_window_set_child(GTK_WINDOW(parent), nullptr);
    else if (GTK_IS_POPOVER(parent))
        gtk_popover_set_child(GTK_POPOVER(parent), nullptr);
    else if (parent)
        gtk_widget_unparent(widget);
}

Point ViewMirror::childOrigin(const View& view) const
{
    return view.bounds().origin;
}

void ViewMirror::update(View& view, ViewChanges changes)
{
    auto* widget = m_widget.get();
    if (changes & kViewChangeHidden) {
        if (view.isHidden())
            releaseFocusWithin(widget);
        gtk_widget_set_visible(widget, !view.isHidden());
    }
    if (changes & kViewChangeAlpha)
        gtk_widget_set_opacity(widget, std::clamp(view.alpha(), 0.0, 1.0));
    if (changes & kViewChangeEnabled)
        gtk_widget_set_can_target(widget, view.isUserInteractionEnabled());
    if (changes & kViewChangeFrame)
        gtk_widget_set_overflow(widget, view.clipsToBounds() ? GTK_OVERFLOW_HIDDEN : GTK_OVERFLOW_VISIBLE);
    if (changes & kViewChangeColors) {
        std::string css;
        auto* window = view.window();
        bool dark = window && window->traitCollection().userInterfaceStyle == UserInterfaceStyle::Dark;
        if (auto& color = view.backgroundColor(); color && color->resolved(dark).alpha() > 0)
            css += "background-color: " + cssColor(color->resolved(dark)) + ";";
        if (view.cornerRadius() > 0)
            css += fmt::format("border-radius: {}px;", view.cornerRadius());
        if (auto& color = view.borderColor(); color && view.borderWidth() > 0)
            css += fmt::format("border: {}px solid {};", borderWidthInDevicePixels(view.borderWidth(), gtk_widget_get_scale_factor(widget)),
                cssColor(*color));
        setStyle("view", std::move(css));
    }
}

void ViewMirror::setStyle(std::string_view name, std::string css)
{
    auto found = std::ranges::find_if(m_styleParts, [&](auto& part) { return part.first == name; });
    if (found == m_styleParts.end()) {
        if (css.empty())
            return;
        m_styleParts.emplace_back(std::string(name), std::move(css));
    } else {
        if (found->second == css)
            return;
        found->second = std::move(css);
    }
    std::string rules;
    for (auto& [part, declarations] : m_styleParts)
        rules += declarations;
    auto* context = gtk_widget_get_style_context(m_control);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (m_style)
        gtk_style_context_remove_provider(context, GTK_STYLE_PROVIDER(m_style.get()));
    // A text widget draws marks at the ends of text cut by its edges ("undershoot") through its
    // own style: given the view's background, border and corners they showed as a second, empty
    // box at the field's end.
    m_style = sharedStyle("*:not(undershoot) {" + rules + "}");
    gtk_style_context_add_provider(context, GTK_STYLE_PROVIDER(m_style.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

// Widgets that look alike share one parsed style sheet.
GObjectPtr<GtkCssProvider> ViewMirror::sharedStyle(const std::string& sheet)
{
    static std::unordered_map<std::string, GObjectPtr<GtkCssProvider>> s_styles;
    auto& style = s_styles[sheet];
    if (!style) {
        style = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
        gtk_css_provider_load_from_data(style.get(), sheet.c_str(), static_cast<gssize>(sheet.size()));
    }
    return style;
}

bool ViewMirror::isDarkStyle(const View& view)
{
    auto* window = view.window();
    return window && window->traitCollection().userInterfaceStyle == UserInterfaceStyle::Dark;
}

std::string ViewMirror::cssColor(const Color& color)
{
    auto channel = [](double value) { return static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255)); };
    return fmt::format("rgba({},{},{},{:.3f})", channel(color.red()), channel(color.green()), channel(color.blue()),
        std::clamp(color.alpha(), 0.0, 1.0));
}

std::string ViewMirror::cssFont(const Font& font)
{
    return fmt::format("font-size: {}px; font-weight: {};", font.pointSize, font.isBold ? "bold" : "normal");
}

} // namespace platform
