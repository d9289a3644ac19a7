#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Image;

// What a running capture hands back. Both run on the main run loop, the frame first.
struct CaptureOutput {
    // The picture of a frame, for the preview.
    std::function<void(std::shared_ptr<Image>)> frame;
    // The texts of the QR and bar codes in a frame, in the order the scanner finds them; only
    // frames that hold a code report.
    std::function<void(std::vector<std::string>)> codes;
};

// Reads the frames of one camera and scans each for codes. Frames are read and scanned off the
// main thread; a frame is dropped while the one before it has not reached the main loop, so a
// slow main loop sees fewer frames rather than a queue of old ones.
class CaptureSession {
public:
    virtual ~CaptureSession() = default;

    virtual void startRunning() = 0;
    // Nothing reaches the output after this returns, not even a frame read before.
    virtual void stopRunning() = 0;
    virtual bool isRunning() const = 0;
};

} // namespace platform
