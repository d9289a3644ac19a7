#include "platform/capture/GStreamerCaptureSystem.h"

#include "platform/foundation/backend/GLibHandOver.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/QRCode.h"
#include "platform/graphics/backend/GObjectPointers.h"
#include "platform/graphics/backend/GStreamerFrames.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/ui/Image.h"

#include <gst/app/gstappsink.h>

#include <algorithm>
#include <atomic>
#include <iterator>

namespace platform {

namespace {

    std::unexpected<Error> captureError(std::string message)
    {
        return unexpectedError("Capture", 2, std::move(message));
    }

    // The video sources the device monitor lists now. Without starting the monitor it only probes,
    // so no thread keeps watching for cameras coming and going.
    struct MonitoredDevices {
        GList* devices { nullptr };

        MonitoredDevices()
        {
            if (!initializeGStreamer())
                return;
            auto* monitor = gst_device_monitor_new();
            gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
            devices = gst_device_monitor_get_devices(monitor);
            gst_object_unref(monitor);
        }
        MonitoredDevices(const MonitoredDevices&) = delete;
        MonitoredDevices& operator=(const MonitoredDevices&) = delete;
        ~MonitoredDevices() { g_list_free_full(devices, gst_object_unref); }
    };

    std::string takeText(gchar* text)
    {
        std::string taken = text ? text : "";
        g_free(text);
        return taken;
    }

    CaptureDevice captureDevice(GstDevice* device)
    {
        CaptureDevice described { .uniqueID = {}, .localizedName = takeText(gst_device_get_display_name(device)) };
        if (auto* properties = gst_device_get_properties(device)) {
            // V4L2 names its device node, PipeWire its node; the name is the last resort.
            for (const char* key : { "device.path", "api.v4l2.path", "object.path" }) {
                if (auto* value = gst_structure_get_string(properties, key)) {
                    described.uniqueID = value;
                    break;
                }
            }
            gst_structure_free(properties);
        }
        if (described.uniqueID.empty())
            described.uniqueID = described.localizedName;
        return described;
    }

    // One run of a session, shared by the streaming thread and the main loop: frames posted before a
    // stop find it stopped and are dropped.
    struct CaptureRun {
        explicit CaptureRun(CaptureOutput output)
            : output(std::move(output))
        {
        }
        const CaptureOutput output;
        std::atomic<bool> isFrameInFlight { false };
        // Read and written on the main loop only.
        bool isStopped { false };
    };

    void deliver(const std::shared_ptr<CaptureRun>& run, std::shared_ptr<Bitmap> frame, std::vector<std::string> codes)
    {
        run->isFrameInFlight = false;
        if (run->isStopped)
            return;
        if (run->output.frame) {
            Size size { static_cast<double>(frame->pixelWidth()), static_cast<double>(frame->pixelHeight()) };
            run->output.frame(Image::withBitmap(std::move(frame), size, 1));
        }
        // The preview's owner may have stopped the run on seeing the frame.
        if (!codes.empty() && !run->isStopped && run->output.codes)
            run->output.codes(std::move(codes));
    }

    class GStreamerCaptureSession final : public CaptureSession {
    public:
        GStreamerCaptureSession(GstElement* pipeline, GstElement* sink, CaptureOutput output)
            : m_pipeline(pipeline)
            , m_output(std::move(output))
        {
            GstAppSinkCallbacks callbacks {};
            callbacks.new_sample = &GStreamerCaptureSession::newSample;
            gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
        }

        ~GStreamerCaptureSession() override { stopRunning(); }

        void startRunning() override
        {
            if (isRunning())
                return;
            // Set before the pipeline plays: the streaming thread reads it only while it does. That
            // thread, a new one or one of GLib's pool again, starts under GLib's locks.
            m_run = std::make_shared<CaptureRun>(m_output);
            handOverThroughGLib(this);
            if (gst_element_set_state(m_pipeline.element, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
                stopRunning();
        }

        void stopRunning() override
        {
            if (!m_run)
                return;
            m_run->isStopped = true;
            // Back to null releases the camera; the streaming thread has ended when this returns,
            // joined under GLib's locks.
            gst_element_set_state(m_pipeline.element, GST_STATE_NULL);
            takeOverFromGLib(this);
            m_run.reset();
        }

        bool isRunning() const override { return m_run != nullptr; }

    private:
        static GstFlowReturn newSample(GstAppSink* sink, gpointer session)
        {
            GstSample* sample = gst_app_sink_pull_sample(sink);
            if (!sample)
                return GST_FLOW_OK;
            takeOverFromGLib(session);
            auto run = static_cast<GStreamerCaptureSession*>(session)->m_run;
            // To the main loop's next start or stop, which come once this thread is stopped.
            handOverThroughGLib(session);
            if (run && !run->isFrameInFlight.exchange(true)) {
                if (auto frame = bitmapFromSample(sample)) {
                    auto codes = machineReadableCodeTexts(**frame);
                    RunLoop::main().post([run, frame = std::move(*frame), codes = std::move(codes)]() mutable {
                        deliver(run, std::move(frame), std::move(codes));
                    });
                } else {
                    run->isFrameInFlight = false;
                }
            }
            gst_sample_unref(sample);
            return GST_FLOW_OK;
        }

        GStreamerElement m_pipeline;
        CaptureOutput m_output;
        std::shared_ptr<CaptureRun> m_run;
    };

    // The source, then frames converted to what a bitmap holds, into the app sink.
    Expected<std::unique_ptr<CaptureSession>> openSession(GstElement* source, CaptureOutput output)
    {
        if (!source)
            return captureError("the camera has no source element");
        GStreamerElement pipeline { gst_pipeline_new("camera") };
        // Nobody reads the pipeline's messages: they are dropped rather than queued for as long as
        // the scanner is open (a dropped message is the handler's to let go).
        auto* bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline.element));
        gst_bus_set_sync_handler(bus, [](GstBus*, GstMessage* message, gpointer) {
            gst_message_unref(message);
            return GST_BUS_DROP;
        }, nullptr, nullptr);
        gst_object_unref(bus);
        auto* convert = gst_element_factory_make("videoconvert", nullptr);
        auto* sink = gst_element_factory_make("appsink", nullptr);
        // The pipeline owns what it holds, whatever happens next.
        for (auto* element : { source, convert, sink }) {
            if (element)
                gst_bin_add(GST_BIN(pipeline.element), element);
        }
        if (!convert || !sink)
            return captureError("GStreamer has no videoconvert or appsink");
        auto* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr);
        g_object_set(sink, "caps", caps, "max-buffers", 1u, "drop", TRUE, nullptr);
        gst_caps_unref(caps);
        if (!gst_element_link_many(source, convert, sink, nullptr))
            return captureError("the camera gives no video frames");
        // Ready opens the device: a camera that is busy or not this user's fails here.
        if (gst_element_set_state(pipeline.element, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE)
            return captureError("the camera cannot be opened");
        gst_element_set_state(pipeline.element, GST_STATE_NULL);
        auto* element = std::exchange(pipeline.element, nullptr);
        return std::make_unique<GStreamerCaptureSession>(element, sink, std::move(output));
    }

} // namespace

struct GStreamerCaptureSystem::Listing {
    std::shared_ptr<const MonitoredDevices> monitored;
};

GStreamerCaptureSystem::GStreamerCaptureSystem(std::vector<StandIn> standIns)
    : m_standIns(std::move(standIns))
    , m_listing(std::make_shared<Listing>())
{
}

void GStreamerCaptureSystem::videoDevices(DevicesCompletion completion)
{
    std::vector<CaptureDevice> standIns;
    for (const auto& standIn : m_standIns)
        standIns.push_back(standIn.device);
    WorkerPool::shared().dispatch([listing = std::weak_ptr(m_listing), standIns = std::move(standIns),
                                      completion = std::move(completion)]() mutable {
        auto monitored = std::make_shared<const MonitoredDevices>();
        std::vector<CaptureDevice> devices;
        for (auto* item = monitored->devices; item; item = item->next)
            devices.push_back(captureDevice(GST_DEVICE(item->data)));
        std::ranges::move(standIns, std::back_inserter(devices));
        RunLoop::main().post([listing, monitored = std::move(monitored), devices = std::move(devices),
                                 completion = std::move(completion)]() mutable {
            if (auto kept = listing.lock())
                kept->monitored = std::move(monitored);
            if (completion)
                completion(std::move(devices));
        });
    });
}

Expected<std::unique_ptr<CaptureSession>> GStreamerCaptureSystem::makeSession(
    const CaptureDevice& device, CaptureOutput output)
{
    if (!initializeGStreamer())
        return captureError("GStreamer cannot start");
    auto standIn = std::ranges::find(m_standIns, device, &StandIn::device);
    if (standIn != m_standIns.end()) {
        GErrorPointer error;
        auto* source = gst_parse_bin_from_description(standIn->sourceDescription.c_str(), TRUE, &error.error);
        if (!source)
            return captureError(error.message());
        return openSession(source, std::move(output));
    }
    for (auto* item = m_listing->monitored ? m_listing->monitored->devices : nullptr; item; item = item->next) {
        auto* candidate = GST_DEVICE(item->data);
        if (captureDevice(candidate) == device)
            return openSession(gst_device_create_element(candidate, nullptr), std::move(output));
    }
    return captureError("the camera " + device.localizedName + " is gone");
}

} // namespace platform
