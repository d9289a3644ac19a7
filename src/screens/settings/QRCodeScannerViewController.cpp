/*
 * Reads a QR code from a given picture or from a live camera, then offers to open, insert or
 * search for the text. Two panes share the view and are swapped by hiding one: the scanner pane
 * with the camera's picture, and the result pane, which shows failures as well. A picture is
 * decoded while the view loads; otherwise the cameras are listed asynchronously, and capture
 * starts once the list is in and the screen is appearing, whichever comes last. A set
 * m_previewView marks a running capture: startCapture() and stopCapture() set and clear it
 * together with the device, session and image view. Camera and timer callbacks hold the screen
 * weakly.
 */
#include "screens/settings/QRCodeScannerViewController.h"

#include "models/addressbar/search/SearchEngines.h"
#include "foundation/url/WebURL.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/capture/CaptureSystem.h"
#include "platform/foundation/UnicodeText.h"
#include "platform/graphics/ImageRendering.h"
#include "platform/graphics/QRCode.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/KeyCommand.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/View.h"
#include "ui/controls/ViewConstraints.h"
#include "users/User.h"

#include <algorithm>
#include <array>

namespace vu {

namespace {

constexpr double kScannerCornerRadius = 8;
constexpr double kScannerWidth = 300;
constexpr double kPreviewHeight = 200;
constexpr double kScannerPadding = 8;
// How long the preview waits for a change of size to settle before it follows.
constexpr platform::RunLoop::Duration kPreviewAlignmentDelay { 0.3 };

std::shared_ptr<platform::Image> scannerSymbol(std::string_view name)
{
    // The same name is tried first as a system symbol and then as a named image.
    if (auto symbol = platform::Image::systemImage(name))
        return symbol;
    return platform::Image::named(name);
}

std::shared_ptr<platform::Button> makeScannerButton(std::string_view titleKey, std::string_view symbol)
{
    auto button = std::make_shared<platform::Button>();
    button->setTitle(localizedString(titleKey));
    button->setImage(scannerSymbol(symbol));
    button->setCornerRadius(kScannerCornerRadius);
    return button;
}

// The framed box of the camera's picture: as wide as its pane and of a fixed height, which the
// popover's fitted size takes in.
class PreviewBox final : public platform::View {
public:
    platform::Size intrinsicContentSize() const override { return { platform::kNoIntrinsicMetric, kPreviewHeight }; }
};

void frameScannerBox(platform::View& view)
{
    view.setBorderWidth(0.5);
    view.setBorderColor(platform::Color::systemGray4());
    view.setCornerRadius(kScannerCornerRadius);
}

} // namespace

std::shared_ptr<QRCodeScannerViewController> QRCodeScannerViewController::instantiate(User* user,
    platform::ViewController& presenter, PopoverSource source, bool canBecomeFirstResponder,
    std::shared_ptr<platform::Image> image, OpenURLHandler openURLHandler, TextHandler textHandler)
{
    // A non-null image puts the screen in picture mode for good: no camera is looked for and the
    // scan button stays hidden.
    auto scanner = std::make_shared<QRCodeScannerViewController>(
        user, std::move(image), std::move(openURLHandler), std::move(textHandler), canBecomeFirstResponder);
    scanner->setTitle(localizedString("QRCodeScanner"));
    addCloseButton(*scanner);
    presentAsPopover(*scanner, std::move(source), presenter);
    return scanner;
}

QRCodeScannerViewController::QRCodeScannerViewController(User* user, std::shared_ptr<platform::Image> image,
    OpenURLHandler openURLHandler, TextHandler textHandler, bool canBecomeFirstResponder)
    : m_user(user)
    , m_openURLHandler(std::move(openURLHandler))
    , m_textHandler(std::move(textHandler))
    , m_image(std::move(image))
    , m_canBeFirstResponder(canBecomeFirstResponder)
{
}

// Covers a screen destroyed while still capturing. weak_from_this() has already expired at this
// point, so stopCapture() must work on the members alone.
QRCodeScannerViewController::~QRCodeScannerViewController() { stopCapture(); }

// MARK: Reading

QRCodeScannerViewController::Classification QRCodeScannerViewController::classify(std::string_view scanned)
{
    std::string text(platform::trimmingWhitespace(scanned));
    static constexpr std::array kSchemes { "http:", "https:", "tel:", "sms:", "mailto:", "geo:" };
    // Tested before the check for spaces, so an "sms:" or "geo:" text that contains a space still
    // counts as an address.
    if (std::ranges::any_of(kSchemes, [&](std::string_view scheme) { return text.starts_with(scheme); }))
        return { std::move(text), true };
    if (text.find(' ') != std::string::npos)
        return { std::move(text), false };
    // Dots are counted before the first slash only: "a.b/c.d.e" counts one. Without a slash the
    // whole text is the host.
    auto host = std::string_view(text).substr(0, text.find('/'));
    auto dots = std::ranges::count(host, '.');
    if (dots >= 2 && dots <= 4) {
        auto address = "https://" + text;
        // Dots alone prove little, so the completed address must also parse without invalid
        // characters; otherwise the text is returned as plain, without the added scheme.
        if (platform::URL::create(address, platform::URL::InvalidCharacters::Reject))
            return { std::move(address), true };
    }
    return { std::move(text), false };
}

std::optional<std::string> QRCodeScannerViewController::detectQRCode(const platform::Image& image)
{
    // The picture's own pixels, decoded from its data or file where it has no others.
    auto bitmap = platform::bitmapForImage(image, image.scale());
    // The result has two layers that can each be empty, and both are checked before the double
    // dereference below.
    if (!bitmap || !*bitmap)
        return std::nullopt;
    auto texts = platform::qrCodeTexts(**bitmap);
    if (texts.empty())
        return std::nullopt;
    // Of several codes in one picture, only the first one reported is used.
    return texts.front();
}

// MARK: Lifecycle

void QRCodeScannerViewController::buildPanes()
{
    // Both panes are built in either mode, so the code that swaps them needs no checks for a
    // missing pane. Nothing may touch the panes or buttons before this has run.
    m_cameraPreview = std::make_shared<platform::View>();
    m_previewContainer = std::make_shared<PreviewBox>();
    m_previewContainer->addSubview(m_cameraPreview);
    // The camera's picture fills its framed box and is cut at its rounded edges.
    m_previewContainer->setClipsToBounds(true);
    // Constraints place this view; positions derived from its autoresizing mask would conflict
    // with them.
    m_cameraPreview->setTranslatesAutoresizingMaskIntoConstraints(false);
    pinHorizontally(*m_cameraPreview, *m_previewContainer, false, 0);
    pinVertically(*m_cameraPreview, *m_previewContainer, false, 0);
    m_switchCameraButton = makeScannerButton("Camera", "camera");
    m_torchButton = makeScannerButton("Torch", "bolt");
    auto cameraButtons = std::make_shared<platform::StackView>(
        std::vector<std::shared_ptr<platform::View>> { m_switchCameraButton, m_torchButton });
    cameraButtons->setDistribution(platform::StackView::Distribution::FillEqually);
    cameraButtons->setSpacing(8);
    m_scannerView = std::make_shared<platform::StackView>(
        std::vector<std::shared_ptr<platform::View>> { m_previewContainer, cameraButtons });
    static_cast<platform::StackView&>(*m_scannerView).setAxis(platform::LayoutAxis::Vertical);
    static_cast<platform::StackView&>(*m_scannerView).setSpacing(8);

    m_resultTextLabel = std::make_shared<platform::Label>();
    m_resultTextLabel->setNumberOfLines(0);
    m_resultContainer = std::make_shared<platform::View>();
    m_resultContainer->addSubview(m_resultTextLabel);
    m_resultTextLabel->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Inside its box, 8 points from each edge (a positive inset would reach past the box).
    pinHorizontally(*m_resultTextLabel, *m_resultContainer, false, -8);
    pinVertically(*m_resultTextLabel, *m_resultContainer, false, -8);
    m_openButton = makeScannerButton("OpenAddress", "globe");
    m_scannerButton = makeScannerButton("StartScanner", "qrcode.viewfinder");
    auto resultButtons = std::make_shared<platform::StackView>(
        std::vector<std::shared_ptr<platform::View>> { m_scannerButton, m_openButton });
    resultButtons->setDistribution(platform::StackView::Distribution::FillEqually);
    resultButtons->setSpacing(8);
    m_resultView = std::make_shared<platform::StackView>(
        std::vector<std::shared_ptr<platform::View>> { m_resultContainer, resultButtons });
    static_cast<platform::StackView&>(*m_resultView).setAxis(platform::LayoutAxis::Vertical);
    static_cast<platform::StackView&>(*m_resultView).setSpacing(8);

    // Both panes are pinned to the same area, so swapping them takes only a change of hidden flags
    // and no new constraints.
    for (auto& pane : { m_scannerView, m_resultView }) {
        view().addSubview(pane);
        pane->setTranslatesAutoresizingMaskIntoConstraints(false);
        pinHorizontally(*pane, view(), true, 0);
        // Pinned by the edges, not the margins, so that the popover's fitted height holds the pane.
        pinVertically(*pane, view(), false, -kScannerPadding);
    }

    std::weak_ptr<platform::Responder> weakSelf = weak_from_this();
    // Wraps a member function as a control action that does nothing once the screen is gone. The
    // screen holds the buttons, so a strong pointer here would form a cycle.
    auto action = [weakSelf](void (QRCodeScannerViewController::*perform)()) {
        return [weakSelf, perform](platform::Control&) {
            if (auto self = std::static_pointer_cast<QRCodeScannerViewController>(weakSelf.lock()))
                ((*self).*perform)();
        };
    };
    m_openButton->addAction(platform::kControlEventPrimaryActionTriggered, action(&QRCodeScannerViewController::openAction));
    m_scannerButton->addAction(
        platform::kControlEventPrimaryActionTriggered, action(&QRCodeScannerViewController::scannerAction));
    m_switchCameraButton->addAction(
        platform::kControlEventPrimaryActionTriggered, action(&QRCodeScannerViewController::switchCamera));
}

void QRCodeScannerViewController::viewDidLoad()
{
    KeyCommandViewController::viewDidLoad();
    buildPanes();
    frameScannerBox(*m_resultContainer);
    frameScannerBox(*m_previewContainer);
    // The camera list is still empty here, so the button starts disabled; takeCameras() decides
    // again when the list arrives.
    m_switchCameraButton->setEnabled(m_availableCameras.size() > 1);
    m_scannerButton->setHidden(m_image != nullptr);
    // The desktop offers no torch control for its cameras.
    m_torchButton->setEnabled(false);
    m_torchButton->setHidden(true);
    m_scannerView->setHidden(false);
    m_resultView->setHidden(true);
    // Runs after buildPanes() because showResult() fills the result pane. When nothing is found,
    // the failure is left to viewWillAppear(), which sees that no text was stored.
    if (m_image) {
        if (auto text = detectQRCode(*m_image))
            showResult(*text);
    }
    // Measured after a picture's result has been filled in, so that its text counts towards the
    // height. The width of 300 has high priority and the height of 0 a low one, which lets the
    // content set the height.
    setPreferredContentSize(view().systemLayoutSizeFitting(
        { kScannerWidth, 0 }, platform::kLayoutPriorityDefaultHigh, platform::kLayoutPriorityDefaultLow));
    // A picture is scanned without a camera: the hardware is not probed for it.
    if (!m_image) {
        // The answer may come after the screen has been closed, and is then dropped.
        std::weak_ptr<platform::Responder> weakSelf = weak_from_this();
        platform::CaptureSystem::shared().videoDevices([weakSelf](std::vector<platform::CaptureDevice> devices) {
            if (auto scanner = std::static_pointer_cast<QRCodeScannerViewController>(weakSelf.lock()))
                scanner->takeCameras(std::move(devices));
        });
    }
}

void QRCodeScannerViewController::takeCameras(std::vector<platform::CaptureDevice> devices)
{
    m_availableCameras = std::move(devices);
    // Kept apart from the list itself because an empty list is also an answer: it means that there
    // is no camera, not that the reply is still awaited.
    m_areCamerasListed = true;
    m_switchCameraButton->setEnabled(m_availableCameras.size() > 1);
    // If the list comes before the screen appears, viewWillAppear() starts the capture instead. A
    // result that is already showing is not replaced.
    if (m_isShown && !isShowingResult())
        startScanningOrFail();
}

void QRCodeScannerViewController::viewWillAppear(bool animated)
{
    KeyCommandViewController::viewWillAppear(animated);
    if (m_image) {
        // The text was looked for while the view loaded, so a missing one means that the picture
        // has no readable code.
        if (!m_scannedString)
            showFailure();
        return;
    }
    m_isShown = true;
    // Without the list there is nothing to start yet; takeCameras() sees m_isShown and takes over
    // when it arrives.
    if (m_areCamerasListed)
        startScanningOrFail();
}

void QRCodeScannerViewController::startScanningOrFail()
{
    if (m_availableCameras.empty()) {
        showFailure();
        return;
    }
    // Desktop cameras do not say what lens they have: the first one listed is the one to start with.
    m_selectedCameraIndex = 0;
    startCapture(*m_cameraPreview);
    // startCapture() returns nothing: a session that is still unset is how a camera that did not
    // open shows itself.
    if (!m_captureSession) {
        stopCapture();
        showFailure();
    }
}

void QRCodeScannerViewController::viewWillDisappear(bool animated)
{
    KeyCommandViewController::viewWillDisappear(animated);
    // Cleared so that a camera list arriving from now on does not start a capture behind a closed
    // screen.
    m_isShown = false;
    stopCapture();
}

void QRCodeScannerViewController::viewDidLayoutSubviews()
{
    KeyCommandViewController::viewDidLayoutSubviews();
    // Only a new size starts the wait again; the frames' own layouts leave it running.
    if (m_previewView && m_previewView->bounds() != m_previewAlignmentTarget)
        updatePreviewOrientation();
}

std::vector<std::shared_ptr<platform::KeyCommand>> QRCodeScannerViewController::keyCommands()
{
    auto commands = KeyCommandViewController::keyCommands();
    // The command exists only when there is another camera to change to, the same condition that
    // enables the button.
    if (m_availableCameras.size() > 1)
        commands.push_back(makeCommand("c", 0, localizedString("Camera"), "keyCameraAction:", [this](platform::KeyCommand&) {
            switchCamera();
        }));
    // The pane is checked when the key is pressed, not when the commands are built, since a scan
    // can finish in between.
    commands.push_back(makeCommand("o", 0, localizedString("OpenWebSite"), "keyOpenAction:", [this](platform::KeyCommand&) {
        if (isShowingResult())
            openAction();
    }));
    commands.push_back(makeCommand("s", 0, localizedString("StartScanner"), "keyScannerAction:", [this](platform::KeyCommand&) {
        if (isShowingResult())
            scannerAction();
    }));
    return commands;
}

// MARK: Results

bool QRCodeScannerViewController::isShowingResult() const { return m_resultView && !m_resultView->isHidden(); }

// Returns whatever the label shows, so after a failure this is the failure's message. It is
// nullopt until the panes are built.
std::optional<std::string> QRCodeScannerViewController::resultText() const
{
    return m_resultTextLabel ? m_resultTextLabel->text() : std::nullopt;
}

void QRCodeScannerViewController::didOutputMachineReadableCodes(const std::vector<std::string>& codes)
{
    // Each code replaces the one before, so the last of the batch stays on show. The first already
    // stops the capture, and the further stops do nothing.
    for (const auto& code : codes)
        showResult(code);
}

void QRCodeScannerViewController::showResult(const std::string& scanned)
{
    auto reading = classify(scanned);
    m_scannedString = std::move(reading.text);
    m_scannedStringIsURL = reading.isURL;
    // Stopped at the first reading, so that later frames do not replace the text while the user
    // decides.
    stopCapture();
    // The panes exist only once the view has loaded, and they are used right below.
    loadViewIfNeeded();
    m_scannerView->setHidden(true);
    m_resultView->setHidden(false);
    m_resultTextLabel->setText(scanned);
    // Removes the red tint that an earlier failure may have left.
    m_resultContainer->setBackgroundColor(std::nullopt);
    m_openButton->setHidden(false);
    m_scannerButton->setHidden(m_image != nullptr);
    updateOpenButton();
}

void QRCodeScannerViewController::updateOpenButton()
{
    // Must agree with the branches of openAction(). With a text handler, an address opens only if
    // there is a URL handler too, and everything else is inserted. Without one, an address opens
    // and other text is searched for.
    bool opens = m_textHandler ? m_openURLHandler && m_scannedStringIsURL : m_scannedStringIsURL;
    std::string_view title = opens ? "OpenAddress" : (m_textHandler ? "Insert" : "Search");
    std::string_view symbol = opens ? "globe" : (m_textHandler ? "text.insert" : "magnifyingglass");
    m_openButton->setTitle(localizedString(title));
    m_openButton->setImage(scannerSymbol(symbol));
}

void QRCodeScannerViewController::showFailure()
{
    loadViewIfNeeded();
    m_scannerView->setHidden(true);
    m_resultView->setHidden(false);
    // The failure borrows the result pane, so isShowingResult() is true here as well.
    m_resultTextLabel->setText(localizedString(m_image ? "NoQRCodeInImage" : "CameraAccessNotAvailable"));
    m_resultContainer->setBackgroundColor(platform::Color::systemRed().withAlphaComponent(0.1));
    // There is no text to act on, so both buttons go.
    m_openButton->setHidden(true);
    m_scannerButton->setHidden(true);
}

void QRCodeScannerViewController::openAction()
{
    if (m_scannedString) {
        const auto& text = *m_scannedString;
        // Plain text goes to the text handler, and so does an address when there is no URL handler
        // to take it.
        if (m_textHandler && (!m_scannedStringIsURL || !m_openURLHandler)) {
            m_textHandler(text);
        } else if (m_scannedStringIsURL) {
            if (auto url = WebURL::create(text); url && m_openURLHandler)
                m_openURLHandler(*url);
        } else if (m_user) {
            // Searching needs the user's search engines; without a user, or when no search address
            // results, the screen just closes.
            if (auto url = m_user->searchEngines().searchURL(text, false); url && m_openURLHandler)
                m_openURLHandler(*url);
        }
    }
    // Reached on every path, after the handler has run, so a text that could not be opened closes
    // the screen too.
    closeViewController(*this);
}

void QRCodeScannerViewController::scannerAction()
{
    // The old reading is forgotten, so openAction() cannot use it while a new scan is running.
    m_scannedString.reset();
    m_scannedStringIsURL = false;
    m_scannerView->setHidden(false);
    m_resultView->setHidden(true);
    // Keeps m_selectedCameraIndex, so a rescan uses the camera the user last switched to, unlike
    // startScanningOrFail(), which goes back to the first.
    startCapture(*m_cameraPreview);
    // A camera that is gone or does not open leaves nothing to scan with: the failure shows again.
    if (!isCapturing())
        showFailure();
}

void QRCodeScannerViewController::switchCamera()
{
    ++m_selectedCameraIndex;
    // Wraps round: with two cameras the index goes 0, 1, 0.
    if (m_selectedCameraIndex >= m_availableCameras.size())
        m_selectedCameraIndex = 0;
    // With no capture running only the index changes, and the next startCapture() picks it up.
    if (!m_previewView)
        return;
    // This copy keeps the view alive and reachable: stopCapture() resets m_previewView, which
    // could then no longer be passed on.
    auto view = m_previewView;
    stopCapture();
    startCapture(*view);
}

// MARK: Capture

void QRCodeScannerViewController::startCapture(platform::View& view)
{
    // A running capture is kept and not opened a second time; its picture only moves if it is
    // asked for in another view.
    if (m_previewView) {
        if (m_capturePreview->superview() != &view)
            view.insertSubview(m_capturePreview, 0);
        return;
    }
    // Also protects the size() - 1 below, which would wrap around for an empty list.
    if (m_availableCameras.empty())
        return;
    // The index is limited to the list: an index of 2 with two cameras gives camera 1.
    auto device = m_availableCameras[std::min(m_selectedCameraIndex, m_availableCameras.size() - 1)];
    std::weak_ptr<platform::Responder> weakSelf = weak_from_this();
    // The screen owns the session and the session is given these callbacks, so they must not own
    // the screen in turn.
    auto self = [weakSelf] { return std::static_pointer_cast<QRCodeScannerViewController>(weakSelf.lock()); };
    platform::CaptureOutput output {
        .frame = [self](std::shared_ptr<platform::Image> frame) {
            // A frame delivered after the capture has stopped finds no image view and is dropped.
            if (auto scanner = self(); scanner && scanner->m_capturePreview)
                scanner->m_capturePreview->setImage(std::move(frame));
        },
        .codes = [self](std::vector<std::string> codes) {
            if (auto scanner = self())
                scanner->didOutputMachineReadableCodes(codes);
        },
    };
    // A camera that is busy, gone or not this user's leaves no session; the caller reports it.
    auto session = platform::CaptureSystem::shared().makeSession(device, std::move(output));
    // Leaves before any member is set, so a failed start looks the same as no capture at all.
    if (!session)
        return;
    m_previewView = view.sharedView();
    m_captureDevice = std::move(device);
    m_captureSession = std::move(*session);
    m_capturePreview = std::make_shared<platform::ImageView>();
    m_capturePreview->setContentMode(platform::ImageView::ContentMode::ScaleAspectFill);
    // The picture lies in the view's own coordinates, hence the origin of 0 whatever the view's
    // position.
    m_capturePreview->setFrame({ 0, 0, view.bounds().width(), view.bounds().height() });
    view.insertSubview(m_capturePreview, 0);
    // Started only after the image view is in place, because the frame callback drops pictures
    // that have nowhere to go.
    m_captureSession->startRunning();
    updatePreviewOrientation();
}

void QRCodeScannerViewController::stopCapture()
{
    // Makes repeated calls harmless, as a result, the screen's disappearing and the destructor may
    // each ask for a stop. Past this check the session and the image view are set, since
    // startCapture() sets them along with m_previewView.
    if (!m_previewView)
        return;
    m_previewAlignment.reset();
    m_captureSession->stopRunning();
    m_capturePreview->removeFromSuperview();
    m_previewView.reset();
    m_captureDevice.reset();
    m_captureSession.reset();
    m_capturePreview.reset();
}

void QRCodeScannerViewController::updatePreviewOrientation()
{
    // Desktop cameras send their frames upright whatever the screen does; only the frame follows.
    if (!m_capturePreview || !m_previewView)
        return;
    // Remembers the size being waited for; viewDidLayoutSubviews() compares against it and calls
    // here again only when the size differs.
    m_previewAlignmentTarget = m_previewView->bounds();
    std::weak_ptr<platform::Responder> weakSelf = weak_from_this();
    // The new timer takes the old one's place, so during a resize the wait begins again with each
    // new size and the picture follows once the size has held for 0.3 seconds.
    m_previewAlignment = platform::RunLoop::main().scheduleTimer(kPreviewAlignmentDelay, [weakSelf] {
        auto self = std::static_pointer_cast<QRCodeScannerViewController>(weakSelf.lock());
        // The capture may have ended during the wait. The bounds are read now and not taken from
        // the remembered target, so the picture gets the size that holds at this moment.
        if (self && self->m_capturePreview && self->m_previewView)
            self->m_capturePreview->setFrame(self->m_previewView->bounds());
    });
}

} // namespace vu
