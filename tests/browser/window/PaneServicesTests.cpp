/*
 * Exercises the services behind a pane's save and share commands: importing into the downloads,
 * the share sheet's actions, pictures for the clipboard or the pictures folder, and tab lists that
 * cannot be read. The fixture puts a recorder in place of the desktop's opener and empties the
 * shared pasteboard before it makes the pane, so a test sees just its own traces. Files are
 * written to real folders and read back by name and content. The checks follow the calls directly,
 * without waiting, so these services have to finish before they return.
 */
#include "browser/window/BrowserViewController.h"
#include "screens/share/ShareSheet.h"
#include "models/downloads/WindowFileServices.h"
#include "browser/window/BrowserWindowTestSupport.h"

#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/ScopedEnvironment.h"
#include "platform/foundation/UserFolders.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/ImageRendering.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TypeIdentifier.h"
#include "platform/ui/URLOpener.h"
#include "support/TemporaryFolder.h"
#include "support/ui/ScreenDriver.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vu;

namespace {

// The desktop's handlers, as a test records them.
class RecordingURLOpener final : public platform::URLOpener {
public:
    std::vector<std::string> opened;
    // Accepts all addresses, so that no action is held back for want of a program.
    bool canOpen(const std::string&) override { return true; }
    void open(const std::string& url, std::function<void(bool)> completion) override
    {
        opened.push_back(url);
        // Calling an empty std::function would throw, and a caller may pass none.
        if (completion)
            completion(true);
    }
};

// The pixels do not matter to the tests; 4 by 3 is enough for an image that can be encoded.
std::shared_ptr<platform::Image> smallPicture()
{
    auto bitmap = platform::Bitmap::create(4, 3);
    return platform::imageFromBitmap(std::shared_ptr<const platform::Bitmap>(std::move(*bitmap)));
}

// A missing folder gives an empty list. Names are sorted by character code, so capitals come
// first: "Image.png" stands before "doc.txt".
std::vector<std::string> fileNames(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class PaneServicesTest : public vu::test::BrowserWindowTest {
protected:
    void SetUp() override
    {
        BrowserWindowTest::SetUp();
        platform::Application::shared().setURLOpener(&m_opener);
        // The pasteboard is shared by the whole process and may still hold what an earlier test
        // copied.
        platform::Pasteboard::general().clear();
        m_pane = makePane();
        m_screen = std::make_unique<vu::test::ScreenDriver>(m_pane);
    }
    void TearDown() override
    {
        m_screen.reset();
        m_pane.reset();
        // The application holds a plain pointer to a member of this fixture, so it is withdrawn
        // before the member is destroyed, and after the pane that may use it.
        platform::Application::shared().setURLOpener(nullptr);
        BrowserWindowTest::TearDown();
    }

    platform::AlertController* alert() { return dynamic_cast<platform::AlertController*>(m_screen->presented()); }
    std::filesystem::path downloads() { return *user().downloadsFolderURL(); }

    RecordingURLOpener m_opener;
    std::shared_ptr<BrowserViewController> m_pane;
    std::unique_ptr<vu::test::ScreenDriver> m_screen;
};

} // namespace

TEST(PicturesFolder, FollowsTheUserDirectoriesElseTheHomePictures)
{
    vu::test::TemporaryFolder home;
    vu::test::ScopedEnvironment environment;
    environment.set("HOME", home.path().string());
    // Without this the lookup could read the configuration of whoever runs the tests.
    environment.set("XDG_CONFIG_HOME", (home / "config").string());
    // No user-dirs.dirs exists yet, so the default below the home folder applies.
    EXPECT_EQ(platform::picturesFolder(), home / "Pictures");
    // The comment line and the desktop entry have to be passed over, and $HOME inside the value
    // has to be replaced.
    vu::test::writeFile(home / "config" / "user-dirs.dirs",
        "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    EXPECT_EQ(platform::picturesFolder(), home / "Bilder");
    // An absolute path is taken as it stands. The changed answer also shows that the file is read
    // anew and not remembered from the call before.
    vu::test::writeFile(home / "config" / "user-dirs.dirs", "XDG_PICTURES_DIR=\"/srv/photos\"\n");
    EXPECT_EQ(platform::picturesFolder(), std::filesystem::path("/srv/photos"));
}

TEST_F(PaneServicesTest, SavedFilesGoIntoTheDownloadsWithoutReplacingOne)
{
    // "unset" tells a completion that did not run from one that reported success, which is an
    // empty optional.
    std::optional<std::string> firstError = "unset";
    std::optional<std::string> secondError = "unset";
    WindowFileServices::current().importFile(user(), platform::Data { 1, 2, 3 }, std::nullopt, "page.pdf",
        [&](std::optional<std::string> error) { firstError = error; });
    WindowFileServices::current().importFile(user(), platform::Data { 4 }, std::nullopt, "page.pdf",
        [&](std::optional<std::string> error) { secondError = error; });
    EXPECT_EQ(firstError, std::nullopt);
    EXPECT_EQ(secondError, std::nullopt);
    // The second file gets a number before its extension. It is listed first because "2" sorts
    // before "p".
    EXPECT_EQ(fileNames(downloads()), (std::vector<std::string> { "page.2.pdf", "page.pdf" }));
    // The first file still has its own three bytes, written here as octal escapes.
    EXPECT_EQ(vu::test::readFile(downloads() / "page.pdf"), std::string("\1\2\3"));
}

TEST_F(PaneServicesTest, TheShareSheetCopiesMailsAndSavesWhatItIsGiven)
{
    using Action = ShareSheet::Action;
    // A link with a text can be copied and mailed, while a file with a picture can be copied and
    // saved. The sheet offers what the items allow.
    std::vector<ShareSheetItem> page { WebActivityItemSource(platform::URL::create("https://a.example/x?y=1&z=2"), "A"),
        std::string("Look at this") };
    EXPECT_EQ(ShareSheet::actions(page), (std::vector<Action> { Action::copy, Action::mail }));
    std::vector<ShareSheetItem> file { SharedFile { "doc.txt", platform::Data { 'h', 'i' } }, smallPicture() };
    EXPECT_EQ(ShareSheet::actions(file), (std::vector<Action> { Action::copy, Action::saveToDownloads }));

    std::optional<std::string> outcome = "unset";
    auto record = [&](std::optional<std::string> error) { outcome = error; };
    ShareSheet::perform(Action::copy, page, &user(), record);
    EXPECT_EQ(outcome, std::nullopt);
    EXPECT_EQ(platform::Pasteboard::general().url(), "https://a.example/x?y=1&z=2");
    EXPECT_EQ(platform::Pasteboard::general().strings().back(), "Look at this");

    ShareSheet::perform(Action::mail, page, &user(), record);
    ASSERT_EQ(m_opener.opened.size(), 1u);
    // The address and the text are joined by a line break, %0A. The "&" and "=" of the address
    // must be escaped, or the mail program would take "z" for a field of its own.
    EXPECT_EQ(m_opener.opened[0],
        "mailto:?subject=A&body=https%3A%2F%2Fa.example%2Fx%3Fy%3D1%26z%3D2%0ALook%20at%20this")
        << "the page's title is the subject";

    // A local page goes as a file to the programs that paste it, and a page without a title is named
    // by its address; a link without an address adds nothing.
    std::vector<ShareSheetItem> local { WebActivityItemSource(platform::URL::create("file:///home/ann/a.html"), std::nullopt),
        WebActivityItemSource(std::nullopt, "Nowhere") };
    ShareSheet::perform(Action::copy, local, &user(), record);
    auto& board = platform::Pasteboard::general().items();
    // One item for two sources: the link without an address is left out, even though it has a
    // title.
    ASSERT_EQ(board.size(), 1u);
    EXPECT_TRUE(board[0].contains(platform::kTypeFileURL));
    EXPECT_EQ(platform::Pasteboard::general().url(), "file:///home/ann/a.html");
    ShareSheet::perform(Action::mail, local, &user(), record);
    ASSERT_EQ(m_opener.opened.size(), 2u);
    // Without a title the address serves as the subject as well as the body.
    EXPECT_EQ(m_opener.opened[1], "mailto:?subject=file%3A%2F%2F%2Fhome%2Fann%2Fa.html&body=file%3A%2F%2F%2Fhome%2Fann%2Fa.html");

    ShareSheet::perform(Action::saveToDownloads, file, &user(), record);
    EXPECT_EQ(outcome, std::nullopt);
    // The shared file keeps its name, and the picture, which has none, becomes "Image.png".
    EXPECT_EQ(fileNames(downloads()), (std::vector<std::string> { "Image.png", "doc.txt" }));
    auto png = vu::test::readFile(downloads() / "Image.png");
    // Looks at the leading bytes, so a file that merely carries the extension would not pass.
    EXPECT_EQ(platform::sniffImageFormat(std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size())),
        platform::ImageFormat::PNG);
}

TEST_F(PaneServicesTest, ImagesGoToTheClipboardAndThePicturesFolder)
{
    vu::test::TemporaryFolder home;
    vu::test::ScopedEnvironment environment;
    // Both variables lead into the temporary folder, so the pictures do not land in the real one
    // of whoever runs the tests. `environment` is declared after `home` and is therefore destroyed
    // first.
    environment.set("HOME", home.path().string());
    environment.set("XDG_CONFIG_HOME", (home / "config").string());

    m_pane->saveImage(std::nullopt, smallPicture(), "png", ToolbarItemType::saveScreenshotClipboard, nullptr);
    auto& items = platform::Pasteboard::general().items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0].contains(platform::kTypePNG));

    // The extension passed in ends up in the file name, so the two pictures do not collide. The
    // "Pictures" folder is not made here; the first save has to create it.
    m_pane->saveImage(std::nullopt, smallPicture(), "jpg", ToolbarItemType::savePhotoAlbum, nullptr);
    m_pane->saveImage(std::nullopt, smallPicture(), "png", ToolbarItemType::saveScreenshotAlbum, nullptr);
    EXPECT_EQ(fileNames(home / "Pictures"), (std::vector<std::string> { "Picture.jpg", "Picture.png" }));
}

TEST_F(PaneServicesTest, AMissingImageOrDataIsReportedAndNothingIsStored)
{
    m_pane->saveImage(std::nullopt, nullptr, "png", ToolbarItemType::saveScreenshotDownloads, nullptr);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message(), localizedString("CreatingScreenshotFailed"));
    // The first alert is closed so that the next check cannot find it in place of the second one.
    m_screen->chooseAlertAction(localizedString("OK"));

    // The missing data is the second argument. The message is the general one for files, not the
    // one for screenshots.
    m_pane->saveFile(std::nullopt, std::nullopt, std::nullopt, "pdf", ToolbarItemType::savePDFDownloads, nullptr);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message(), localizedString("FileCouldNotBeSaved"));
    EXPECT_TRUE(fileNames(downloads()).empty());
}

TEST_F(PaneServicesTest, ABrokenTabListChangesNothing)
{
    auto before = addresses(*m_pane);
    ASSERT_EQ(before.size(), 1u);
    std::string garbage = "not a list";
    // False asks to replace the open tabs, so they would be lost if they were closed before the
    // list proved readable.
    EXPECT_FALSE(m_pane->restoreTabsFromFile(platform::Data(garbage.begin(), garbage.end()), false));
    EXPECT_FALSE(m_pane->restoreTabsFromFile(std::nullopt, true));
    // A well-formed list whose only entry has no address. It parses, but has nothing to open and
    // counts as a failure too.
    auto onlyBroken = *platform::serializePropertyList(platform::Array { platform::Dictionary { { "title", "T" } } });
    EXPECT_FALSE(m_pane->restoreTabsFromFile(onlyBroken, false));
    EXPECT_EQ(addresses(*m_pane), before);
}
