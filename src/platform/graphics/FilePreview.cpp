/*
 * Turns an image, a PDF page or a video frame into a bitmap, each through its own library, and
 * reports failures as errors with one shared code. Images pass cheap checks first (file size,
 * format, declared dimensions), and only then are their pixels decoded. A PDF page is drawn by
 * cairo onto a white square. A video is paused in a GStreamer pipeline, moved to the wanted
 * position, and its current frame is taken out.
 */
#include "platform/graphics/FilePreview.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/backend/GObjectPointers.h"
#include "platform/graphics/backend/GStreamerFrames.h"
#include "platform/graphics/backend/PDFBackend.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace platform {

namespace {

    // Larger files are not read: no picture worth a preview comes close.
    constexpr std::uintmax_t kMaximumImageFileSize = 64 * 1024 * 1024;

    // How long a video may take to show its first frame, and then the frame asked for.
    constexpr GstClockTime kVideoStateTimeout = 15 * GST_SECOND;

    std::unexpected<Error> previewError(std::string message)
    {
        return unexpectedError("Graphics", 6, std::move(message));
    }

    struct GTextReference {
        gchar* text { nullptr };
        ~GTextReference() { g_free(text); }
    };

    using DeclaredSize = std::optional<std::pair<int, int>>;

    // Runs inside gdk_pixbuf_loader_write once the loader knows the dimensions, and hands them to
    // declaredImageSize through the pointer given at connection.
    void noteDeclaredSize(GdkPixbufLoader* loader, int width, int height, gpointer size)
    {
        *static_cast<DeclaredSize*>(size) = std::pair(width, height);
        // Nothing more of the picture is needed.
        gdk_pixbuf_loader_set_size(loader, 1, 1);
    }

    Expected<Data> readPreviewFile(const std::filesystem::path& file)
    {
        std::ifstream stream(file, std::ios::binary);
        Data data((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        // A failed open sets failbit without eofbit, so it ends here rather than passing as an
        // empty file.
        if (!stream.good() && !stream.eof())
            return previewError("cannot read " + file.string());
        return data;
    }

    // The size a picture's header declares, read without decoding its pixels.
    DeclaredSize declaredImageSize(std::span<const std::uint8_t> bytes, ImageFormat format)
    {
        // The last case stands for ICO, so the caller must have turned SVG away already.
        const char* type = format == ImageFormat::PNG ? "png"
            : format == ImageFormat::JPEG             ? "jpeg"
            : format == ImageFormat::GIF              ? "gif"
                                                      : "ico";
        GErrorPointer error;
        GObjectPointer<GdkPixbufLoader> loader { gdk_pixbuf_loader_new_with_type(type, &error.error) };
        if (!loader.object)
            return std::nullopt;
        DeclaredSize size;
        g_signal_connect(loader.object, "size-prepared", G_CALLBACK(noteDeclaredSize), &size);
        constexpr std::size_t kChunk = 4096;
        // Feeds the file piece by piece and stops once the callback has filled in the size. A file
        // of 10000 bytes is offered as 4096, 4096 and 1808 at the longest.
        for (std::size_t offset = 0; offset < bytes.size() && !size; offset += kChunk) {
            auto length = std::min(kChunk, bytes.size() - offset);
            if (!gdk_pixbuf_loader_write(loader.object, bytes.data() + offset, length, &error.error))
                break;
        }
        // A loader must be closed before its last reference goes. Closing one that got part of a
        // file may fail, which does not matter here, so the error is dropped.
        gdk_pixbuf_loader_close(loader.object, nullptr);
        return size;
    }

    // Blocks until the pipeline's pending state change ends or the time runs out. Paused means
    // that the sinks hold a frame, which is what convert-sample needs later.
    bool settles(GstElement* pipeline)
    {
        GstState state;
        return gst_element_get_state(pipeline, &state, nullptr, kVideoStateTimeout) == GST_STATE_CHANGE_SUCCESS
            && state == GST_STATE_PAUSED;
    }

} // namespace

Expected<std::shared_ptr<Bitmap>> previewOfImageFile(const std::filesystem::path& file, std::uint64_t maximumPixels)
{
    std::error_code sizeError;
    auto fileSize = std::filesystem::file_size(file, sizeError);
    // A size that cannot be had does not end the call: for a missing file, the open in
    // readPreviewFile fails next and names the path.
    if (!sizeError && fileSize > kMaximumImageFileSize)
        return previewError("the picture file is too large to preview");
    auto bytes = readPreviewFile(file);
    if (!bytes)
        return std::unexpected(bytes.error());
    auto format = sniffImageFormat(*bytes);
    if (!format || *format == ImageFormat::SVG)
        return previewError("not a PNG, JPEG, GIF or ICO picture");
    auto size = declaredImageSize(*bytes, *format);
    if (!size)
        return previewError("the picture declares no size");
    // Multiplied in 64 bits: 50000 by 50000 is 2.5 billion, more than an int holds.
    if (static_cast<std::uint64_t>(size->first) * static_cast<std::uint64_t>(size->second) > maximumPixels)
        return previewError("the picture is too large to preview");
    return decodeImage(*bytes);
}

Expected<std::shared_ptr<Bitmap>> previewOfPDFFile(const std::filesystem::path& file, double side)
{
    auto backend = PDFBackend::shared();
    if (!backend)
        return previewError(backend.error().message);
    auto document = (*backend)->openFile(file);
    if (!document)
        return previewError(document.error());
    if ((*document)->pageCount() < 1)
        return previewError("the document has no page");
    auto size = (*document)->pageSize(0);
    if (!size)
        return previewError("the document has no first page");
    double width = size->width;
    double height = size->height;
    if (!(width > 0) || !(height > 0))
        return previewError("the first page has no size");
    auto bitmap = Bitmap::create(Size { side, side }, 1, false);
    if (!bitmap)
        return std::unexpected(bitmap.error());
    auto* cairo = cairo_create(static_cast<cairo_surface_t*>((*bitmap)->nativeSurface()));
    // Painted before the transform and the clip below, so that the white covers the whole square
    // and not just the page.
    cairo_set_source_rgb(cairo, 1, 1, 1);
    cairo_paint(cairo);
    // For a page of 612 by 792 and a side of 396 the scale is 0.5: the page becomes 306 by 396 and
    // starts 45 from the left. A page of 100 by 50 keeps its size and starts at 148, 173.
    double scale = std::min({ 1.0, side / width, side / height });
    cairo_translate(cairo, (side - width * scale) / 2, (side - height * scale) / 2);
    cairo_scale(cairo, scale, scale);
    // The page's own rectangle, in page units since the scale is set, keeps its drawing off the
    // margins.
    cairo_rectangle(cairo, 0, 0, width, height);
    cairo_clip(cairo);
    (*document)->renderPage(0, cairo, false);
    // A cairo context keeps its first error, so one look at the end covers the calls above; it
    // must be read before the context is destroyed.
    auto status = cairo_status(cairo);
    cairo_destroy(cairo);
    if (status != CAIRO_STATUS_SUCCESS)
        return previewError(cairo_status_to_string(status));
    return std::shared_ptr<Bitmap>(std::move(*bitmap));
}

Expected<std::shared_ptr<Bitmap>> previewOfVideoFile(const std::filesystem::path& file, double seconds)
{
    if (!initializeGStreamer())
        return previewError("GStreamer cannot start");
    GErrorPointer error;
    GTextReference uri { gst_filename_to_uri(file.c_str(), &error.error) };
    if (!uri.text)
        return previewError(error.message());
    GStreamerElement pipeline { gst_element_factory_make("playbin", nullptr) };
    if (!pipeline.element)
        return previewError("GStreamer has no playbin");
    // Only the pictures are decoded, into sinks that show and play nothing.
    constexpr guint kPlayVideoOnly = 1;
    // The new sinks carry floating references that playbin takes over, so they are not released
    // here.
    g_object_set(pipeline.element, "uri", uri.text, "flags", kPlayVideoOnly, "audio-sink",
        gst_element_factory_make("fakesink", nullptr), "video-sink", gst_element_factory_make("fakesink", nullptr),
        nullptr);
    // Pausing makes the pipeline decode up to its first frame without running on. The change
    // usually ends on another thread, hence the wait.
    if (gst_element_set_state(pipeline.element, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE
        || !settles(pipeline.element))
        return previewError("the video does not play");
    gint64 duration = 0;
    auto position = static_cast<gint64>(seconds * GST_SECOND);
    // The limit is half the duration: 10 seconds asked of an 8-second video gives 4, and of a
    // 15-second one 7.5. With no known duration the position stays as asked.
    if (gst_element_query_duration(pipeline.element, GST_FORMAT_TIME, &duration) && duration > 0)
        position = std::min(position, duration / 2);
    if (position > 0) {
        // Flushing drops the frame already held, so the pipeline must settle again before a frame
        // is taken. Seeking to a key frame avoids decoding up to the exact time, so the frame may
        // lie somewhat off the position.
        auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT);
        // A seek that is refused outright is no error: the first frame serves instead. One that
        // starts and does not settle ends the preview.
        if (gst_element_seek_simple(pipeline.element, GST_FORMAT_TIME, flags, position) && !settles(pipeline.element))
            return previewError("the video does not go to its frame");
    }
    // Names the pixel layout but no width or height, so the frame keeps its own size.
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr);
    GstSample* sample = nullptr;
    // The sample returned belongs to the caller, and is null when the pipeline has no current
    // frame.
    g_signal_emit_by_name(pipeline.element, "convert-sample", caps, &sample);
    gst_caps_unref(caps);
    if (!sample)
        return previewError("the video has no frame");
    auto bitmap = bitmapFromSample(sample);
    gst_sample_unref(sample);
    return bitmap;
}

} // namespace platform
