/*
 * Checks the drawing helpers mostly by reading pixels back: symbol lookup, progress ring, clock
 * face, scaling, framing, snapshots and the handler that serves icons for icon: addresses.
 * Expected positions are worked out from the same proportions of the body font as the drawing,
 * then probed for alpha or colour. Animation follows the fixture's manual clock, so it moves only
 * when a test advances it. Screen scale, missing symbols and the snapshot renderer are global
 * settings; a test that changes one puts it back before its checks, so that a failure cannot carry
 * over into later tests.
 */
#include "platform/foundation/Bundle.h"
#include "platform/foundation/URL.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/ImageRendering.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/web/URLSchemeTask.h"
#include "platform/web/WebView.h"
#include "platform/web/WebViewConfiguration.h"
#include "ui/controls/ControlsTestSupport.h"
#include "ui/controls/IconURLSchemeHandler.h"
#include "ui/controls/ImageRoutines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <numbers>

namespace vu::test {
namespace {

using platform::Bitmap;
using platform::Image;

std::shared_ptr<const Bitmap> pixelsOf(const std::shared_ptr<Image>& image)
{
    // Drawn at the image's own scale, so a point maps to a pixel by multiplying with that scale.
    // If drawing fails, the failure is recorded and null returned.
    auto pixels = platform::bitmapForImage(*image, image->scale());
    EXPECT_TRUE(pixels.has_value());
    return pixels ? *pixels : nullptr;
}

// Whether the drawn icon has ink at a point given in points.
bool inkAt(const Bitmap& bitmap, double x, double y)
{
    // Multiplied by the scale and cut to a whole pixel: 8.6 points at scale 2 give pixel 17. The
    // limit of 100 out of 255 ignores faint fringes of smoothed edges.
    return bitmap.pixel(static_cast<int>(x * bitmap.scale()), static_cast<int>(y * bitmap.scale())).alpha > 100;
}

platform::Date localDate(int hour, int minute)
{
    std::tm time {};
    time.tm_year = 125;
    time.tm_mon = 5;
    time.tm_mday = 3;
    time.tm_hour = hour;
    time.tm_min = minute;
    // A negative value lets mktime work out whether summer time applies, so the hour asked for is
    // the hour on the local clock in any time zone.
    time.tm_isdst = -1;
    return platform::Date::fromTimeIntervalSince1970(static_cast<double>(std::mktime(&time)));
}

// Adds nothing to the base; it gives these tests their suite name.
class ImageRoutines : public ControlsTest { };

TEST_F(ImageRoutines, FirstAvailableImageTakesSymbolsBeforeResources)
{
    // The empty and the unknown name are passed over, and the search stops at gear although
    // person.2 exists too.
    EXPECT_EQ(firstAvailableImage({ "", "no.such.name", "gear", "person.2" })->name(), "gear");
    EXPECT_EQ(firstAvailableImage({ "gear" })->kind(), Image::Kind::Symbol);
    EXPECT_FALSE(firstAvailableImage({ "", "no.such.name" }));
    EXPECT_FALSE(firstAvailableImage({}));
}

TEST_F(ImageRoutines, AvatarFallsBackToTheGroupSymbolWithoutWeight)
{
    auto user = makeUser();
    auto avatar = userAvatarImage(*user, 7, false);
    // A custom user without a picture shows its kind's template symbol, which takes the weight.
    if (avatar->kind() == Image::Kind::Symbol && avatar->name() != "person.2")
        EXPECT_EQ(avatar->symbolWeight(), 7);
    // Hides the symbol the avatar would use, which forces the fallback. The list is emptied again
    // right after the call.
    Image::setMissingSystemSymbols({ "person.crop.circle" });
    auto fallback = userAvatarImage(*user, 7, false);
    Image::setMissingSystemSymbols({});
    EXPECT_EQ(fallback->name(), "person.2");
    EXPECT_EQ(fallback->symbolWeight(), 0);
}

TEST_F(ImageRoutines, ProgressRingFillsFromTheTopByItsValue)
{
    double side = platform::Font::preferredFont(platform::Font::TextStyle::Body).pointSize * 1.1;
    auto half = textImage(52, 0, false);
    // The side is rounded up to whole pixels at scale 2. With a 17 point font it is 18.7 points,
    // so 37.4 pixels become 38 and the image measures 19 points.
    EXPECT_EQ(half->size(), (platform::Size { std::ceil(side * 2) / 2, std::ceil(side * 2) / 2 }));
    EXPECT_EQ(half->renderingMode(), Image::RenderingMode::AlwaysTemplate);
    auto halfPixels = pixelsOf(half);
    // The middle of the ring's stroke, so that a probe does not hit a smoothed edge.
    double radius = side / 2 - side * 1.3 / 17;
    platform::Point centre { side / 2, side / 2 + 0.5 };
    auto onRing = [&](const Bitmap& bitmap, double degrees) {
        // Degrees run clockwise from the top: sine gives x and minus cosine gives y, as y grows
        // downwards. So 90 is the right side and 270 the left.
        double a = degrees * std::numbers::pi / 180;
        return bitmap.pixel(static_cast<int>((centre.x + radius * std::sin(a)) * 2), static_cast<int>((centre.y - radius * std::cos(a)) * 2)).alpha;
    };
    // The right half is drawn fully, the left half only faintly (the 30 % track).
    EXPECT_GT(onRing(*halfPixels, 90), 200);
    // 30 % of 255 is about 76, which lies between the two limits. A filled left half fails the
    // upper one, a missing track the lower one.
    EXPECT_LT(onRing(*halfPixels, 270), 120);
    EXPECT_GT(onRing(*halfPixels, 270), 20);
    auto full = pixelsOf(textImage(102, 0, false));
    EXPECT_GT(onRing(*full, 270), 200);
    // The arrow's shaft runs down the middle.
    EXPECT_TRUE(inkAt(*full, centre.x, centre.y));
}

TEST_F(ImageRoutines, DashedRingTurnsWithTime)
{
    auto before = pixelsOf(textImage(0, 5, false));
    // Both calls pass the same arguments, so a difference between the pictures can come only from
    // the clock.
    m_clock.advance(std::chrono::milliseconds(1500));
    auto after = pixelsOf(textImage(0, 5, false));
    bool differs = false;
    for (int y = 0; y < before->pixelHeight() && !differs; ++y) {
        for (int x = 0; x < before->pixelWidth() && !differs; ++x)
            differs = before->pixel(x, y) != after->pixel(x, y);
    }
    EXPECT_TRUE(differs);
}

TEST_F(ImageRoutines, ClockHandsPointAtTheHourAndMinute)
{
    double side = platform::Font::preferredFont(platform::Font::TextStyle::Body).pointSize * 1.1;
    platform::Point centre { side / 2, side / 2 };
    // The turn is a fraction of a full circle, clockwise from the top. The probe sits at nine
    // tenths of the hand's length, because the very end may be smoothed away.
    auto handTip = [&](double length, double turn) {
        double a = turn * 2 * std::numbers::pi;
        return platform::Point { centre.x + length * 0.9 * std::sin(a), centre.y - length * 0.9 * std::cos(a) };
    };
    auto afternoon = pixelsOf(squareTextImage(localDate(15, 30)));
    // 30 of 60 minutes is half a turn, straight down.
    auto minuteTip = handTip(0.3 * side, 0.5);
    // 15:30 is half past three, so the hour hand stands midway between 3 and 4, at 3.5 of 12.
    auto hourTip = handTip(0.2 * side, 3.5 / 12);
    EXPECT_TRUE(inkAt(*afternoon, minuteTip.x, minuteTip.y));
    EXPECT_TRUE(inkAt(*afternoon, hourTip.x, hourTip.y));
    auto straightUp = handTip(0.3 * side, 0);
    // Proves that ink shows where a hand is and not all over the face.
    EXPECT_FALSE(inkAt(*afternoon, straightUp.x, straightUp.y));

    auto night = pixelsOf(squareTextImage(localDate(0, 15)));
    auto quarterHour = handTip(0.3 * side, 0.25);
    EXPECT_TRUE(inkAt(*night, quarterHour.x, quarterHour.y));
    // Hour 0 counts as twelve: at 0:15 the hand has moved a quarter of an hour step, 7.5 degrees
    // past the top.
    auto nearlyUp = handTip(0.2 * side, 0.25 / 12);
    EXPECT_TRUE(inkAt(*night, nearlyUp.x, nearlyUp.y));
}

TEST_F(ImageRoutines, ScalingFramingAndFlattening)
{
    auto bitmap = *Bitmap::create(2, 2, 1);
    bitmap->setPixel(0, 0, { 255, 0, 0, 255 });
    bitmap->setPixel(1, 1, { 0, 0, 255, 128 });
    std::shared_ptr<const Bitmap> pixels = std::move(bitmap);
    auto image = platform::imageFromBitmap(pixels);

    EXPECT_EQ(scaledImage(image, { 2, 2 }, std::nullopt, false, true), image) << "its own size: the very same image";
    // Naming a scale asks for a new image even though the size is unchanged.
    EXPECT_NE(scaledImage(image, { 2, 2 }, 3.0, false, true), image);

    // Eight times larger without smoothing keeps hard pixel edges.
    auto big = pixelsOf(scaledImage(image, { 16, 16 }, std::nullopt, false, false));
    EXPECT_EQ(big->pixelWidth(), 16);
    // Each source pixel becomes a block of 8 by 8. Pixel (7, 7) is the last of the red block, and
    // (8, 0) the first of the transparent one beside it.
    EXPECT_EQ(big->pixel(7, 7), (Bitmap::Pixel { 255, 0, 0, 255 }));
    EXPECT_EQ(big->pixel(8, 0).alpha, 0);

    platform::Screen::setMainScale(2);
    auto framed = imageWithWhiteBackground(image, false, 3);
    platform::Screen::setMainScale(1);
    // 2 points of picture plus a border of 3 on either side.
    EXPECT_EQ(framed->size(), (platform::Size { 8, 8 }));
    EXPECT_EQ(framed->scale(), 2);
    auto framedPixels = pixelsOf(framed);
    EXPECT_EQ(framedPixels->pixel(0, 0), (Bitmap::Pixel { 255, 255, 255, 255 }));
    // The border of 3 points takes 6 pixels at scale 2, so pixel 6 is the first one of the
    // picture.
    EXPECT_EQ(framedPixels->pixel(6, 6), (Bitmap::Pixel { 255, 0, 0, 255 }));

    auto flat = pixelsOf(renderImage(image));
    EXPECT_TRUE(flat->isOpaque());
    EXPECT_EQ(flat->pixel(0, 1).alpha, 255) << "transparent areas lose their transparency";
}

// The start page's fallback picture enlarges the bookmark symbol to 128 points.
TEST_F(ImageRoutines, ASymbolScaledUpIsDrawnAtItsNewSizeNotBlurred)
{
    auto symbol = Image::systemImage("bookmark");
    ASSERT_TRUE(symbol);
    // Small enough that 128 points at least doubles it; otherwise blurring might not show and the
    // comparison would prove little.
    ASSERT_LT(symbol->size().width, 64);
    auto scaled = pixelsOf(scaledImage(symbol, { 128, 128 }, 1.0, false, true));
    auto direct = pixelsOf(symbol->withSymbolSize({ 128, 128 }));
    ASSERT_TRUE(scaled && direct);
    ASSERT_EQ(scaled->pixelWidth(), direct->pixelWidth());
    int differing = 0;
    for (int y = 0; y < direct->pixelHeight(); ++y) {
        // Compares coverage only, and lets it differ by up to 2 of 255 for rounding.
        for (int x = 0; x < direct->pixelWidth(); ++x)
            differing += std::abs(scaled->pixel(x, y).alpha - direct->pixel(x, y).alpha) > 2;
    }
    EXPECT_EQ(differing, 0) << "the edges of the symbol enlarged from its own size are soft";
}

TEST_F(ImageRoutines, SnapshotShowsAHiddenViewAndCapsTheScaleAtTwo)
{
    auto view = std::make_shared<platform::View>(platform::Rect { {}, { 30, 20 } });
    view->setHidden(true);
    bool wasShownWhileRendered = false;
    // Notes whether the view is visible at the moment of drawing. It writes to a local through a
    // reference, so it is removed once the snapshot is taken.
    platform::Screen::setSnapshotRenderer([&](platform::View& shown, double scale) {
        wasShownWhileRendered = !shown.isHidden();
        return Image::drawn(shown.frame().size, scale);
    });
    platform::Screen::setMainScale(3);
    auto snapshot = snapshotImage(*view);
    platform::Screen::setMainScale(1);
    platform::Screen::setSnapshotRenderer({});
    EXPECT_TRUE(wasShownWhileRendered);
    EXPECT_TRUE(view->isHidden());
    // The screen's scale of 3 is cut to 2, while the size in points stays that of the view.
    EXPECT_EQ(snapshot->scale(), 2);
    EXPECT_EQ(snapshot->size(), (platform::Size { 30, 20 }));
}

// Gathers what the handler sends for one request. On success error stays empty; finished tells an
// answer that ended from one that never came.
struct IconAnswer {
    std::shared_ptr<const platform::URLResponse> response;
    platform::Data data;
    std::optional<platform::Error> error;
    bool finished { false };
};

IconAnswer askForIcon(std::string_view address, platform::Color tint = platform::Color::systemBlue())
{
    auto webView = platform::WebView::create({ {}, { 100, 100 } }, platform::WebViewConfiguration {});
    webView->setTintColor(tint);
    IconAnswer answer;
    auto url = platform::URL::create(address, platform::URL::InvalidCharacters::Reject);
    EXPECT_TRUE(url) << address;
    auto task = std::make_shared<platform::URLSchemeTask>(platform::URLRequest(*url),
        platform::URLSchemeTask::Client {
            [&](auto response) { answer.response = std::move(response); },
            [&](platform::Data data) { answer.data.insert(answer.data.end(), data.begin(), data.end()); },
            [&](std::optional<platform::Error> error) {
                answer.error = std::move(error);
                answer.finished = true;
            },
        });
    // The handler is a temporary and the callbacks write into a local, so the whole answer has to
    // arrive during this call. Callers assert finished before they look at the rest.
    IconURLSchemeHandler().startURLSchemeTask(*webView, task);
    return answer;
}

TEST_F(ImageRoutines, IconSchemeAnswersTheFirstNameThatGivesAnImageInTheTint)
{
    // A single name, a list whose first name gives nothing, and the same list with its comma
    // percent-encoded; all three must lead to the gear.
    for (auto address : { "icon:gear", "icon:nosuchname,gear", "icon:nosuchname%2Cgear" }) {
        auto answer = askForIcon(address, platform::Color(1, 0, 0));
        ASSERT_TRUE(answer.finished) << address;
        EXPECT_FALSE(answer.error) << address;
        ASSERT_TRUE(answer.response) << address;
        EXPECT_EQ(answer.response->mimeType(), "image/png");
        EXPECT_EQ(answer.response->expectedContentLength(), static_cast<std::int64_t>(answer.data.size()));
        auto picture = platform::decodeImage(answer.data);
        ASSERT_TRUE(picture) << address;
        EXPECT_EQ((*picture)->size(), Image::systemImage("gear")->size()) << "not resized";
        bool sawTint = false;
        for (int y = 0; y < (*picture)->pixelHeight(); ++y) {
            for (int x = 0; x < (*picture)->pixelWidth(); ++x) {
                auto pixel = (*picture)->pixel(x, y);
                // Partly covered edge pixels may not keep the exact colour, so only opaque ones
                // are compared. sawTint keeps the test from passing when there are none.
                if (pixel.alpha == 255) {
                    sawTint = true;
                    EXPECT_EQ(pixel, (Bitmap::Pixel { 255, 0, 0, 255 }));
                }
            }
        }
        EXPECT_TRUE(sawTint) << address;
    }
}

TEST_F(ImageRoutines, IconSchemeFailsWith404ForNamesThatGiveNoImageOrLeadElsewhere)
{
    // An unknown name, no name, and forms that are paths or hosts rather than plain names,
    // including slashes and backslashes that appear only after percent-decoding. Each ends in an
    // error without any response before it.
    for (auto address : { "icon:nosuchname", "icon:", "icon:..%2F..%2Fetc%2Fpasswd", "icon://gear", "icon:images/gear",
             "icon:..%5Cgear" }) {
        auto answer = askForIcon(address);
        ASSERT_TRUE(answer.finished) << address;
        ASSERT_TRUE(answer.error) << address;
        EXPECT_EQ(answer.error->code, 404) << address;
        EXPECT_EQ(answer.error->domain, platform::Bundle::reverseDomainPrefix() + ".pageload.error");
        EXPECT_FALSE(answer.response) << address;
    }
}

} // namespace
} // namespace vu::test
