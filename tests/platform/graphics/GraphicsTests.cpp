/*
 * Exercises the graphics layer by making pictures, passing them through it and reading single
 * pixels back. The drawing tests paint on canvases from makeBitmap, and the codec tests encode and
 * decode such canvases, read fixture files or assemble a file's bytes by hand. Symbol tests go
 * from Image::systemImage through bitmapForImage and look at the opaque pixels that come out; code
 * tests draw a QR or bar code and ask the reader for its text. The tests share no fixture object,
 * but drawn symbols and loaded modules stay in the process from one test to the next.
 */
#include "platform/foundation/PropertyList.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/ImageRendering.h"
#include "platform/graphics/QRCode.h"
#include "platform/graphics/backend/CodeBackends.h"
#include "platform/graphics/backend/PDFBackend.h"
#include "platform/graphics/backend/SVGBackend.h"
#include "platform/ui/Image.h"
#include "support/SourcePaths.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>

namespace {

using namespace platform;
using Pixel = Bitmap::Pixel;

// Width and height are in pixels, and the scale says how many of them make a point. Pass only
// sizes that Bitmap::create accepts: the check records a failure without ending the test, and the
// result is dereferenced right after it.
std::shared_ptr<Bitmap> makeBitmap(int width, int height, double scale = 1, bool opaque = false)
{
    auto bitmap = Bitmap::create(width, height, scale, opaque);
    EXPECT_TRUE(bitmap.has_value());
    return std::move(*bitmap);
}

std::filesystem::path fixture(std::string_view name)
{
    return vu::test::fixturesDirectory() / "images" / name;
}

TEST(Bitmap, HoldsPixelsAndRefusesImpossibleSizes)
{
    auto bitmap = makeBitmap(4, 2, 2);
    // Four by two pixels at scale 2 are two by one points; size() speaks in points, while pixel()
    // and setPixel() take pixel positions.
    EXPECT_EQ(bitmap->size(), (Size { 2, 1 }));
    EXPECT_FALSE(bitmap->hasContent());
    bitmap->setPixel(3, 1, { 200, 100, 50, 255 });
    EXPECT_EQ(bitmap->pixel(3, 1), (Pixel { 200, 100, 50, 255 }));
    EXPECT_TRUE(bitmap->hasContent());

    // A side of zero, a side beyond the limit and a scale of zero are refused one at a time, with
    // the other arguments kept valid so that each refusal has a single cause.
    EXPECT_FALSE(Bitmap::create(0, 10));
    EXPECT_FALSE(Bitmap::create(100000, 10));
    EXPECT_FALSE(Bitmap::create(10, 10, 0));
    // The overload that takes points multiplies by the scale: 2.5 points at scale 2 give 5 whole
    // pixels.
    EXPECT_EQ((*Bitmap::create(Size { 2.5, 1 }, 2))->pixelWidth(), 5);
}

TEST(Bitmap, ALargeBitmapIsEmptyAndDrawnIntoLikeASmallOne)
{
    // Tens of megabytes: memory of another kind than a small picture's.
    for (bool opaque : { false, true }) {
        // 3001 x 2000 pixels of four bytes each come to about 24 million bytes.
        auto bitmap = makeBitmap(3001, 2000, 1, opaque);
        // An opaque bitmap starts as black with alpha 255, and that still counts as having no
        // content, so hasContent() cannot be replaced by a look at alpha alone.
        EXPECT_FALSE(bitmap->hasContent()) << opaque;
        GraphicsContext context(*bitmap);
        context.setFillColor(Color(0, 1, 0));
        // The rectangle covers just the last pixel of the last row, which proves that the far end
        // of the memory is reachable and that rows are addressed correctly.
        context.fillRect({ { 3000, 1999 }, { 1, 1 } });
        EXPECT_EQ(bitmap->pixel(3000, 1999), (Pixel { 0, 255, 0, 255 })) << opaque;
        // The neighbour shows the untouched background: transparent black in a bitmap with alpha,
        // solid black in an opaque one.
        EXPECT_EQ(bitmap->pixel(2999, 1999), (Pixel { 0, 0, 0, std::uint8_t(opaque ? 255 : 0) })) << opaque;
        EXPECT_TRUE(bitmap->hasContent()) << opaque;
    }
}

TEST(GraphicsContext, FillsStrokesAndDrawsInPointsAtTheBitmapsScale)
{
    auto bitmap = makeBitmap(20, 20, 2);
    GraphicsContext context(*bitmap);
    context.setFillColor(Color(1, 0, 0));
    context.fillRect({ { 0, 0 }, { 5, 10 } });
    // The rectangle of 5 x 10 points covers columns 0 to 9 and rows 0 to 19, so this is its last
    // corner, and column 10 below is the first one outside.
    EXPECT_EQ(bitmap->pixel(9, 19), (Pixel { 255, 0, 0, 255 }));
    EXPECT_EQ(bitmap->pixel(10, 0).alpha, 0) << "5 points are 10 pixels";

    context.setStrokeColor(Color(0, 0, 1));
    // The stroke lies half on each side of its path: 2 points around y = 5 reach from 4 to 6,
    // which are pixel rows 8 to 11. The line runs from column 10 to 19, so pixel 15,10 is well
    // inside.
    context.setLineWidth(2);
    context.moveTo({ 5, 5 });
    context.lineTo({ 10, 5 });
    context.strokePath();
    EXPECT_EQ(bitmap->pixel(15, 10), (Pixel { 0, 0, 255, 255 }));

    auto target = makeBitmap(40, 40);
    GraphicsContext into(*target);
    // Without smoothing each source pixel becomes a plain 2 x 2 block. Blending would mix colours
    // along edges and make exact comparisons depend on the filter.
    into.setSmoothing(false);
    into.drawBitmap(*bitmap, { { 0, 0 }, { 40, 40 } });
    // The source is red in its left half, so the bottom left corner of the enlarged copy is red,
    // while the top right one comes from a pixel that neither the fill nor the stroke touched.
    EXPECT_EQ(target->pixel(0, 39), (Pixel { 255, 0, 0, 255 }));
    EXPECT_EQ(target->pixel(39, 0).alpha, 0);
}

TEST(ImageCodec, PNGKeepsEveryPixelAndJPEGFollowsItsQuality)
{
    auto bitmap = makeBitmap(64, 64);
    for (int y = 0; y < 64; ++y) {
        // Red follows x and green follows y, so swapped axes or shifted rows change the colours.
        // The factor 4 keeps the largest value at 63 * 4 = 252, within a byte.
        for (int x = 0; x < 64; ++x)
            bitmap->setPixel(x, y, { static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 4), 90, 255 });
    }
    // One fully transparent pixel checks that PNG carries alpha. Only its alpha is compared after
    // decoding, as a colour under zero alpha is not visible.
    bitmap->setPixel(0, 0, { 10, 20, 30, 0 });
    auto png = encodePNG(*bitmap);
    ASSERT_TRUE(png);
    EXPECT_EQ(sniffImageFormat(*png), ImageFormat::PNG);
    // The scale is the caller's choice and does not change the pixels: 64 of them at scale 2 are
    // 32 points.
    auto decoded = decodeImage(*png, 2);
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ((*decoded)->size(), (Size { 32, 32 }));
    EXPECT_EQ((*decoded)->pixel(40, 12), bitmap->pixel(40, 12));
    EXPECT_EQ((*decoded)->pixel(0, 0).alpha, 0);

    auto best = encodeJPEG(*bitmap, 1);
    auto worst = encodeJPEG(*bitmap, 0.1);
    ASSERT_TRUE(best && worst);
    EXPECT_EQ(sniffImageFormat(*best), ImageFormat::JPEG);
    EXPECT_LT(worst->size(), best->size());
    auto photo = decodeImage(*best);
    ASSERT_TRUE(photo);
    auto pixel = (*photo)->pixel(40, 12);
    // Pixel 40,12 was set to red 40 * 4 = 160 and green 12 * 4 = 48. JPEG is lossy even at its
    // best quality, hence the tolerance of 4; it has no alpha, so the result is solid.
    EXPECT_NEAR(pixel.red, 160, 4);
    EXPECT_NEAR(pixel.green, 48, 4);
    EXPECT_EQ(pixel.alpha, 255);
}

TEST(ImageCodec, DecodesTheLargestIconOfAnICOAndTheFirstFrameOfAGIF)
{
    auto icon = decodeImageFile(fixture("favicon.ico"));
    ASSERT_TRUE(icon) << icon.error().message;
    EXPECT_EQ((*icon)->pixelWidth(), 32);
    EXPECT_EQ((*icon)->pixel(5, 5), (Pixel { 0, 0, 255, 255 }));

    auto gif = decodeImageFile(fixture("two-rows.gif"));
    ASSERT_TRUE(gif) << gif.error().message;
    EXPECT_EQ((*gif)->pixelWidth(), 4);
    // Row 0 is read at its last column and row 1 at its first, so both ends of a row are covered
    // as well as the order of the rows.
    EXPECT_EQ((*gif)->pixel(3, 0), (Pixel { 255, 0, 0, 255 }));
    EXPECT_EQ((*gif)->pixel(0, 1), (Pixel { 0, 255, 0, 255 }));
}

// Most sites' favicons keep their pictures as PNG entries of the icon file, which GTK's icon
// decoder refuses ("Compressed icons are not supported").
TEST(ImageCodec, AnIconWhoseEntriesArePNGShowsItsLargestEntry)
{
    // Gives the PNG bytes of a square in one colour; the colour later tells which entry of the
    // icon file was decoded.
    auto entry = [](int side, Pixel colour) {
        auto bitmap = makeBitmap(side, side);
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x)
                bitmap->setPixel(x, y, colour);
        }
        return *encodePNG(*bitmap);
    };
    // An icon file: its header, a directory entry for each picture, then the pictures.
    auto icon = [](const std::vector<std::pair<int, Data>>& pictures, std::uint32_t offsetShift = 0) {
        // The six bytes are three little-endian 16-bit numbers: zero, the type 1 for an icon, and
        // the count of pictures, whose high byte stays 0 here.
        Data bytes { 0, 0, 1, 0, static_cast<std::uint8_t>(pictures.size()), 0 };
        // Appends the lowest byte first, as the icon format wants: little(32, 2) adds 32 and then
        // 0.
        auto little = [&](std::uint32_t value, int length) {
            for (int index = 0; index < length; ++index)
                bytes.push_back(static_cast<std::uint8_t>(value >> (8 * index)));
        };
        // The first picture starts after the 6-byte header and 16 bytes of directory for each
        // picture: at 22 for one picture, at 54 for three. The loop then moves the offset on by
        // each picture's length, so the pictures must be appended in the directory's order.
        auto offset = static_cast<std::uint32_t>(6 + 16 * pictures.size());
        for (auto& [side, png] : pictures) {
            bytes.push_back(static_cast<std::uint8_t>(side == 256 ? 0 : side));
            bytes.push_back(static_cast<std::uint8_t>(side == 256 ? 0 : side));
            bytes.insert(bytes.end(), { 0, 0 });
            // One colour plane and 32 bits a pixel, followed by the picture's length and its place
            // in the file, fill the 16 bytes of the entry.
            little(1, 2);
            little(32, 2);
            little(static_cast<std::uint32_t>(png.size()), 4);
            // The shift falsifies only the number in the directory, not the place of the picture:
            // with a shift of 1000 the single picture at 22 is announced at 1022.
            little(offset + offsetShift, 4);
            offset += static_cast<std::uint32_t>(png.size());
        }
        for (auto& [side, png] : pictures)
            bytes.insert(bytes.end(), png.begin(), png.end());
        return bytes;
    };
    Pixel red { 220, 0, 0, 255 };
    Pixel green { 0, 200, 0, 255 };

    auto one = decodeImage(icon({ { 32, entry(32, red) } }));
    ASSERT_TRUE(one) << one.error().message;
    EXPECT_EQ((*one)->pixelWidth(), 32);
    EXPECT_EQ((*one)->pixel(5, 5), red);

    // The largest entry, wherever it stands in the directory; a side of 256 is written as 0.
    auto two = decodeImage(icon({ { 16, entry(16, red) }, { 256, entry(256, green) }, { 48, entry(48, red) } }));
    ASSERT_TRUE(two) << two.error().message;
    EXPECT_EQ((*two)->pixelWidth(), 256);
    EXPECT_EQ((*two)->pixel(100, 100), green);

    // An entry said to lie past the file's end is no picture, and no read past it.
    EXPECT_FALSE(decodeImage(icon({ { 32, entry(32, red) } }, 1000)));
}

TEST(ImageCodec, RefusesWhatIsNotAKnownPictureAndBrokenOnes)
{
    auto png = *encodePNG(*makeBitmap(8, 8));
    struct Case {
        const char* name;
        Data bytes;
    };
    // Forty bytes hold the 8-byte PNG signature and the whole 25-byte header chunk, so the file is
    // recognised as a PNG but breaks off 7 bytes into the next chunk.
    Data truncated(png.begin(), png.begin() + 40);
    // A header that claims a picture of 100,000 pixels a side.
    Data huge = png;
    // Bytes 16 to 19 of a PNG are its width, highest byte first: 0x000186a0 is 100,000.
    huge[16] = 0, huge[17] = 1, huge[18] = 0x86, huge[19] = 0xa0;
    Data text { 'h', 'e', 'l', 'l', 'o' };
    Data bmp { 'B', 'M', 0, 0, 0, 0 };
    for (auto& [name, bytes] : std::vector<Case> { { "truncated", truncated }, { "huge", huge }, { "text", text },
             { "bmp, a format not chosen", bmp }, { "empty", {} } }) {
        auto result = decodeImage(bytes);
        // The huge picture may be refused or come back within 16384 pixels of width; both keep the
        // claimed size from deciding how much is allocated. The other cases must fail outright.
        EXPECT_TRUE(!result || (*result)->pixelWidth() <= 16384) << name;
        if (std::string_view(name) != "huge") {
            EXPECT_FALSE(result) << name;
        }
    }
    EXPECT_FALSE(decodeImageFile(fixture("no-such-file.png")));
}

TEST(ImageRendering, SymbolsComeFromTheIconThemeInTheirTint)
{
    auto gear = Image::systemImage("gear");
    ASSERT_TRUE(gear);
    EXPECT_EQ(gear->iconName(), "emblem-system-symbolic");
    ASSERT_TRUE(iconThemePath(gear->iconName()));
    // An icon name is looked up inside the theme's folders, so one that climbs out of them with
    // path parts must give no path.
    EXPECT_FALSE(iconThemePath("../../etc/passwd"));
    EXPECT_FALSE(Image::systemImage("no.such.symbol.anywhere"));

    auto tinted = bitmapForImage(*gear->withTintColor(Color(0, 1, 0)), 2);
    ASSERT_TRUE(tinted) << tinted.error().message;
    EXPECT_EQ((*tinted)->pixelWidth(), static_cast<int>(gear->size().width * 2));
    bool sawGreen = false;
    for (int y = 0; y < (*tinted)->pixelHeight(); ++y) {
        for (int x = 0; x < (*tinted)->pixelWidth(); ++x) {
            auto pixel = (*tinted)->pixel(x, y);
            // Pixels on the edge of a shape are partly covered, so only the solid ones are held to
            // the exact tint.
            if (pixel.alpha == 255) {
                sawGreen = true;
                EXPECT_EQ(pixel, (Pixel { 0, 255, 0, 255 }));
            }
        }
    }
    // Without this the loop would also pass for an empty picture, in which no pixel is compared.
    EXPECT_TRUE(sawGreen);
}

TEST(ImageRendering, ASymbolIsDrawnOnceForEachSizeScaleAndTint)
{
    auto gear = Image::systemImage("gear");
    ASSERT_TRUE(gear);
    // Gives the one colour shared by all solid pixels. It is empty both when two of them differ
    // and when there are none, so either case fails a comparison with an expected colour.
    auto onlyColour = [](const Bitmap& bitmap) {
        std::optional<Pixel> colour;
        for (int y = 0; y < bitmap.pixelHeight(); ++y) {
            for (int x = 0; x < bitmap.pixelWidth(); ++x) {
                auto pixel = bitmap.pixel(x, y);
                if (pixel.alpha != 255)
                    continue;
                if (colour && *colour != pixel)
                    return std::optional<Pixel>();
                colour = pixel;
            }
        }
        return colour;
    };
    auto green = bitmapForImage(*gear, 1, Color(0, 1, 0));
    auto red = bitmapForImage(*gear, 1, Color(1, 0, 0));
    // A tint set on the image itself wins over the one passed for drawing: blue on the image and
    // red in the call give blue.
    auto ownBlue = bitmapForImage(*gear->withTintColor(Color(0, 0, 1)), 1, Color(1, 0, 0));
    auto doubled = bitmapForImage(*gear, 2, Color(0, 1, 0));
    auto greenAgain = bitmapForImage(*gear, 1, Color(0, 1, 0));
    ASSERT_TRUE(green && red && ownBlue && doubled && greenAgain);
    EXPECT_EQ(onlyColour(**green), (Pixel { 0, 255, 0, 255 }));
    EXPECT_EQ(onlyColour(**red), (Pixel { 255, 0, 0, 255 }));
    EXPECT_EQ(onlyColour(**ownBlue), (Pixel { 0, 0, 255, 255 }));
    EXPECT_EQ((*doubled)->pixelWidth(), 2 * (*green)->pixelWidth());
    // Drawn once: the second asking shares the first drawing, which the others left as it was.
    EXPECT_EQ(*greenAgain, *green);
    EXPECT_EQ(onlyColour(**greenAgain), (Pixel { 0, 255, 0, 255 }));
    // A symbol drawn in its own colours is not a tinted one.
    auto original = bitmapForImage(*gear->withRenderingMode(Image::RenderingMode::AlwaysOriginal), 1, Color(0, 1, 0));
    ASSERT_TRUE(original);
    // The two are compared as pointers: the request passes the same size, scale and tint as the
    // green one, so only the rendering mode keeps them apart in the cache.
    EXPECT_NE(*original, *green);
}

TEST(ImageRendering, EverySymbolOfTheTableDrawsFromAnInstalledIcon)
{
    auto table = readPropertyListFile(vu::test::sourceDirectory() / "resources" / "SymbolIcons.plist");
    ASSERT_TRUE(table && table->dictionary());
    // Guards the loop below, which would pass without checking anything if the table were read as
    // empty or nearly so.
    EXPECT_GT(table->dictionary()->size(), 200u);
    for (auto& [name, icon] : *table->dictionary()) {
        auto symbol = Image::systemImage(name);
        ASSERT_TRUE(symbol) << name;
        EXPECT_FALSE(symbol->iconName().empty()) << name;
        auto pixels = bitmapForImage(*symbol, 1);
        // Content is required as well as a bitmap, since an icon that renders to nothing would
        // otherwise count as drawn.
        EXPECT_TRUE(pixels && (*pixels)->hasContent()) << name << " -> " << symbol->iconName();
    }
}

// The tab counter and the tab groups' letters: squares no icon theme has, drawn with their label.
TEST(ImageRendering, NumberedAndLetteredSquaresAreDrawnWithTheirLabel)
{
    // Returns null after recording a failure, because the ASSERT macros cannot be used in a
    // function that returns a value; the loop below then ends the test on the null.
    auto draw = [](std::string_view name) {
        auto symbol = Image::systemImage(name);
        EXPECT_TRUE(symbol) << name;
        if (!symbol)
            return std::shared_ptr<const Bitmap>();
        EXPECT_EQ(symbol->iconName(), "") << name << " is drawn, not taken from the theme";
        auto pixels = bitmapForImage(*symbol->withSymbolSize({ 32, 32 }), 1, Color(0, 0, 1));
        EXPECT_TRUE(pixels) << name;
        return pixels ? *pixels : nullptr;
    };
    // Counts a pixel as ink when it is more than half covered, which leaves out the faint edges of
    // smoothed lines.
    auto inkAt = [](const Bitmap& bitmap, int x, int y) { return bitmap.pixel(x, y).alpha > 128; };
    struct Case {
        std::string_view name;
        bool hasLabel;
    };
    std::vector<std::shared_ptr<const Bitmap>> labelled;
    for (auto [name, hasLabel] : { Case { "square", false }, Case { "1.square", true }, Case { "2.square", true },
             Case { "3.square", true }, Case { "90.square", true }, Case { "a.square", true }, Case { "z.square", true },
             Case { "dot.square", true } }) {
        auto pixels = draw(name);
        ASSERT_TRUE(pixels);
        SCOPED_TRACE(name);
        // The frame on all four sides, in the tint, and nothing in the corners outside its rounding.
        EXPECT_TRUE(inkAt(*pixels, 1, 16) && inkAt(*pixels, 30, 16) && inkAt(*pixels, 16, 1) && inkAt(*pixels, 16, 30));
        EXPECT_EQ(pixels->pixel(1, 16), (Pixel { 0, 0, 255, 255 }));
        EXPECT_FALSE(inkAt(*pixels, 0, 0));
        // Counts ink in the middle 16 x 16 pixels, well clear of the frame. The bare square must
        // stay at 20 or fewer of these 256 and a label must exceed that, so the check catches a
        // missing label as well as a stray one.
        int inside = 0;
        for (int y = 8; y < 24; ++y) {
            for (int x = 8; x < 24; ++x)
                inside += inkAt(*pixels, x, y);
        }
        EXPECT_EQ(inside > 20, hasLabel) << inside << " pixels inside the frame";
        if (hasLabel)
            labelled.push_back(pixels);
    }
    // Each count its own picture: none shares another's drawing.
    for (std::size_t i = 0; i < labelled.size(); ++i) {
        // The seven labelled squares make 21 pairs. Comparing pixels and not pointers catches two
        // names that are cached apart but drawn alike.
        for (std::size_t j = i + 1; j < labelled.size(); ++j) {
            bool differ = false;
            // Both loops stop at the first difference, which is all that a pair has to show.
            for (int y = 0; y < 32 && !differ; ++y) {
                for (int x = 0; x < 32 && !differ; ++x)
                    differ = labelled[i]->pixel(x, y) != labelled[j]->pixel(x, y);
            }
            EXPECT_TRUE(differ) << i << " and " << j;
        }
    }
}

// The suggestions' fill button points into the field across the row: arrows into a corner, which
// the icon theme lacks (its arrows point along the sides), drawn with their head in that corner.
TEST(ImageRendering, DiagonalArrowsAreDrawnWithTheirHeadInTheCornerTheyPointAt)
{
    auto inkAt = [](const Bitmap& bitmap, int x, int y) { return bitmap.pixel(x, y).alpha > 128; };
    struct Case {
        std::string_view name;
        bool up;
        bool left;
    };
    for (auto [name, up, left] : { Case { "arrow.up.left", true, true }, Case { "arrow.up.right", true, false },
             Case { "arrow.down.left", false, true }, Case { "arrow.down.right", false, false } }) {
        SCOPED_TRACE(name);
        auto symbol = Image::systemImage(name);
        ASSERT_TRUE(symbol);
        EXPECT_EQ(symbol->iconName(), "") << "drawn, not the theme's";
        auto pixels = bitmapForImage(*symbol->withSymbolSize({ 32, 32 }), 1, Color(0, 0, 1));
        ASSERT_TRUE(pixels);
        auto& bitmap = **pixels;
        // Mirrors a point of the arrow pointing up and left into the case's corner.
        auto at = [&](int x, int y) { return inkAt(bitmap, left ? x : 31 - x, up ? y : 31 - y); };
        // The four checks are written once for the arrow pointing up and left. For the one
        // pointing up and right, the point 6,18 is read at 31 - 6 = 25, still in row 18.
        EXPECT_TRUE(at(16, 16) && at(24, 24)) << "the shaft across the middle";
        EXPECT_TRUE(at(6, 18) && at(18, 6)) << "the head along both sides of the corner it points at";
        EXPECT_FALSE(at(26, 14) || at(14, 26)) << "no head at the opposite corner";
        EXPECT_FALSE(at(6, 26) || at(26, 6)) << "nothing in the other corners";
        // Read without the helper, as the colour is wanted and not just the ink; 31 - 16 = 15 is
        // the mirrored middle.
        EXPECT_EQ(bitmap.pixel(left ? 16 : 15, up ? 16 : 15), (Pixel { 0, 0, 255, 255 })) << "in the tint";
    }
}

TEST(ImageRendering, DrawnImagesCarryTheirPixels)
{
    std::shared_ptr<const Bitmap> bitmap = makeBitmap(6, 4, 2);
    auto image = imageFromBitmap(bitmap);
    EXPECT_EQ(image->size(), (Size { 3, 2 }));
    EXPECT_EQ(image->scale(), 2);
    // The bitmap has scale 2 and scale 1 is asked for, yet the very same object comes back: a
    // drawn image is neither resampled nor copied.
    EXPECT_EQ(*bitmapForImage(*image, 1), bitmap);
}

TEST(QRCode, EncodedTextIsFoundAgainAndABlankPictureHasNone)
{
    // Plain ASCII, characters of several UTF-8 bytes, and a long text that needs a far larger
    // symbol. Comparing with a list of one also fails if a code is reported twice.
    for (std::string text : std::vector<std::string> { "https://example.org/a?b=c", "Grüße, 😀", std::string(500, 'x') }) {
        auto code = qrCodeBitmap(text, 4);
        ASSERT_TRUE(code) << text;
        EXPECT_EQ(qrCodeTexts(**code), std::vector<std::string> { text });
    }
    // Drawn small onto a larger transparent picture, as a screenshot would hold it.
    auto code = *qrCodeBitmap("scan me", 3);
    auto page = makeBitmap(400, 300);
    GraphicsContext context(*page);
    context.drawBitmap(*code, { { 150, 100 }, code->size() });
    EXPECT_EQ(qrCodeTexts(*page), std::vector<std::string> { "scan me" });

    EXPECT_TRUE(qrCodeTexts(*makeBitmap(50, 50)).empty());
    // The largest QR symbol holds 2953 bytes in byte mode, so 8000 characters must give an error.
    EXPECT_FALSE(qrCodeBitmap(std::string(8000, 'x')));
}

// The bars of an EAN-13 code: the first digit chooses which of the left half's digits take their
// even form (the odd one read backwards and inverted); the right half takes the inverted odd form.
std::shared_ptr<Bitmap> ean13Bitmap(std::string_view digits)
{
    // Seven modules for each digit from 0 to 9, with 1 for a bar. The parity table below is
    // indexed by the first digit, and its letters stand for the six digits after it: L for the odd
    // form, G for the even one.
    static constexpr std::array<std::string_view, 10> kOdd { "0001101", "0011001", "0010011", "0111101", "0100011",
        "0110001", "0101111", "0111011", "0110111", "0001011" };
    static constexpr std::array<std::string_view, 10> kParity { "LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
        "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL" };
    auto inverted = [](std::string_view bits) {
        std::string flipped(bits);
        for (auto& bit : flipped)
            bit = bit == '0' ? '1' : '0';
        return flipped;
    };
    // Expects thirteen ASCII digits, the check digit included; neither length nor content is
    // verified here.
    auto digit = [&](std::size_t index) { return static_cast<std::size_t>(digits[index] - '0'); };
    // The pattern grows to 95 modules: 3 for the guard, 42 for six digits, 5 for the middle guard,
    // 42 for six more digits and 3 for the last guard.
    std::string modules = "101";
    for (std::size_t index = 1; index <= 6; ++index) {
        auto odd = kOdd[digit(index)];
        auto even = inverted(odd);
        // The first digit has no bars of its own and shows only in this choice. For 4006381333931
        // it is 4, so the row is LGLLGG: the first 0 is written as 0001101, and the second,
        // inverted to 1110010 and read backwards, as 0100111.
        modules += kParity[digit(0)][index - 1] == 'L' ? std::string(odd) : std::string(even.rbegin(), even.rend());
    }
    modules += "01010";
    // The right half has no choice of form: a 3, odd 0111101, becomes 1000010.
    for (std::size_t index = 7; index <= 12; ++index)
        modules += inverted(kOdd[digit(index)]);
    modules += "101";
    constexpr int kModule = 3;
    constexpr int kQuietModules = 12;
    // Twelve empty modules at each side give the reader the quiet zone it needs to find the
    // guards: (95 + 24) * 3 = 357 pixels.
    int width = (static_cast<int>(modules.size()) + 2 * kQuietModules) * kModule;
    auto bitmap = makeBitmap(width, 80, 1, true);
    GraphicsContext context(*bitmap);
    context.setFillColor(Color::whiteColor());
    // An opaque bitmap starts black, so the white has to be laid down before the bars or nothing
    // would stand out.
    context.fillRect({ 0, 0, static_cast<double>(width), 80 });
    context.setFillColor(Color::black());
    for (std::size_t index = 0; index < modules.size(); ++index) {
        if (modules[index] == '1')
            context.fillRect({ static_cast<double>((kQuietModules + static_cast<int>(index)) * kModule), 10, kModule, 60 });
    }
    return bitmap;
}

TEST(QRCode, CameraFramesAlsoYieldBarCodesWhereStillPicturesYieldOnlyQRCodes)
{
    // The last digit must fit the others, as readers drop a code whose check digit is wrong. The
    // digits at odd places add up to 20, those at even places to 23; 20 + 3 * 23 = 89, and 1
    // brings that to 90.
    auto bars = ean13Bitmap("4006381333931");
    EXPECT_EQ(machineReadableCodeTexts(*bars), std::vector<std::string> { "4006381333931" });
    EXPECT_TRUE(qrCodeTexts(*bars).empty());
    EXPECT_EQ(machineReadableCodeTexts(**qrCodeBitmap("both", 4)), std::vector<std::string> { "both" });
}

// The backends that are loaded when first used: each module is found beside the test program,
// starts once, and a name that is not its entry point is an error, not a crash.
TEST(BackendModules, EachStartsOnceAndOnlyByItsEntryPoint)
{
    const std::pair<const char*, const char*> modules[] = {
        { PDFBackend::kModuleName, PDFBackend::kEntryPoint },
        { QREncoderBackend::kModuleName, QREncoderBackend::kEntryPoint },
        { CodeScannerBackend::kModuleName, CodeScannerBackend::kEntryPoint },
        { SVGBackend::kModuleName, SVGBackend::kEntryPoint },
    };
    for (auto [name, entryPoint] : modules) {
        auto first = LoadableModule::interface<void>(name, entryPoint);
        ASSERT_TRUE(first) << first.error().message;
        EXPECT_NE(*first, nullptr);
        // Asking again must give the same pointer, which shows that the entry point's object is
        // kept and not made anew.
        EXPECT_EQ(LoadableModule::interface<void>(name, entryPoint), first) << name;
        // The module is loaded by now, so this failure can only come from the name of the entry
        // point; the code tells it from other errors.
        auto wrong = LoadableModule::interface<void>(name, "vuNoSuchEntryPoint");
        ASSERT_FALSE(wrong) << name;
        EXPECT_EQ(wrong.error().code, 2) << wrong.error().message;
    }
}

} // namespace
