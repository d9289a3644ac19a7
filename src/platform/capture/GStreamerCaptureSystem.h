#pragma once

#include "platform/capture/CaptureSystem.h"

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

    std::vector<CaptureDevice> videoDevices() override;
    Expected<std::unique_ptr<CaptureSession>> makeSession(const CaptureDevice&, CaptureOutput) override;

private:
    std::vector<StandIn> m_standIns;
};

} // namespace platform
