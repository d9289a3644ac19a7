// The QR code scanner: how a scanned text is read, pictures with and without a code, and what the
// result's action does for each kind of opener.

#include "settingsui/SettingsTestSupport.h"

#include "addressbar/url/WebURL.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/QRCode.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "settingsui/QRCodeScannerViewController.h"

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
        // Text and kind are checked separately, since an address without a scheme changes its text
        // while plain words come back as they were.
        EXPECT_EQ(reading.text, test.text) << test.scanned;
        EXPECT_EQ(reading.isURL, test.isURL) << test.scanned;
    }
}

// Gives a picture that has pixels but no code. It is painted white explicitly, so the test does
// not depend on what a new bitmap contains. The caller owns the result.
std::unique_ptr<platform::Bitmap> whiteBitmap()
{
    auto bitmap = platform::Bitmap::create(120, 120, 1, true);
    EXPECT_TRUE(bitmap);
    platform::GraphicsContext context(**bitmap);
    context.setFillColor(platform::Color::whiteColor());
    context.fillRect({ 0, 0, 120, 120 });
    return std::move(*bitmap);
}

// Sends the bitmap through a real encoder and decoder, so that detection works on a picture loaded
// from data, as it would be from a picture file.
std::shared_ptr<platform::Image> encoded(const platform::Bitmap& bitmap, bool jpeg)
{
    auto data = jpeg ? platform::encodeJPEG(bitmap, 0.9) : platform::encodePNG(bitmap);
    EXPECT_TRUE(data);
    return *platform::Image::fromData(*data);
}

TEST(QRCodeReading, ReadsTheCodeOfAPNGOrJPEGPicture)
{
    // Two formats times two texts make four rounds. JPEG is lossy, so those rounds also show that
    // the code is still read after compression at quality 0.9.
    for (bool jpeg : { false, true }) {
        for (std::string text : { "https://example.org/qr", "Some text, with spaces" }) {
            auto code = platform::qrCodeBitmap(text, 6);
            ASSERT_TRUE(code);
            EXPECT_EQ(QRCodeScannerViewController::detectQRCode(*encoded(**code, jpeg)), text) << jpeg;
        }
    }
    // A picture without a code gives no value rather than an empty string, which keeps "nothing
    // found" apart from a code with empty text.
    EXPECT_EQ(QRCodeScannerViewController::detectQRCode(*encoded(*whiteBitmap(), false)), std::nullopt);
    EXPECT_EQ(QRCodeScannerViewController::detectQRCode(*platform::Image::drawn({ 1, 1 })), std::nullopt)
        << "a picture without pixels";
}

class QRCodeScanner : public SettingsPanelTest {
protected:
    // Presents a scanner for one kind of opener. A handler that is not wanted stays an empty
    // function, which is how the scanner learns what the opener can do. A null image leads to the
    // camera instead of a picture. The returned reference does not own the scanner, so a test
    // should stop using it once scan is called again.
    QRCodeScannerViewController& scan(std::shared_ptr<platform::Image> image, bool withAddressHandler, bool withTextHandler)
    {
        QRCodeScannerViewController::OpenURLHandler open;
        if (withAddressHandler)
            open = [this](const WebURL& url) { opened.push_back(url.url().absoluteString()); };
        QRCodeScannerViewController::TextHandler insert;
        if (withTextHandler)
            insert = [this](const std::string& text) { inserted.push_back(text); };
        m_presenter = std::make_shared<platform::ViewController>();
        // The old driver goes before a new one is built over the fresh presenter, so a loop round
        // does not start with the previous round's screen still presented.
        m_driver.reset();
        m_driver.emplace(m_presenter);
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
    // The handlers passed by scan append to these two logs. They belong to the fixture and outlast
    // a single scan, so a test that scans repeatedly clears them between rounds.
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
    // The button depends on text and handlers together. An address with an address handler gives
    // OpenAddress, even if text could be inserted too; otherwise a text handler gives Insert; with
    // neither match, Search is left. "two words" with both handlers is therefore inserted.
    const Case cases[] = {
        { " www.example.org ", true, false, "OpenAddress", { "https://www.example.org" }, {} },
        { "www.example.org", true, true, "OpenAddress", { "https://www.example.org" }, {} },
        { "www.example.org", false, true, "Insert", {}, { "https://www.example.org" } },
        { "two words", true, true, "Insert", {}, { "two words" } },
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
        // The tap comes after the checks on the scanner because the action closes its screen; what
        // follows reads the logs and the driver.
        m_driver->tap(scanner.openButton());
        EXPECT_EQ(opened, test.opened) << test.code;
        EXPECT_EQ(inserted, test.inserted) << test.code;
        EXPECT_EQ(m_driver->presented(), nullptr) << "the action ends the screen";
    }
}

TEST_F(QRCodeScanner, APictureWithoutACodeOrNoCameraShowsItsFailure)
{
    struct Case {
        std::shared_ptr<platform::Image> image;
        const char* text;
    };
    // Both failures use the result area for their message: a picture in which no code is found,
    // and a null picture, which needs a camera that is not available here.
    const Case cases[] = { { encoded(*whiteBitmap(), false), "NoQRCodeInImage" }, { nullptr, "CameraAccessNotAvailable" } };
    for (const auto& test : cases) {
        auto& scanner = scan(test.image, true, false);
        ASSERT_TRUE(scanner.isShowingResult());
        EXPECT_EQ(scanner.resultText(), test.text);
        EXPECT_TRUE(scanner.openButton().isHidden());
        EXPECT_TRUE(scanner.scannerButton().isHidden());
        // The faint red background marks a failure. The next test shows that it is cleared when a
        // code arrives.
        EXPECT_EQ(scanner.resultContainer().backgroundColor(), platform::Color::systemRed().withAlphaComponent(0.1));
        EXPECT_FALSE(scanner.switchCameraButton().isEnabled());
        EXPECT_TRUE(scanner.torchButton().isHidden()) << "no camera here has a torch";
    }
    EXPECT_TRUE(opened.empty());
}

TEST_F(QRCodeScanner, ACameraCodeReplacesTheFailureAndTheLastOfSeveralIsShown)
{
    // Begins in the failure state of a missing camera, so the checks below also prove that a later
    // code clears the message, the colour and the hidden button.
    auto& scanner = scan(nullptr, true, false);
    // Two codes arrive in one delivery. The last one wins, and as it has a scheme it is also
    // classified as an address.
    scanner.didOutputMachineReadableCodes({ "first", "https://example.org/last" });
    EXPECT_EQ(scanner.resultText(), "https://example.org/last");
    EXPECT_TRUE(scanner.scannedStringIsURL());
    EXPECT_FALSE(scanner.openButton().isHidden());
    EXPECT_EQ(scanner.resultContainer().backgroundColor(), std::nullopt);
    m_driver->tap(scanner.scannerButton());
    EXPECT_EQ(scanner.scannedString(), std::nullopt) << "scanning again forgets the text";
}

} // namespace
} // namespace vu::test
