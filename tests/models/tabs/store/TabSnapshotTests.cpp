/*
 * Drives tab snapshots from request to stored file with a fake tab that holds each completion
 * until the test delivers a picture. Saving a tab makes the session ask for a snapshot, and
 * delivery then runs the waiting completions. The results are checked both as raw files in the
 * session folder and through the session's own lookup.
 */
#include "TabsTestSupport.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageCodec.h"

#include <sys/stat.h>

namespace vu::test {

namespace {

    // The engine hands a tab's picture over as PNG data.
    std::shared_ptr<platform::Image> pngPicture(int side, platform::Bitmap::Pixel colour)
    {
        auto pixels = platform::Bitmap::create(side, side).value();
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x)
                pixels->setPixel(x, y, colour);
        }
        return platform::Image::fromData(platform::encodePNG(*pixels).value()).value();
    }

    class TabSnapshotTest : public TabsTest {
    protected:
        TabSnapshotTest()
            : m_user(makeUser())
        {
        }

        std::filesystem::path file(std::string_view name) const { return sessionFolder(m_user) / name; }

        // Owned by the base fixture's m_users, so the reference stays good for the whole test
        // body.
        User& m_user;
    };

} // namespace

TEST_F(TabSnapshotTest, ASnapshotIsKeptAsAJPEGAndShownFromIt)
{
    FakeTab tab("A", "https://a.example/");
    tab.frame = { 300, 500 };
    m_user.tabSession().addTab("W", "1", tab, false);
    ASSERT_EQ(tab.snapshotRequests.size(), 1u);
    EXPECT_EQ(tab.snapshotRequests[0], (platform::Rect { { 0, 0 }, { 150, 150 } }));

    tab.deliverSnapshots(pngPicture(150, { 200, 30, 30, 255 }));

    auto stored = readFile(file("A.jpg"));
    ASSERT_GE(stored.size(), 3u);
    // A JPEG file starts with the bytes FF D8 FF. The picture was delivered as PNG data, so this
    // shows that it was encoded anew and not just copied to disk.
    EXPECT_EQ(stored.substr(0, 3), "\xFF\xD8\xFF");
    auto shown = m_user.tabSession().tabSnapshot("A");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->size(), (platform::Size { 150, 150 }));
    auto pixels = platform::decodeImageFile(shown->filePath()).value();
    auto pixel = pixels->pixel(75, 75);
    // Quality 0.7 keeps a flat colour within a few steps.
    EXPECT_NEAR(pixel.red, 200, 6);
    EXPECT_NEAR(pixel.green, 30, 6);
    EXPECT_NEAR(pixel.blue, 30, 6);
}

TEST_F(TabSnapshotTest, NoPictureOrNoStoreMeansNoFile)
{
    FakeTab tab("A", "https://a.example/");
    {
        // The store lives only in this block. Completions still waiting from the last save
        // therefore run after it is destroyed, when the real picture is delivered below, and they
        // must neither touch it nor write a file.
        auto store = reopen(m_user);
        store->saveTabState(tab);
        store->saveTabState(tab);
        tab.deliverSnapshots(nullptr);
        store->saveTabState(tab);
    }
    tab.deliverSnapshots(pngPicture(10, { 0, 0, 255, 255 }));

    EXPECT_FALSE(std::filesystem::exists(file("A.jpg")));
    EXPECT_FALSE(m_user.tabSession().tabSnapshot("A"));
    ASSERT_TRUE(writeFile(file("B.jpg"), "not a picture"));
    EXPECT_FALSE(m_user.tabSession().tabSnapshot("B"));
    // A FIFO in place of a snapshot, which no one writes, shows no picture instead of blocking.
    ASSERT_EQ(::mkfifo(file("C.jpg").c_str(), 0600), 0);
    EXPECT_FALSE(m_user.tabSession().tabSnapshot("C"));
    EXPECT_FALSE(platform::decodeImageFile(file("C.jpg")));
}

} // namespace vu::test
