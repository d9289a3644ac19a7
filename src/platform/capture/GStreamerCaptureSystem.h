#pragma once

#include "platform/capture/CaptureSystem.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

// The desktop's cameras through GStreamer: its device monitor lists the video sources, and a
// session runs the source into an app sink whose frames are scanned for QR and bar codes.
class GStreamerCaptureSystem : public CaptureSystem {
public:
    // A source described as for gst-launch (a still picture frozen into a stream) listed as a
    // camera after the desktop's own; a machine without a camera runs the real capture with it.
    struct StandIn {
        CaptureDevice device;
        std::string sourceDescription;
    };

    explicit GStreamerCaptureSystem(std::vector<StandIn> standIns = {});

    // Lists them on a worker, where GStreamer is started the first time.
    void videoDevices(DevicesCompletion) override;
    Expected<std::unique_ptr<CaptureSession>> makeSession(const CaptureDevice&, CaptureOutput) override;

private:
    // What the last listing found, kept for the sessions opened on it: listing again for each one
    // would probe the desktop's devices on the main loop.
    struct Listing;

    std::vector<StandIn> m_standIns;
    std::shared_ptr<Listing> m_listing;
};

} // namespace platform
