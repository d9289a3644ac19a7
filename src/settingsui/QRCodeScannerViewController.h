#pragma once

#include "ui/controls/KeyCommandViewController.h"
#include "ui/tables/ViewControllerPresentation.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Button;
class Image;
class KeyCommand;
class Label;
class View;
} // namespace platform

namespace vu {

class User;
class WebURL;

// Reads a QR code or bar code from a still image (or a camera, where the system offers one) and
// offers one action on its text: open it as an address, insert it as text, or search for it.
// Two panes take turns: the scanner (the camera's picture) and the result (the text or a failure).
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

    // The camera's codes, as the capture reports them: the last one is shown.
    void didOutputMachineReadableCodes(const std::vector<std::string>& codes);

    virtual void showFailure();
    virtual void showResult(const std::string& scanned);
    void openAction();
    void scannerAction();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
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

    // Linux offers no back cameras to this screen yet (see the README): it scans images.
    std::vector<std::string> m_availableCameras;
    std::size_t m_selectedCameraIndex { 0 };
    bool m_torchEnabled { false };
    std::optional<std::string> m_scannedString;
    bool m_scannedStringIsURL { false };
    User* m_user { nullptr };
    OpenURLHandler m_openURLHandler;
    TextHandler m_textHandler;
    std::shared_ptr<platform::Image> m_image;
    bool m_canBeFirstResponder { true };
};

} // namespace vu
