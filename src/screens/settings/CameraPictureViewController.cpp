/*
 * Runs a live camera preview and hands the last frame shown to a handler. Appearing lists the
 * cameras asynchronously and opens a session on the first one; each frame replaces the preview
 * image, which is also what the shutter takes. Disappearing, finishing and destruction all stop
 * the session. Two flags guard the time between asking for cameras and the answer, when the screen
 * may already have gone or come back.
 */
#include "screens/settings/CameraPictureViewController.h"

#include "foundation/locale/LocalizedString.h"
#include "platform/capture/CaptureSystem.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationItem.h"
#include "ui/tables/CellViews.h"

namespace vu {

CameraPictureViewController::CameraPictureViewController(FinishedHandler handler)
    : m_finishedHandler(std::move(handler))
{
    setTitle(localizedString("Camera"));
}

CameraPictureViewController::~CameraPictureViewController() { stopCapture(); }

void CameraPictureViewController::checkCameraAvailability(std::function<void(bool)> completion)
{
    // Any listed device counts as available; whether it can be opened shows only when a session is
    // made.
    platform::CaptureSystem::shared().videoDevices(
        [completion = std::move(completion)](std::vector<platform::CaptureDevice> devices) { completion(!devices.empty()); });
}

void CameraPictureViewController::viewDidLoad()
{
    auto& root = view();
    m_preview = addConstrainedSubview(root, std::make_shared<platform::ImageView>());
    m_preview->setContentMode(platform::ImageView::ContentMode::ScaleAspectFit);
    for (auto edge : { platform::LayoutAttribute::Left, platform::LayoutAttribute::Right, platform::LayoutAttribute::Top,
             platform::LayoutAttribute::Bottom })
        pinAttribute(*m_preview, edge, root, edge);

    // The screen owns its bar items and they own these actions, so the actions hold the screen
    // weakly.
    std::weak_ptr<platform::Responder> weakSelf = weak_from_this();
    auto self = [weakSelf] { return std::static_pointer_cast<CameraPictureViewController>(weakSelf.lock()); };
    navigationItem().setLeftBarButtonItem(platform::BarButtonItem::makeSystem(
        platform::BarButtonItem::SystemItem::Cancel, "cancelAction:", [self](platform::BarButtonItem&) {
            if (auto screen = self())
                screen->cancel();
        }));
    m_shutterItem = platform::BarButtonItem::make(localizedString("TakePhoto"), platform::Image::systemImage("camera"),
        platform::BarButtonItem::Style::Done, "takePictureAction:", [self](platform::BarButtonItem&) {
            if (auto screen = self())
                screen->takePicture();
        });
    // Nothing to take until the camera sent its first frame.
    m_shutterItem->setEnabled(false);
    navigationItem().setRightBarButtonItem(m_shutterItem);
}

void CameraPictureViewController::viewWillAppear(bool)
{
    m_isShown = true;
    startCapture();
}

void CameraPictureViewController::viewDidDisappear(bool)
{
    m_isShown = false;
    stopCapture();
}

void CameraPictureViewController::startCapture()
{
    // A running session or a pending listing is enough. If the screen goes and returns while
    // cameras are being listed, the first request still serves it.
    if (m_session || m_isListingCameras)
        return;
    // Set before the request, because the answer may come at once; set afterwards, the flag would
    // stay true and block every later start.
    m_isListingCameras = true;
    std::weak_ptr<platform::Responder> weakSelf = weak_from_this();
    platform::CaptureSystem::shared().videoDevices([weakSelf](std::vector<platform::CaptureDevice> devices) {
        auto screen = std::static_pointer_cast<CameraPictureViewController>(weakSelf.lock());
        if (!screen)
            return;
        screen->m_isListingCameras = false;
        // The screen may have disappeared while the cameras were listed, and opening one then
        // would leave it running unseen.
        if (screen->m_isShown && !screen->m_session && !devices.empty())
            screen->openSession(devices.front());
    });
}

void CameraPictureViewController::openSession(const platform::CaptureDevice& device)
{
    std::weak_ptr<platform::Responder> weakSelf = weak_from_this();
    platform::CaptureOutput output {
        .frame = [weakSelf](std::shared_ptr<platform::Image> frame) {
            auto screen = std::static_pointer_cast<CameraPictureViewController>(weakSelf.lock());
            // A frame that arrives after the session was dropped is ignored, so it neither changes
            // the preview nor enables the shutter.
            if (!screen || !screen->m_session || !frame)
                return;
            screen->m_preview->setImage(std::move(frame));
            screen->m_shutterItem->setEnabled(true);
        },
        .codes = {},
    };
    // A camera that is busy or not this user's leaves the screen without frames; Cancel still closes it.
    auto session = platform::CaptureSystem::shared().makeSession(device, std::move(output));
    if (!session)
        return;
    // The session is stored before it starts, since the frame callback discards frames while
    // m_session is null.
    m_session = std::move(*session);
    m_session->startRunning();
}

void CameraPictureViewController::stopCapture()
{
    // With no session this does nothing, so the several paths that end a capture may each call it,
    // in any order.
    if (!m_session)
        return;
    m_session->stopRunning();
    m_session.reset();
}

void CameraPictureViewController::takePicture()
{
    // The picture is the preview's current image, not a new exposure. Before the first frame there
    // is none, and the screen stays open.
    auto picture = m_preview ? m_preview->image() : nullptr;
    if (!picture)
        return;
    finish(std::move(picture));
}

void CameraPictureViewController::cancel() { finish(nullptr); }

void CameraPictureViewController::finish(std::shared_ptr<platform::Image> picture)
{
    // Capture ends before the handler runs, so the camera is already released when the receiver
    // gets the picture. Emptying the handler first keeps a second tap, or a call from within the
    // handler, from reporting twice.
    stopCapture();
    if (auto handler = std::exchange(m_finishedHandler, nullptr))
        handler(std::move(picture));
    dismiss(true);
}

} // namespace vu
