// Pictures of files for previews, from the real files the download engine's tests use.

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/FilePreview.h"
#include "support/SourcePaths.h"

#include <gtest/gtest.h>

namespace {

std::filesystem::path downloadFixture(std::string_view name)
{
    // The files belong to the download engine's own fixtures, so a change made there for its tests
    // can alter the sizes and pixels expected here.
    return vu::test::fixturesDirectory() / "downloads" / name;
}

TEST(FilePreview, APictureIsDecodedOnlyWhenItsHeaderDeclaresFewEnoughPixels)
{
    // The limit is inclusive and counts pixels: 60 * 40 = 2400 lets the picture through, while
    // 2399 refuses the same file.
    auto small = platform::previewOfImageFile(downloadFixture("small.png"), 60 * 40);
    ASSERT_TRUE(small) << small.error().message;
    EXPECT_EQ((*small)->pixelWidth(), 60);
    EXPECT_EQ((*small)->scale(), 1);
    EXPECT_FALSE(platform::previewOfImageFile(downloadFixture("small.png"), 60 * 40 - 1));
    EXPECT_FALSE(platform::previewOfImageFile(downloadFixture("odd-page.pdf"), 1'000'000)) << "no picture";
}

TEST(FilePreview, APDFPageIsShrunkOntoItsSquareButNeverEnlarged)
{
    auto shrunk = platform::previewOfPDFFile(downloadFixture("odd-page.pdf"), 150);
    ASSERT_TRUE(shrunk) << shrunk.error().message;
    EXPECT_EQ((*shrunk)->pixelWidth(), 150);
    EXPECT_EQ((*shrunk)->pixelHeight(), 150);
    // 300 x 100 points at half size: 150 x 50 in the middle, white above and below.
    EXPECT_EQ((*shrunk)->pixel(75, 40), (platform::Bitmap::Pixel { 255, 255, 255, 255 }));
    // At half size the page fills rows 50 to 99 of the square, so row 75 runs through its middle
    // and row 40 above lies in the white.
    EXPECT_LT((*shrunk)->pixel(75, 75).red, 100);
    EXPECT_LT((*shrunk)->pixel(1, 75).red, 100) << "the page's whole width";

    auto kept = platform::previewOfPDFFile(downloadFixture("odd-page.pdf"), 400);
    ASSERT_TRUE(kept);
    // In a square of 400 the page keeps its 300 x 100, leaving 50 pixels at each side and 150
    // above and below. Column 30 is therefore margin, and column 60 is ten pixels inside the page.
    EXPECT_EQ((*kept)->pixel(30, 200).red, 255) << "a smaller page keeps its size, with white beside it";
    EXPECT_LT((*kept)->pixel(60, 200).red, 100);
    EXPECT_FALSE(platform::previewOfPDFFile(downloadFixture("truncated.pdf"), 216));
}

TEST(FilePreview, AVideoGivesAFrameAtItsOwnSize)
{
    auto frame = platform::previewOfVideoFile(downloadFixture("clip.ogv"), 1);
    ASSERT_TRUE(frame) << frame.error().message;
    EXPECT_EQ((*frame)->pixelWidth(), 96);
    EXPECT_EQ((*frame)->pixelHeight(), 64);
    EXPECT_TRUE((*frame)->hasContent());
    EXPECT_FALSE(platform::previewOfVideoFile(downloadFixture("not-a-list.plist"), 1)) << "text has no frames";
}

} // namespace
