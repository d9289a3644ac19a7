/*
 * Starts GStreamer and copies a raw frame's pixels into a new bitmap, which then needs neither the
 * sample nor its buffer. The caps give the frame's layout and the buffer its bytes. Rows are taken
 * as four bytes a pixel without a look at the format, so the caller has to ask for one of that
 * kind.
 */
#include "platform/graphics/backend/GStreamerFrames.h"

#include "platform/graphics/Bitmap.h"

#include <cairo.h>
#include <gst/video/video.h>

#include <cstring>
#include <mutex>

namespace platform {

namespace {

    std::unexpected<Error> frameError(std::string message)
    {
        return unexpectedError("Graphics", 6, std::move(message));
    }

} // namespace

bool initializeGStreamer()
{
    static std::once_flag s_once;
    static bool s_ready = false;
    // Callers that arrive during the first start wait for its result. A failed start is remembered
    // and not tried again.
    std::call_once(s_once, [] { s_ready = gst_init_check(nullptr, nullptr, nullptr); });
    return s_ready;
}

Expected<std::shared_ptr<Bitmap>> bitmapFromSample(GstSample* sample)
{
    GstVideoInfo info;
    // The sample keeps ownership of its caps and buffer, so neither is released here.
    auto* caps = gst_sample_get_caps(sample);
    auto* buffer = gst_sample_get_buffer(sample);
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps))
        return frameError("the video frame has no picture");
    auto bitmap = Bitmap::create(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info), 1, true);
    if (!bitmap)
        return std::unexpected(bitmap.error());
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return frameError("the video frame cannot be read");
    auto* surface = static_cast<cairo_surface_t*>((*bitmap)->nativeSurface());
    // Cairo wants a flush before its pixels are touched directly and cairo_surface_mark_dirty()
    // afterwards.
    cairo_surface_flush(surface);
    auto* target = cairo_image_surface_get_data(surface);
    auto targetStride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
    auto sourceStride = static_cast<std::size_t>(GST_VIDEO_INFO_PLANE_STRIDE(&info, 0));
    auto offset = GST_VIDEO_INFO_PLANE_OFFSET(&info, 0);
    auto rowBytes = static_cast<std::size_t>(GST_VIDEO_INFO_WIDTH(&info)) * 4;
    auto rows = static_cast<std::size_t>(GST_VIDEO_INFO_HEIGHT(&info));
    // The last row needs only its pixels, not its padding: 2 rows of 3 pixels with a stride of 16
    // need 16 + 12 = 28 bytes, not 32.
    bool fits = offset + (rows - 1) * sourceStride + rowBytes <= map.size;
    if (fits) {
        for (std::size_t row = 0; row < rows; ++row)
            std::memcpy(target + row * targetStride, map.data + offset + row * sourceStride, rowBytes);
    }
    // Unmapped before the result is looked at, so the failure path releases the mapping too.
    gst_buffer_unmap(buffer, &map);
    if (!fits)
        return frameError("the video frame is shorter than its size");
    cairo_surface_mark_dirty(surface);
    return std::shared_ptr<Bitmap>(std::move(*bitmap));
}

} // namespace platform
