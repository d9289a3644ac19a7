// Thumbnails of pictures, PDF pages and video frames in a downloads folder, made from real files.

#include "DownloadEngineTest.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageCodec.h"
#include "support/SourcePaths.h"

using namespace vu;

namespace {

class DownloadThumbnailTest : public vu::test::DownloadEngineTest {
protected:
    void SetUp() override
    {
        DownloadEngineTest::SetUp();
        m_observer = platform::NotificationCenter::defaultCenter().addObserver(
            std::string(DownloadFolder::kPreviewChangedNotification), {}, [this](const platform::Notification& notice) {
                if (const auto* path = notice.object.identifier())
                    m_announced.push_back(std::filesystem::path(*path).filename().string());
            });
        // Made (and scanned) while empty, so that each test's scan starts each job once.
        ASSERT_TRUE(root());
    }

    void place(const std::string& fixture, const std::string& name)
    {
        std::filesystem::copy_file(test::fixturesDirectory() / "downloads" / fixture, downloads() / name,
            std::filesystem::copy_options::overwrite_existing);
    }
    // Scans the folder and waits for the thumbnail jobs.
    void scan()
    {
        root()->scanDirectory();
        test::settle();
    }
    std::optional<std::pair<int, int>> thumbnailPixels(const std::string& name)
    {
        auto picture = platform::decodeImageFile(downloads() / (".--" + name));
        if (!picture)
            return std::nullopt;
        return std::pair((*picture)->pixelWidth(), (*picture)->pixelHeight());
    }

    std::unique_ptr<platform::ObserverToken> m_observer;
    std::vector<std::string> m_announced;
};

TEST(DownloadThumbnailSize, FitsSeventyTwoPointsKeepingTheShapeAndAPointOfEachSide)
{
    struct Case {
        platform::Size image;
        std::optional<platform::Size> thumbnail;
    };
    std::vector<Case> cases {
        { { 1000, 500 }, platform::Size { 72, 36 } },
        { { 500, 1000 }, platform::Size { 36, 72 } },
        { { 216, 216 }, platform::Size { 72, 72 } },
        { { 60, 40 }, std::nullopt },
        { { 72, 72 }, std::nullopt },
        { { 40, 100 }, platform::Size { 28, 72 } },
        { { 10000, 50 }, platform::Size { 72, 1 } },
        { { 50, 10000 }, platform::Size { 1, 72 } },
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(DownloadFolder::thumbnailSize(testCase.image), testCase.thumbnail)
            << testCase.image.width << " x " << testCase.image.height;
    }
}

TEST_F(DownloadThumbnailTest, PicturesPDFPagesAndVideoFramesGetSmallJPEGsBesideTheirFiles)
{
    place("wide.png", "wide.png");
    place("tall.jpg", "tall.jpg");
    place("small.png", "small.png");
    place("odd-page.pdf", "odd-page.pdf");
    place("clip.ogv", "clip.ogv");
    std::filesystem::create_directories(downloads() / "folder.jpg");
    scan();

    // At the screen's scale of 2, except a picture that fits as it is.
    EXPECT_EQ(thumbnailPixels("wide.png"), std::pair(144, 72));
    EXPECT_EQ(thumbnailPixels("tall.jpg"), std::pair(72, 144));
    EXPECT_EQ(thumbnailPixels("small.png"), std::pair(60, 40));
    EXPECT_EQ(thumbnailPixels("odd-page.pdf"), std::pair(144, 144));
    EXPECT_EQ(thumbnailPixels("clip.ogv"), std::pair(144, 96));
    EXPECT_FALSE(std::filesystem::exists(downloads() / ".--folder.jpg")) << "a folder is no picture";
    std::ranges::sort(m_announced);
    EXPECT_EQ(
        m_announced, (std::vector<std::string> { "clip.ogv", "odd-page.pdf", "small.png", "tall.jpg", "wide.png" }))
        << "announced with the file's own path";

    // The page of odd shape lies on white, in the middle.
    auto page = platform::decodeImageFile(downloads() / ".--odd-page.pdf");
    ASSERT_TRUE(page);
    auto corner = (*page)->pixel(2, 2);
    auto middle = (*page)->pixel(72, 72);
    EXPECT_GT(corner.red, 240);
    EXPECT_GT(corner.blue, 240);
    EXPECT_LT(middle.red, 100) << "the page's blue";
    EXPECT_GT(middle.blue, 150);

    // Made once: a thumbnail that exists is not made again, even for a new file of that name.
    m_announced.clear();
    place("tall.jpg", "wide.png");
    scan();
    EXPECT_EQ(thumbnailPixels("wide.png"), std::pair(144, 72));
    EXPECT_TRUE(m_announced.empty());
}

TEST_F(DownloadThumbnailTest, FilesThatDoNotDecodeGetNoThumbnailAndAreTriedAgain)
{
    place("damaged.png", "damaged.png");
    place("huge.png", "huge.png");
    place("truncated.pdf", "truncated.pdf");
    writeFile(downloads() / "empty.jpg", "");
    scan();
    for (const auto* name : { "damaged.png", "huge.png", "truncated.pdf", "empty.jpg" })
        EXPECT_FALSE(std::filesystem::exists(downloads() / (std::string(".--") + name))) << name;
    EXPECT_TRUE(m_announced.empty());

    // Nothing recorded the failure: the next scan tries the repaired file.
    place("small.png", "damaged.png");
    place("odd-page.pdf", "truncated.pdf");
    scan();
    EXPECT_EQ(thumbnailPixels("damaged.png"), std::pair(60, 40));
    EXPECT_EQ(thumbnailPixels("truncated.pdf"), std::pair(144, 144));
}

} // namespace
