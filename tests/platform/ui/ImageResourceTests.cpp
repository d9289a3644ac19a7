/*
 * Checks that images are found by bare name in a bundle's images folder and can be built from
 * bytes in memory. Both routes are fed the same two short headers, which hold a size but no
 * picture, so the tests depend on the size being read without decoding pixels.
 */
#include "platform/foundation/Bundle.h"
#include "platform/ui/Image.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;

// The first bytes of a PNG of 300 × 100 pixels and of a JPEG of 200 × 100: all the size reader needs.
std::string pngHeader()
{
    // The lengths are given because the text contains zero bytes, at which a plain literal would
    // end. Width comes first: 0x012c is 300, then 0x64 is 100.
    return std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\x0dIHDR", 8)
        + std::string("\0\0\x01\x2c\0\0\0\x64", 8);
}

// Here the height, 0x0064, comes before the width, 0x00c8, giving 200 × 100.
std::string jpegHeader() { return std::string("\xff\xd8\xff\xc0\x00\x11\x08\x00\x64\x00\xc8\x03\x00\x00", 14); }

TEST(ImageResources, NamedImagesComeFromTheImagesFolderOfTheBundle)
{
    vu::test::TemporaryFolder folder;
    auto resources = folder / "resources";
    ASSERT_TRUE(vu::test::writeFile(resources / "images" / "plus.circle.png", pngHeader()));
    ASSERT_TRUE(vu::test::writeFile(resources / "images" / "photo.jpg", jpegHeader()));
    ASSERT_TRUE(vu::test::writeFile(resources / "images" / "both.jpg", jpegHeader()));
    ASSERT_TRUE(vu::test::writeFile(resources / "images" / "both.png", pngHeader()));
    ASSERT_TRUE(vu::test::writeFile(resources / "images" / "broken.png", "not an image"));
    // A valid image outside the images folder, so "../secret" below fails for its path and not for
    // its content.
    ASSERT_TRUE(vu::test::writeFile(resources / "secret.png", pngHeader()));
    Bundle bundle(resources);

    auto plus = Image::named("plus.circle", bundle);
    ASSERT_TRUE(plus);
    EXPECT_EQ(plus->name(), "plus.circle");
    EXPECT_EQ(plus->kind(), Image::Kind::File);
    EXPECT_EQ(plus->size(), (Size { 300, 100 }));
    EXPECT_EQ(Image::named("photo", bundle)->size(), (Size { 200, 100 }));
    EXPECT_EQ(Image::named("both", bundle)->filePath().extension(), ".png");

    for (auto name : { "missing", "broken", "../secret", "" })
        EXPECT_FALSE(Image::named(name, bundle)) << name;
}

TEST(ImageResources, ImagesFromDataKeepTheBytesAndReadTheirSizeAtTheScale)
{
    auto bytes = [](const std::string& text) { return Data(text.begin(), text.end()); };

    auto png = Image::fromData(bytes(pngHeader()), 2);
    ASSERT_TRUE(png);
    EXPECT_EQ((*png)->size(), (Size { 150, 50 }));
    EXPECT_EQ((*png)->scale(), 2);
    EXPECT_EQ((*png)->data(), bytes(pngHeader()));
    auto jpeg = Image::fromData(bytes(jpegHeader()));
    ASSERT_TRUE(jpeg);
    EXPECT_EQ((*jpeg)->size(), (Size { 200, 100 }));

    // Twenty bytes end after the width, leaving the height unread.
    for (const auto& broken : { std::string(), std::string("not an image"), pngHeader().substr(0, 20) })
        EXPECT_FALSE(Image::fromData(bytes(broken))) << broken.size() << " bytes";
}

} // namespace
