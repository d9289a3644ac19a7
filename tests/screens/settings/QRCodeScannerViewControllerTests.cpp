// The QR code scanner: how a scanned text is read, pictures with and without a code, what the
// result's action does for each kind of opener, and the capture from the desktop's cameras.

#include "SettingsTestSupport.h"
#include "support/RunUntil.h"
#include "support/StandInCamera.h"
#include "FakeCameras.h"

#include "foundation/url/WebURL.h"
#include "models/addressbar/search/SearchEngines.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/QRCode.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/KeyCommand.h"
#include "screens/settings/QRCodeScannerViewController.h"

namespace vu::test {
namespace {

TEST(QRCodeReading, ClassifiesTheTextAsAnAddressOrPlainText)
{
    struct Case {
        const char* scanned;
        const char* text;
        bool isURL;
    };
    const Case cases[] = {
        { "https://example.org/a", "https://example.org/a", true },
        { "mailto:a@example.org", "mailto:a@example.org", true },
        { "tel:+4912345", "tel:+4912345", true },
        { "geo:52.5,13.4", "geo:52.5,13.4", true },
        { "HTTPS://example.org", "HTTPS://example.org", false }, // the schemes are case-sensitive
        { "www.example.org", "https://www.example.org", true },
        { "a.b.c.d.e/x.y", "https://a.b.c.d.e/x.y", true }, // four dots before the first "/"
        { "example.org/a.b.c", "example.org/a.b.c", false }, // one dot
        { "a.b.c.d.e.f", "a.b.c.d.e.f", false }, // five dots
        { "www.example.org is here", "www.example.org is here", false },
        { "  \n www.example.org\t ", "https://www.example.org", true },
        { "plain words", "plain words", false },
        { "", "", false },
    };
    for (const auto& test : cases) {
        auto reading = QRCodeScannerViewController::classify(test.scanned);
        EXPECT_EQ(reading.text, test.text) << test.scanned;
        EXPECT_EQ(reading.isURL, test.isURL) << test.scanned;
    }
}

std::unique_ptr<platform::Bitmap> whiteBitmap()
{
    auto bitmap = platform::Bitmap::create(120, 120, 1, true);
    EXPECT_TRUE(bitmap);
    platform::GraphicsContext context(**bitmap);
    context.setFillColor(platform::Color::whiteColor());
    context.fillRect({ 0, 0, 120, 120 });
    // Moving the pointer leaves the bitmap itself where it is, so the graphics context, which is
    // destroyed only after the return value is made, still refers to a living object.
    return std::move(*bitmap);
}

// The bitmap is encoded and decoded again, so the detector gets an image that went through a file
// format. JPEG is lossy and blurs the edges of the code's squares, which PNG keeps exactly.
std::shared_ptr<platform::Image> encoded(const platform::Bitmap& bitmap, bool jpeg)
{
    auto data = jpeg ? platform::encodeJPEG(bitmap, 0.9) : platform::encodePNG(bitmap);
    EXPECT_TRUE(data);
    return *platform::Image::fromData(*data);
}

// Each text is read back from both formats. A picture without a code must give no value, which is
// different from a code with empty text.
TEST(QRCodeReading, ReadsTheCodeOfAPNGOrJPEGPicture)
{
    for (bool jpeg : { false, true }) {
        for (std::string text : { "https://example.org/qr", "Some text, with spaces" }) {
            auto code = platform::qrCodeBitmap(text, 6);
            ASSERT_TRUE(code);
            EXPECT_EQ(QRCodeScannerViewController::detectQRCode(*encoded(**code, jpeg)), text) << jpeg;
        }
    }
    EXPECT_EQ(QRCodeScannerViewController::detectQRCode(*encoded(*whiteBitmap(), false)), std::nullopt);
    EXPECT_EQ(QRCodeScannerViewController::detectQRCode(*platform::Image::drawn({ 1, 1 })), std::nullopt)
        << "a picture without pixels";
}

// scan() opens the scanner over a new presenter, and the handlers it passes record what they
// receive in opened and inserted. Those two lists are not emptied by scan(), so a test with
// several cases has to clear them itself.
class QRCodeScanner : public SettingsPanelTest {
protected:
    // A null image means scanning with the camera. A handler that is not wanted stays an empty
    // function, and which of the two are set decides what the result's button offers.
    QRCodeScannerViewController& scan(std::shared_ptr<platform::Image> image, bool withAddressHandler, bool withTextHandler)
    {
        QRCodeScannerViewController::OpenURLHandler open;
        if (withAddressHandler)
            open = [this](const WebURL& url) { opened.push_back(url.url().absoluteString()); };
        QRCodeScannerViewController::TextHandler insert;
        if (withTextHandler)
            insert = [this](const std::string& text) { inserted.push_back(text); };
        m_presenter = std::make_shared<platform::ViewController>();
        m_driver.reset();
        m_driver.emplace(m_presenter);
        // The local pointer ends with this function. The returned reference therefore stays good
        // only while the presentation keeps the scanner, so a test must not use it once the screen
        // has closed.
        auto scanner = QRCodeScannerViewController::instantiate(
            &admin(), *m_presenter, {}, true, std::move(image), std::move(open), std::move(insert));
        m_driver->settle();
        return *scanner;
    }
    std::shared_ptr<platform::Image> codeOf(std::string_view text)
    {
        return encoded(**platform::qrCodeBitmap(text, 6), false);
    }

    std::shared_ptr<platform::ViewController> m_presenter;
    std::vector<std::string> opened;
    std::vector<std::string> inserted;
};

TEST_F(QRCodeScanner, ThePicturesCodeIsShownUntrimmedAndActedOnByTheOpenersHandlers)
{
    struct Case {
        const char* code;
        bool addressHandler;
        bool textHandler;
        const char* button;
        std::vector<std::string> opened;
        std::vector<std::string> inserted;
    };
    const Case cases[] = {
        { " www.example.org ", true, false, "OpenAddress", { "https://www.example.org" }, {} },
        { "www.example.org", true, true, "OpenAddress", { "https://www.example.org" }, {} },
        { "www.example.org", false, true, "Insert", {}, { "https://www.example.org" } },
        { "two words", true, true, "Insert", {}, { "two words" } },
        // A code that names a scheme but is no address opens nothing.
        { "http://a b", true, false, "OpenAddress", {}, {} },
        // The test's user has no search engine: the search opens nothing.
        { "two words", true, false, "Search", {}, {} },
    };
    for (const auto& test : cases) {
        opened.clear();
        inserted.clear();
        auto& scanner = scan(codeOf(test.code), test.addressHandler, test.textHandler);
        ASSERT_TRUE(scanner.isShowingResult()) << test.code;
        EXPECT_EQ(scanner.resultText(), test.code);
        EXPECT_EQ(scanner.openButton().currentTitle(), test.button) << test.code;
        EXPECT_TRUE(scanner.scannerButton().isHidden()) << "a picture is not scanned again";
        m_driver->tap(scanner.openButton());
        EXPECT_EQ(opened, test.opened) << test.code;
        EXPECT_EQ(inserted, test.inserted) << test.code;
        EXPECT_EQ(m_driver->presented(), nullptr) << "the action ends the screen";
    }
}

TEST_F(QRCodeScanner, ScannedPlainTextSearchesWithTheDefaultEngine)
{
    // The engine's "%@" stands for the searched text, which is percent-encoded when it is put in:
    // "two words" becomes "two%20words". The finished address goes to the address handler and not
    // to the text handler.
    admin().searchEngines().setItems({ platform::Value(platform::Dictionary {
        { "title", platform::Value("Engine") }, { "url", platform::Value("https://engine.example/?q=%@") } }) });
    admin().searchEngines().setDefaultEngineIndex(0);
    auto& scanner = scan(codeOf("two words"), true, false);
    EXPECT_EQ(scanner.openButton().currentTitle(), "Search");
    m_driver->tap(scanner.openButton());
    EXPECT_EQ(opened, std::vector<std::string> { "https://engine.example/?q=two%20words" });
    EXPECT_TRUE(inserted.empty());
}

TEST_F(QRCodeScanner, APictureWithoutACodeOrNoCameraShowsItsFailure)
{
    struct Case {
        std::shared_ptr<platform::Image> image;
        const char* text;
    };
    // The second case has no picture, and the test sets up no cameras, so the scanner has nothing
    // to capture from. Both failures look alike apart from their text: a reddish background and
    // neither an open nor a scan button.
    const Case cases[] = { { encoded(*whiteBitmap(), false), "NoQRCodeInImage" }, { nullptr, "CameraAccessNotAvailable" } };
    for (const auto& test : cases) {
        auto& scanner = scan(test.image, true, false);
        ASSERT_TRUE(scanner.isShowingResult());
        EXPECT_EQ(scanner.resultText(), test.text);
        EXPECT_TRUE(scanner.openButton().isHidden());
        EXPECT_TRUE(scanner.scannerButton().isHidden());
        EXPECT_EQ(scanner.resultContainer().backgroundColor(), platform::Color::systemRed().withAlphaComponent(0.1));
        EXPECT_FALSE(scanner.switchCameraButton().isEnabled());
        EXPECT_TRUE(scanner.torchButton().isHidden()) << "no camera here has a torch";
    }
    EXPECT_TRUE(opened.empty());
}

TEST_F(QRCodeScanner, ACameraCodeReplacesTheFailureAndTheLastOfSeveralIsShown)
{
    // Without a camera the screen starts out showing its failure. The codes are then passed in
    // directly, and they must replace the text, bring back the button and remove the red
    // background.
    auto& scanner = scan(nullptr, true, false);
    scanner.didOutputMachineReadableCodes({ "first", "https://example.org/last" });
    EXPECT_EQ(scanner.resultText(), "https://example.org/last");
    EXPECT_TRUE(scanner.scannedStringIsURL());
    EXPECT_FALSE(scanner.openButton().isHidden());
    EXPECT_EQ(scanner.resultContainer().backgroundColor(), std::nullopt);
    m_driver->tap(scanner.scannerButton());
    EXPECT_EQ(scanner.scannedString(), std::nullopt) << "scanning again forgets the text";
}

bool hasKey(QRCodeScannerViewController& scanner, std::string_view input)
{
    // The commands are asked for on each call, because they depend on the cameras the scanner has
    // found.
    return std::ranges::any_of(scanner.keyCommands(), [&](const auto& command) { return command->input() == input; });
}

TEST_F(QRCodeScanner, TheFirstCameraScansUntilACodeArrivesAndScansAgainOnRequest)
{
    // The fake cameras have to be in place before scan(), because the scanner looks for cameras as
    // it opens. They count the openings and the sessions still running.
    FakeCameras cameras(2);
    auto& scanner = scan(nullptr, true, false);
    ASSERT_TRUE(scanner.isCapturing());
    EXPECT_FALSE(scanner.isShowingResult());
    EXPECT_EQ(cameras.opened, std::vector<std::string> { "camera0" });
    EXPECT_EQ(cameras.running, 1);
    auto* preview = scanner.capturePreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(scanner.cameraPreview().subviews().front().get(), preview) << "the picture lies under the rest";

    auto frame = platform::Image::drawn({ 4, 3 });
    cameras.output.frame(frame);
    // The preview must hold the very image the camera delivered, not merely one that looks like
    // it.
    EXPECT_EQ(preview->image(), frame);

    // The capture ends with the first code, and its preview is taken out of the view, so the
    // preview pointer must not be used from here on.
    cameras.output.codes({ "https://example.org/seen" });
    EXPECT_TRUE(scanner.isShowingResult());
    EXPECT_EQ(scanner.resultText(), "https://example.org/seen");
    EXPECT_FALSE(scanner.isCapturing());
    EXPECT_EQ(cameras.running, 0) << "a code ends the capture";
    EXPECT_TRUE(scanner.cameraPreview().subviews().empty());
    EXPECT_FALSE(scanner.scannerButton().isHidden());

    m_driver->tap(scanner.scannerButton());
    EXPECT_FALSE(scanner.isShowingResult());
    // Scanning again opens the camera a second time instead of reviving the stopped session, so
    // the same name is recorded twice.
    EXPECT_EQ(cameras.opened, (std::vector<std::string> { "camera0", "camera0" }));
    EXPECT_EQ(cameras.running, 1);

    closeViewController(scanner);
    m_driver->settle();
    EXPECT_EQ(cameras.running, 0) << "leaving the screen stops the camera";

    // The count is set back to zero so that it covers only the scan of the picture that follows.
    cameras.listings = 0;
    auto& picture = scan(codeOf("text"), true, false);
    EXPECT_TRUE(picture.isShowingResult());
    EXPECT_EQ(cameras.listings, 0) << "a picture's scan leaves the cameras alone";
    EXPECT_EQ(cameras.running, 0);
}

TEST_F(QRCodeScanner, SwitchingCamerasGoesRoundThemAndRestartsARunningCapture)
{
    struct Case {
        int cameras;
        std::vector<std::string> devicesAfterEachSwitch;
    };
    // After the last camera comes the first again: three cameras go from camera0 to 1, 2 and back
    // to 0. With a single one each switch ends at camera0, and neither the button nor the "c" key
    // is offered.
    const Case cases[] = {
        { 1, { "camera0", "camera0" } },
        { 3, { "camera1", "camera2", "camera0" } },
    };
    for (const auto& test : cases) {
        FakeCameras cameras(test.cameras);
        auto& scanner = scan(nullptr, true, false);
        bool switches = test.cameras > 1;
        EXPECT_EQ(scanner.switchCameraButton().isEnabled(), switches) << test.cameras;
        EXPECT_EQ(hasKey(scanner, "c"), switches) << test.cameras;
        EXPECT_FALSE(hasKey(scanner, "t")) << "desktop cameras have no torch";
        for (const auto& expected : test.devicesAfterEachSwitch) {
            scanner.switchCamera();
            ASSERT_TRUE(scanner.captureDevice()) << test.cameras;
            EXPECT_EQ(scanner.captureDevice()->uniqueID, expected) << test.cameras;
            // One running session after each switch shows that the former camera was stopped when
            // the next one was started.
            EXPECT_EQ(cameras.running, 1) << test.cameras;
        }
        // Without a running capture only the choice moves on; the next scan uses it.
        cameras.output.codes({ "text" });
        // The number of openings is noted before the switch, so that one caused by the switch
        // itself would show.
        auto opened = cameras.opened.size();
        scanner.switchCamera();
        EXPECT_EQ(cameras.opened.size(), opened) << test.cameras;
        m_driver->tap(scanner.scannerButton());
        // The loop ended on camera0 in both cases. The switch made while nothing was running moved
        // three cameras on to camera1, and a single one stayed at camera0.
        EXPECT_EQ(cameras.opened.back(), test.cameras > 1 ? "camera1" : "camera0") << test.cameras;
        // The fake cameras belong to this turn of the loop, so the screen has to be closed before
        // they go.
        closeViewController(scanner);
        m_driver->settle();
    }
}

TEST_F(QRCodeScanner, ACameraThatDoesNotOpenShowsThatItIsNotAvailable)
{
    FakeCameras cameras(1);
    // The camera is listed but can't be opened. That must end in the same message as having no
    // camera at all, without a button to scan again.
    cameras.opens = false;
    auto& scanner = scan(nullptr, true, false);
    EXPECT_FALSE(scanner.isCapturing());
    ASSERT_TRUE(scanner.isShowingResult());
    EXPECT_EQ(scanner.resultText(), "CameraAccessNotAvailable");
    EXPECT_TRUE(scanner.scannerButton().isHidden());
}

TEST_F(QRCodeScanner, ThePreviewFollowsTheSizeOfItsViewOnceTheLayoutHasSettled)
{
    FakeCameras cameras(1);
    auto& scanner = scan(nullptr, true, false);
    auto* preview = scanner.capturePreview();
    ASSERT_NE(preview, nullptr);
    // The capture started before the popover's first layout gave the picture's box its size.
    auto bounds = scanner.cameraPreview().bounds();
    // The height shows that the layout has given the box its size, so the difference checked next
    // comes from the preview lagging behind.
    EXPECT_EQ(bounds.height(), 200);
    EXPECT_NE(preview->frame(), bounds);
    // After 200 milliseconds the preview must still wait, and after 100 more it must have
    // followed. If the frame arriving in between started the wait afresh, the preview would still
    // have its old size at 300.
    m_clock.advance(std::chrono::milliseconds(200));
    platform::RunLoop::main().runUntilIdle();
    EXPECT_NE(preview->frame(), bounds) << "the preview waits for the size to settle";
    // Frames keep arriving meanwhile; they do not put the wait off.
    cameras.output.frame(platform::Image::drawn({ 640, 480 }));
    m_driver->settle();
    m_clock.advance(std::chrono::milliseconds(100));
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(preview->frame(), bounds);
    // The running session stops when the screen goes: before its cameras do.
    closeViewController(scanner);
    m_driver->settle();
}

// The real capture on a picture that stands in for a camera: its code reaches the handler.
TEST_F(QRCodeScanner, TheCodeOfARealCaptureReachesTheAddressHandler)
{
    auto standIn = standInCamera(m_root.path(), "https://example.org/from-camera");
    platform::GStreamerCaptureSystem cameras({ standIn });
    // The capture system is set before the scanner opens, which is when it looks for cameras. Only
    // a pointer to the local object is passed, so that object has to outlive its use.
    platform::CaptureSystem::setShared(&cameras);
    auto& scanner = scan(nullptr, true, false);
    // The cameras are listed off the main loop; the capture starts once they are in.
    EXPECT_FALSE(scanner.isCapturing());
    // Listing and capturing run outside the main loop, so the test has to keep waiting until the
    // result shows; settling once would not be enough.
    EXPECT_TRUE(runUntil([&] { return scanner.isShowingResult(); }));
    EXPECT_EQ(scanner.resultText(), "https://example.org/from-camera");
    EXPECT_FALSE(scanner.isCapturing());
    m_driver->tap(scanner.openButton());
    EXPECT_EQ(opened, std::vector<std::string> { "https://example.org/from-camera" });
    // The shared pointer is cleared before the local capture system is destroyed, or later tests
    // would find a dangling one. The checks above are EXPECTs, which don't leave the test early,
    // so a failed one still reaches this line.
    platform::CaptureSystem::setShared(nullptr);
}

} // namespace
} // namespace vu::test
