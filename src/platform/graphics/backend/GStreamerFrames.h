#pragma once

#include "platform/foundation/Error.h"

#include <gst/gst.h>

#include <memory>

namespace platform {

class Bitmap;

// Starts GStreamer once per process; false when it cannot start (then nothing plays).
bool initializeGStreamer();

// The picture of a raw video frame in BGRx, as a bitmap of the frame's pixel size.
Expected<std::shared_ptr<Bitmap>> bitmapFromSample(GstSample*);

// A pipeline or element that goes back to the null state and is released when it is dropped.
struct GStreamerElement {
    GstElement* element { nullptr };
    GStreamerElement() = default;
    explicit GStreamerElement(GstElement* owned)
        : element(owned)
    {
    }
    GStreamerElement(const GStreamerElement&) = delete;
    GStreamerElement& operator=(const GStreamerElement&) = delete;
    ~GStreamerElement()
    {
        if (!element)
            return;
        gst_element_set_state(element, GST_STATE_NULL);
        gst_object_unref(element);
    }
};

} // namespace platform
