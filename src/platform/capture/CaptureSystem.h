#pragma once

#include "platform/capture/CaptureDevice.h"
#include "platform/capture/CaptureSession.h"
#include "platform/foundation/Error.h"

#include <memory>
#include <vector>

namespace platform {

// The desktop's cameras: which there are, and a capture session on one of them. The shared one
// has no camera until the app installs the desktop's (GStreamerCaptureSystem); tests install
// their own.
class CaptureSystem {
public:
    virtual ~CaptureSystem() = default;

    // The video sources in the order the system lists them.
    virtual std::vector<CaptureDevice> videoDevices() { return {}; }
    // Opens the device for a session that hands its frames to the output. Fails when the device
    // is gone, busy or not to be opened by this user.
    virtual Expected<std::unique_ptr<CaptureSession>> makeSession(const CaptureDevice&, CaptureOutput);

    static CaptureSystem& shared();
    // Nothing goes back to the system without a camera.
    static void setShared(CaptureSystem*);
};

} // namespace platform
