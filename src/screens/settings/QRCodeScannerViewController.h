#pragma once

#include "platform/capture/CaptureDevice.h"
#include "ui/controls/KeyCommandViewController.h"
#include "ui/tables/ViewControllerPresentation.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Button;
class CaptureSession;
class Image;
class ImageView;
class KeyCommand;
class Label;
class Timer;
class View;
} // namespace platform

namespace vu {

class User;
class WebURL;

// Reads a QR or bar code from a camera of the desktop, or a QR code from a still image, and offers
// one action on its text: open it as an address, insert it as text, or search for it. Two panes take turns: the
// scanner (the camera's picture) and the result (the text or a failure).
class QRCodeScannerViewController : public KeyCommandViewController {
public:
    using OpenURLHandler = std::function<void(const WebURL&)>;
    using TextHandler = std::function<void(const std::string&)>;

    // Shows the scanner as a popover from `presenter` at `source`. Without a text handler the
    // scanner opens or searches; `canBecomeFirstResponder` false leaves the keyboard where it is.
    static std::shared_ptr<QRCodeScannerViewController> instantiate(User*, platform::ViewController& presenter,
        PopoverSource source, bool canBecomeFirstResponder, std::shared_ptr<platform::Image> image,
        OpenURLHandler openURLHandler, TextHandler textHandler);

    QRCodeScannerViewController(User*, std::shared_ptr<platform::Image>, OpenURLHandler, TextHandler, bool canBecomeFirstResponder);
    ~QRCodeScannerViewController() override;

    // The scanner's reading of a text: trimmed, and an address when it has one of the schemes
    // the scanner opens or looks like a host name with 2 to 4 dots (then "https://" is added).
    struct Classification {
        std::string text;
        bool isURL { false };
    };
    static Classification classify(std::string_view scanned);
    // The text of the first QR code in the picture; nothing when it holds none or does not decode.
    static std::optional<std::string> detectQRCode(const platform::Image&);

    const std::optional<std::string>& scannedString() const { return m_scannedString; }
    bool scannedStringIsURL() const { return m_scannedStringIsURL; }
    bool isShowingResult() const;
    std::optional<std::string> resultText() const;
    platform::Button& openButton() const { return *m_openButton; }
    platform::Button& scannerButton() const { return *m_scannerButton; }
    platform::Button& switchCameraButton() const { return *m_switchCameraButton; }
    platform::Button& torchButton() const { return *m_torchButton; }
    platform::View& resultContainer() const { return *m_resultContainer; }
    platform::View& cameraPreview() const { return *m_cameraPreview; }
    // The view that shows the camera's frames while a capture runs.
    platform::ImageView* capturePreview() const { return m_capturePreview.get(); }
    const std::vector<platform::CaptureDevice>& availableCameras() const { return m_availableCameras; }
    std::size_t selectedCameraIndex() const { return m_selectedCameraIndex; }
    const std::optional<platform::CaptureDevice>& captureDevice() const { return m_captureDevice; }
    bool isCapturing() const { return m_previewView != nullptr; }

    // The camera's codes, as the capture reports them: the last one is shown.
    void didOutputMachineReadableCodes(const std::vector<std::string>& codes);

    virtual void showFailure();
    virtual void showResult(const std::string& scanned);
    // Starts the selected camera with its preview at the bottom of `view`; without a camera that
    // opens, no capture runs.
    virtual void startCapture(platform::View&);
    virtual void stopCapture();
    // Lines the preview up with its view once a change of size has settled.
    virtual void updatePreviewOrientation();
    void openAction();
    void scannerAction();
    void switchCamera();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // What its appearance does once the cameras are listed.
    void startScanningOrFail();
    void takeCameras(std::vector<platform::CaptureDevice>);
    void viewDidLayoutSubviews() override;
    bool canBecomeFirstResponder() const override { return m_canBeFirstResponder; }
    std::vector<std::shared_ptr<platform::KeyCommand>> keyCommands() override;

private:
    void buildPanes();
    void updateOpenButton();

    std::shared_ptr<platform::View> m_scannerView;
    std::shared_ptr<platform::View> m_resultView;
    std::shared_ptr<platform::Button> m_switchCameraButton;
    std::shared_ptr<platform::Button> m_torchButton;
    std::shared_ptr<platform::Button> m_openButton;
    std::shared_ptr<platform::Button> m_scannerButton;
    std::shared_ptr<platform::View> m_cameraPreview;
    std::shared_ptr<platform::Label> m_resultTextLabel;
    std::shared_ptr<platform::View> m_resultContainer;
    std::shared_ptr<platform::View> m_previewContainer;

    // The desktop's video sources; they have no torch the scanner could switch.
    std::optional<platform::CaptureDevice> m_captureDevice;
    std::unique_ptr<platform::CaptureSession> m_captureSession;
    std::shared_ptr<platform::ImageView> m_capturePreview;
    std::shared_ptr<platform::View> m_previewView;
    std::unique_ptr<platform::Timer> m_previewAlignment;
    // The size of the preview's view when the preview last began to follow it.
    platform::Rect m_previewAlignmentTarget;
    std::vector<platform::CaptureDevice> m_availableCameras;
    // The desktop lists its cameras off the main loop: the screen shows and answers meanwhile, and
    // starts scanning (or fails) once they are in, if it is still shown.
    bool m_areCamerasListed { false };
    bool m_isShown { false };
    std::size_t m_selectedCameraIndex { 0 };
    std::optional<std::string> m_scannedString;
    bool m_scannedStringIsURL { false };
    User* m_user { nullptr };
    OpenURLHandler m_openURLHandler;
    TextHandler m_textHandler;
    std::shared_ptr<platform::Image> m_image;
    bool m_canBeFirstResponder { true };
};

} // namespace vu
