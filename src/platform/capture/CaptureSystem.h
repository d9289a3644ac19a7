#pragma once

#include "platform/capture/CaptureDevice.h"
#include "platform/capture/CaptureSession.h"
#include "platform/foundation/Error.h"

#include <functional>
#include <memory>
#include <vector>

namespace platform {

// The desktop's cameras: which there are, and a capture session on one of them. The shared one
// has no camera until the app installs the desktop's (GStreamerCaptureSystem); tests install
// their own.
class CaptureSystem {
public:
    virtual ~CaptureSystem() = default;

    using DevicesCompletion = std::function<void(std::vector<CaptureDevice>)>;

    // Gives the video sources, in the order the system lists them, to `completion` on the main
    // loop. Listing them (and starting the system's media framework the first time) can take
    // seconds, so a system that asks the desktop does it off the main loop; one that knows at once
    // may answer before this returns.
    virtual void videoDevices(DevicesCompletion completion) { completion({}); }
    // Opens a device of the last listing for a session that hands its frames to the output. Fails
    // when the device is gone, busy or not to be opened by this user.
    virtual Expected<std::unique_ptr<CaptureSession>> makeSession(const CaptureDevice&, CaptureOutput);

    static CaptureSystem& shared();
    // Nothing goes back to the system without a camera.
    static void setShared(CaptureSystem*);
};

} // namespace platform
