#pragma once

#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>

namespace platform {
class BarButtonItem;
struct CaptureDevice;
class CaptureSession;
class Image;
class ImageView;
}

namespace vu {

// Takes a picture with the desktop's first camera: the camera's frames fill the screen, and the
// shutter hands the frame shown to the finished handler. Cancel hands nothing. Either way the
// handler is called once and the screen closes; the camera runs only while it is shown.
class CameraPictureViewController final : public platform::ViewController {
public:
    using FinishedHandler = std::function<void(std::shared_ptr<platform::Image>)>;

    explicit CameraPictureViewController(FinishedHandler);
    ~CameraPictureViewController() override;

    // Whether the desktop lists a camera to take a picture with, told on the main loop once the
    // desktop has listed them (off the main loop), or at once.
    static void checkCameraAvailability(std::function<void(bool)>);

    platform::ImageView* preview() const { return m_preview.get(); }
    platform::BarButtonItem& shutterItem() const { return *m_shutterItem; }
    bool isCapturing() const { return m_session != nullptr; }

    void takePicture();
    void cancel();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool) override;
    void viewDidDisappear(bool) override;

private:
    void startCapture();
    void openSession(const platform::CaptureDevice&);
    void stopCapture();
    void finish(std::shared_ptr<platform::Image>);

    FinishedHandler m_finishedHandler;
    std::shared_ptr<platform::ImageView> m_preview;
    std::shared_ptr<platform::BarButtonItem> m_shutterItem;
    std::unique_ptr<platform::CaptureSession> m_session;
    // From its appearance until it has gone: a camera listed meanwhile is opened only then.
    bool m_isShown { false };
    bool m_isListingCameras { false };
};

} // namespace vu
