/*
 * Turns the page shown in an engine view into a picture, a PDF or a web archive, each handed to a
 * completion on a later turn of the loop. A snapshot is first planned in the view's units, then
 * taken by the engine as a texture, then cut and scaled into a bitmap. A PDF goes through a print
 * to a temporary file, with a heap object that owns the folder, the print operation and the
 * completion until the print ends. An archive is read from the stream the engine answers with.
 * Failures come back through the same completions as errors.
 */
#include "platform/web/webkitgtk/WebKitGTKCapture.h"

#include "platform/foundation/FileSystem.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/backend/CairoSurface.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/web/WebKitError.h"
#include "platform/web/webkitgtk/GLibAsync.h"
#include "platform/foundation/backend/GLibPointers.h"

#include <cairo.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <utility>

namespace platform {

namespace {

using SnapshotCompletion = std::function<void(Expected<std::shared_ptr<Image>>)>;
using DataCompletion = std::function<void(Expected<Data>)>;

// Failures found before the engine is asked are told on a later turn of the loop, as the
// engine's answers are.
template<typename Result>
void failLater(std::function<void(Result)> completion, std::string message)
{
    // The task owns both the completion and the message, so it can run after the caller has
    // returned. An empty completion is skipped.
    RunLoop::main().post([completion = std::move(completion), message = std::move(message)] {
        if (completion)
            completion(std::unexpected(makeWebViewError(WebViewErrorCode::Unknown, message)));
    });
}

// Gives a copy, so the text outlives the error it came from. The fallback serves both for no error
// at all and for an error without a message.
std::string messageOf(const GErrorPtr& error, std::string_view fallback)
{
    return error && error->message ? std::string(error->message) : std::string(fallback);
}

// What to cut from the engine's picture and how large to make it, in pixels.
struct SnapshotPlan {
    WebKitSnapshotRegion region;
    // In the view's units, not yet multiplied by the scale factor; imageOfSnapshot does that when
    // it cuts.
    Rect area;
    // The size of the result, also before the scale factor: a width of 400 at scale 2 becomes a
    // bitmap 800 pixels wide.
    double width;
    double height;
};

// Settles the region, the cut and the output size before the engine is asked. Nothing comes back
// for an empty area or a width that is not positive, which takeSnapshot reports as an error.
std::optional<SnapshotPlan> planSnapshot(Size bounds, const SnapshotConfiguration& configuration)
{
    // Without a rectangle the whole bounds are taken. The check for an empty area also keeps the
    // division by its width below from dividing by zero.
    Rect area = configuration.rect.value_or(Rect { {}, bounds });
    if (area.size.width <= 0 || area.size.height <= 0)
        return std::nullopt;
    // One edge past the bounds is enough to need the whole document: with bounds of 800 by 600, an
    // area of 800 by 200 starting at y 500 ends at 700, so the full document is asked for.
    bool isVisible = area.origin.x >= 0 && area.origin.y >= 0 && area.origin.x + area.size.width <= bounds.width
        && area.origin.y + area.size.height <= bounds.height;
    double width = configuration.snapshotWidth.value_or(area.size.width);
    if (width <= 0)
        return std::nullopt;
    // The height follows the area's proportions: an area of 800 by 600 wanted 400 wide gives 600 *
    // 400 / 800 = 300.
    return SnapshotPlan { isVisible ? WEBKIT_SNAPSHOT_REGION_VISIBLE : WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT, area, width,
        area.size.height * width / area.size.width };
}

// The plan's part of the engine's picture at the plan's size, in pixels the app draws with
// (no image file in between: a whole long page is millions of pixels).
Expected<std::shared_ptr<Image>> imageOfSnapshot(GdkTexture* texture, const SnapshotPlan& plan, int scale)
{
    int textureWidth = gdk_texture_get_width(texture);
    int textureHeight = gdk_texture_get_height(texture);
    // The edges are rounded one by one and kept inside the texture, so the cut never reaches past
    // the engine's pixels. At scale 2, an area from x 10.3 with width 20 runs from pixel 21 (20.6)
    // to 61 (60.6).
    int left = std::clamp(static_cast<int>(std::lround(plan.area.origin.x * scale)), 0, textureWidth);
    int top = std::clamp(static_cast<int>(std::lround(plan.area.origin.y * scale)), 0, textureHeight);
    // The lower limit is the left edge, so the width cannot be negative. An area wholly outside
    // the texture ends with both edges equal, which the check below turns into an error.
    int right = std::clamp(static_cast<int>(std::lround((plan.area.origin.x + plan.area.size.width) * scale)), left, textureWidth);
    int bottom = std::clamp(static_cast<int>(std::lround((plan.area.origin.y + plan.area.size.height) * scale)), top, textureHeight);
    // At least one pixel each way: an area of 1000 by 1 wanted 100 wide at scale 1 has a height of
    // 0.1, which would round to an empty bitmap.
    int width = std::max(1, static_cast<int>(std::lround(plan.width * scale)));
    int height = std::max(1, static_cast<int>(std::lround(plan.height * scale)));
    if (right == left || bottom == top)
        return std::unexpected(makeWebViewError(WebViewErrorCode::Unknown, "The snapshot area lies outside the page"));

    // Divides the whole pixels back by the scale, so the image's size matches its bitmap after
    // rounding: 801 pixels at scale 2 are 400.5 points.
    auto pointSize = [scale](int pixelWidth, int pixelHeight) {
        return Size { static_cast<double>(pixelWidth) / scale, static_cast<double>(pixelHeight) / scale };
    };
    // GDK's default memory layout is cairo's ARGB32: a picture wanted whole and at its own size
    // goes straight into the bitmap, without a copy to scale from.
    if (left == 0 && top == 0 && right == textureWidth && bottom == textureHeight && width == textureWidth && height == textureHeight) {
        auto bitmap = Bitmap::create(width, height, scale);
        if (!bitmap)
            return std::unexpected(bitmap.error());
        auto* surface = static_cast<cairo_surface_t*>((*bitmap)->nativeSurface());
        // GDK writes into the surface's memory behind cairo's back: pending drawing must be
        // flushed before, and the surface marked dirty after, or cairo could go on using stale
        // contents.
        cairo_surface_flush(surface);
        gdk_texture_download(texture, cairo_image_surface_get_data(surface), static_cast<gsize>(cairo_image_surface_get_stride(surface)));
        cairo_surface_mark_dirty(surface);
        std::shared_ptr<const Bitmap> pixels = std::move(*bitmap);
        return Image::withBitmap(std::move(pixels), pointSize(width, height), scale);
    }

    // The engine's picture as it came, to cut and scale from.
    auto* source = createImageSurface(CAIRO_FORMAT_ARGB32, textureWidth, textureHeight);
    // A failed creation shows in the surface's status. From here on the source is a bare pointer,
    // so each way out has to destroy it.
    if (cairo_surface_status(source) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(source);
        return std::unexpected(makeWebViewError(WebViewErrorCode::Unknown, "The snapshot is too large"));
    }
    cairo_surface_flush(source);
    gdk_texture_download(texture, cairo_image_surface_get_data(source), static_cast<gsize>(cairo_image_surface_get_stride(source)));
    cairo_surface_mark_dirty(source);
    auto bitmap = Bitmap::create(width, height, scale);
    if (!bitmap) {
        cairo_surface_destroy(source);
        return std::unexpected(bitmap.error());
    }
    auto* cairo = cairo_create(static_cast<cairo_surface_t*>((*bitmap)->nativeSurface()));
    // Makes one user unit one pixel of the cut: a cut of 800 by 600 for a bitmap of 400 by 300
    // gives factors of 0.5. This has to come before the source is set, since cairo fixes a source
    // to the transformation in force at that moment.
    cairo_scale(cairo, static_cast<double>(width) / (right - left), static_cast<double>(height) / (bottom - top));
    // The bitmap is empty: the picture replaces it, with no blending to pay for.
    cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
    // Shifts the picture in its own pixels, so that the cut's top left corner lands on the
    // bitmap's origin. What lies outside the cut falls outside the bitmap.
    cairo_set_source_surface(cairo, source, -left, -top);
    cairo_pattern_set_filter(cairo_get_source(cairo), CAIRO_FILTER_BILINEAR);
    cairo_paint(cairo);
    cairo_destroy(cairo);
    cairo_surface_destroy(source);
    cairo_surface_mark_dirty(static_cast<cairo_surface_t*>((*bitmap)->nativeSurface()));
    std::shared_ptr<const Bitmap> pixels = std::move(*bitmap);
    return Image::withBitmap(std::move(pixels), pointSize(width, height), scale);
}

// Reads what is left of a stream; the engine's archives are in memory, so this does not block.
Expected<Data> readStream(GInputStream* stream)
{
    Data data;
    // A chunk may be shorter than asked without being the last, so only an empty one ends the
    // loop. If every read is full, 150000 bytes come as 65536, 65536 and 18928, then an empty
    // chunk.
    constexpr gsize kChunkSize = 64 * 1024;
    for (;;) {
        GError* rawError = nullptr;
        GBytesPtr chunk(g_input_stream_read_bytes(stream, kChunkSize, nullptr, &rawError));
        // Wrapped only after the call, which is what fills the raw pointer. A missing chunk means
        // an error, while the stream's end is a chunk of no bytes.
        GErrorPtr error(rawError);
        if (!chunk)
            return std::unexpected(makeWebViewError(WebViewErrorCode::Unknown, "The web archive could not be read: " + messageOf(error, "")));
        gsize size = 0;
        const auto* bytes = static_cast<const std::uint8_t*>(g_bytes_get_data(chunk.get(), &size));
        if (size == 0)
            return data;
        data.insert(data.end(), bytes, bytes + size);
    }
}

// A print to a PDF file in a private temporary folder; the folder goes when the print ends.
struct PDFPrint {
    GObjectPtr<WebKitPrintOperation> operation;
    std::filesystem::path folder;
    std::filesystem::path file;
    DataCompletion completion;
    // Set by the "failed" signal and looked at in finished, which then gives an error instead of
    // reading the file.
    std::optional<std::string> failure;

    // Runs on every way out, including createPDF's early return. The form with an error code is
    // used so that a folder that cannot be removed throws nothing out of a destructor.
    ~PDFPrint()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Only notes the reason, as a copy, because the error belongs to the signal's sender. The
    // completion is left to finished, so it is called once.
    static void failed(WebKitPrintOperation*, GError* error, gpointer data)
    {
        static_cast<PDFPrint*>(data)->failure = error && error->message ? std::string(error->message) : std::string("printing failed");
    }

    // The engine tells this after a failure too.
    static void finished(WebKitPrintOperation* operation, gpointer data)
    {
        // Takes back the ownership that createPDF released to the signals.
        std::unique_ptr<PDFPrint> print(static_cast<PDFPrint*>(data));
        // Both handlers carry this pointer as their data, so both must go before the object is
        // deleted.
        g_signal_handlers_disconnect_by_data(operation, data);
        // Only a starting value: each branch below replaces it. The file is read into memory here,
        // while its folder still exists.
        Expected<Data> result = std::unexpected(Error {});
        if (print->failure)
            result = std::unexpected(makeWebViewError(WebViewErrorCode::Unknown, "The page could not be printed to PDF: " + *print->failure));
        else
            result = readFile(print->file);
        // GTK's file printer lists what it wrote among the desktop's recent files; this file is
        // ours alone and goes away at once.
        if (GCharPtr uri(g_filename_to_uri(print->file.c_str(), nullptr, nullptr)); uri)
            gtk_recent_manager_remove_item(gtk_recent_manager_get_default(), uri.get(), nullptr);
        if (print->completion)
            print->completion(std::move(result));
        // The engine is still telling of the end; the operation goes after it is done.
        RunLoop::main().post([print = std::shared_ptr<PDFPrint>(std::move(print))] { });
    }
};

} // namespace

WebKitGTKCapture::WebKitGTKCapture(WebKitWebView* view)
    : m_view(view)
{
}

// Rounds to whole units and turns negative sizes into 0, so 799.6 becomes 800. A view with a
// parent is left alone, as its parent allocates its size.
void WebKitGTKCapture::fitOffscreenView(Size size)
{
    auto* widget = GTK_WIDGET(m_view);
    if (gtk_widget_get_parent(widget))
        return;
    GtkAllocation allocation { 0, 0, std::max(0, static_cast<int>(std::lround(size.width))), std::max(0, static_cast<int>(std::lround(size.height))) };
    gtk_widget_size_allocate(widget, &allocation, -1);
}

void WebKitGTKCapture::takeSnapshot(Size bounds, SnapshotConfiguration configuration, SnapshotCompletion completion)
{
    auto* widget = GTK_WIDGET(m_view);
    // The widget's own size replaces the caller's when it has a parent, so the choice between
    // visible region and full document is made against what is really laid out.
    if (gtk_widget_get_parent(widget))
        bounds = { static_cast<double>(gtk_widget_get_width(widget)), static_cast<double>(gtk_widget_get_height(widget)) };
    auto plan = planSnapshot(bounds, configuration);
    if (!plan) {
        failLater(std::move(completion), "The snapshot area is empty");
        return;
    }
    // What the answer needs once this call has returned. The callback shares it, so it lives until
    // the engine has answered.
    struct Snapshot {
        SnapshotPlan plan;
        int scale;
        SnapshotCompletion completion;
    };
    auto snapshot = std::make_shared<Snapshot>(*plan, gtk_widget_get_scale_factor(GTK_WIDGET(m_view)), std::move(completion));
    webkit_web_view_get_snapshot(m_view, plan->region, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr, continueWith,
        callbackData([snapshot](GObject* source, GAsyncResult* result) {
            GError* rawError = nullptr;
            // The result is finished even when there is no completion, so that the texture is
            // taken over and released.
            auto texture = GObjectPtr<GdkTexture>::adopt(webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &rawError));
            GErrorPtr error(rawError);
            if (!snapshot->completion)
                return;
            if (!texture) {
                snapshot->completion(std::unexpected(makeWebViewError(WebViewErrorCode::Unknown, "The snapshot failed: " + messageOf(error, "no picture"))));
                return;
            }
            snapshot->completion(imageOfSnapshot(texture.get(), snapshot->plan, snapshot->scale));
        }));
}

void WebKitGTKCapture::createPDF(PDFConfiguration configuration, DataCompletion completion)
{
    GError* rawError = nullptr;
    // GLib replaces the six X with characters that make the name unique and creates the folder
    // under the system's temporary directory.
    GCharPtr folder(g_dir_make_tmp("vureduvaraz-pdf-XXXXXX", &rawError));
    GErrorPtr error(rawError);
    if (!folder) {
        failLater(std::move(completion), "No temporary folder for the PDF: " + messageOf(error, ""));
        return;
    }
    // From here the folder belongs to this object, so an early return removes it.
    auto print = std::make_unique<PDFPrint>();
    print->folder = folder.get();
    print->file = print->folder / "page.pdf";
    print->completion = std::move(completion);
    GCharPtr uri(g_filename_to_uri(print->file.c_str(), nullptr, nullptr));
    if (!uri) {
        // The completion is moved out first, since the print object is destroyed on return, before
        // the posted task runs.
        failLater(std::move(print->completion), "No address for the PDF's temporary file");
        return;
    }

    // The print backend's file printer writes the document where the settings say, without a dialog.
    auto settings = GObjectPtr<GtkPrintSettings>::adopt(gtk_print_settings_new());
    gtk_print_settings_set_printer(settings.get(), "Print to File");
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri.get());
    print->operation = GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(m_view));
    webkit_print_operation_set_print_settings(print->operation.get(), settings.get());
    auto setup = GObjectPtr<GtkPageSetup>::adopt(gtk_page_setup_new());
    // The paper's measures are in points, 72 to the inch: 612 by 792 is a sheet of 8.5 by 11
    // inches.
    if (configuration.paperSize) {
        auto* paper = gtk_paper_size_new_custom("vu-paper", "Paper", configuration.paperSize->width,
            configuration.paperSize->height, GTK_UNIT_POINTS);
        gtk_page_setup_set_paper_size_and_default_margins(setup.get(), paper);
        // The setup keeps its own copy of the paper size, so this one can be freed.
        gtk_paper_size_free(paper);
    }
    // With a paper size the given margins always replace the default ones set above, even when
    // they are 0. With neither paper size nor margins no setup is passed on, and the engine's
    // defaults hold.
    if (configuration.paperSize || configuration.margins != EdgeInsets {}) {
        gtk_page_setup_set_top_margin(setup.get(), configuration.margins.top, GTK_UNIT_POINTS);
        gtk_page_setup_set_bottom_margin(setup.get(), configuration.margins.bottom, GTK_UNIT_POINTS);
        gtk_page_setup_set_left_margin(setup.get(), configuration.margins.left, GTK_UNIT_POINTS);
        gtk_page_setup_set_right_margin(setup.get(), configuration.margins.right, GTK_UNIT_POINTS);
        webkit_print_operation_set_page_setup(print->operation.get(), setup.get());
    }

    // Taken before the release, after which the unique pointer is empty and the operation can no
    // longer be reached through it.
    auto* operation = print->operation.get();
    // The signals own the object from now on, and finished deletes it. They are connected before
    // the print starts, so that no outcome is missed.
    auto* data = print.release();
    g_signal_connect(operation, "failed", G_CALLBACK(PDFPrint::failed), data);
    g_signal_connect(operation, "finished", G_CALLBACK(PDFPrint::finished), data);
    webkit_print_operation_print(operation);
}

void WebKitGTKCapture::createWebArchiveData(DataCompletion completion)
{
    webkit_web_view_save(m_view, WEBKIT_SAVE_MODE_MHTML, nullptr, continueWith,
        callbackData([completion = std::move(completion)](GObject* source, GAsyncResult* result) {
            GError* rawError = nullptr;
            // The stream is owned here until it has been read to its end, so the completion gets
            // plain data that depends on nothing of the engine's.
            auto stream = GObjectPtr<GInputStream>::adopt(webkit_web_view_save_finish(WEBKIT_WEB_VIEW(source), result, &rawError));
            GErrorPtr error(rawError);
            if (!completion)
                return;
            if (!stream) {
                completion(std::unexpected(makeWebViewError(WebViewErrorCode::Unknown, "The page could not be archived: " + messageOf(error, "no data"))));
                return;
            }
            completion(readStream(stream.get()));
        }));
}

} // namespace platform
