// The document and photo pickers as a person answers them, and the type table behind them.

#include "support/TemporaryFolder.h"
#include "support/ui/ScreenDriver.h"

#include "platform/ui/DocumentPickerViewController.h"
#include "platform/ui/PhotoPickerViewController.h"
#include "platform/ui/TypeIdentifier.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;
using vu::test::ScreenDriver;
using vu::test::TemporaryFolder;

// The optional keeps "not told" apart from "told with an empty list", which the refused answers
// below depend on. A second pick would overwrite the first, while cancellations add up.
struct RecordingDocumentDelegate : DocumentPickerDelegate {
    std::optional<std::vector<std::filesystem::path>> picked;
    int cancelled { 0 };
    void documentPickerDidPickDocuments(DocumentPickerViewController&, const std::vector<std::filesystem::path>& paths) override
    {
        picked = paths;
    }
    void documentPickerWasCancelled(DocumentPickerViewController&) override { ++cancelled; }
};

// GoogleTest builds a new fixture for each test, so the delegate starts with no pick and no
// cancellation. The driver is initialised from root and must stay declared after it.
struct Pickers : ::testing::Test {
    TemporaryFolder folder;
    std::shared_ptr<ViewController> root = std::make_shared<ViewController>();
    ScreenDriver driver { root };
    std::shared_ptr<RecordingDocumentDelegate> delegate = std::make_shared<RecordingDocumentDelegate>();

    std::filesystem::path file(std::string_view name, std::string_view contents = "x")
    {
        // EXPECT rather than ASSERT, as ASSERT returns without a value and cannot be used in a
        // function that returns a path.
        EXPECT_TRUE(vu::test::writeFile(folder / name, contents));
        return folder / name;
    }
};

TEST_F(Pickers, AnOpenPickerTakesOnlyExistingFilesOfItsTypesAndClosesBeforeTellingItsDelegate)
{
    auto picker = DocumentPickerViewController::forOpening({ std::string(kTypePlainText), std::string(kTypeJSON) });
    picker->setDelegate(delegate);
    root->present(picker);
    ASSERT_EQ(driver.presented(), picker.get());

    // The upper-case extension shows that the type is matched without regard to case.
    auto notes = file("notes.TXT");
    auto data = file("data.json");
    auto image = file("photo.png");
    struct Case {
        const char* name;
        std::vector<std::filesystem::path> paths;
    };
    // Each answer breaks one rule only: the image exists but has the wrong type, and notes and
    // data are both of allowed types but are two. The same picker is used throughout, so a refusal
    // must leave it open for the valid pick after the loop.
    for (auto& [name, paths] : { Case { "nothing", {} }, Case { "wrong type", { image } }, Case { "missing", { folder / "gone.txt" } },
             Case { "two where one is allowed", { notes, data } }, Case { "a folder", { folder.path() } } }) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(picker->userPick(paths));
    }
    EXPECT_FALSE(delegate->picked);

    EXPECT_TRUE(picker->userPick({ notes }));
    EXPECT_EQ(driver.presented(), nullptr);
    ASSERT_TRUE(delegate->picked);
    EXPECT_EQ(*delegate->picked, std::vector { notes });
    // Answered once: a late second answer changes nothing.
    picker->userCancel();
    EXPECT_EQ(delegate->cancelled, 0);
}

TEST_F(Pickers, OpeningAsCopyHandsOverCopiesAndCancellingTellsTheDelegate)
{
    // The second argument asks for copies; without it, as in the test above, the delegate gets the
    // very path that was picked.
    auto original = file("list.txt", "apples");
    auto picker = DocumentPickerViewController::forOpening({ std::string(kTypeText) }, true);
    picker->setAllowsMultipleSelection(true);
    picker->setDelegate(delegate);
    root->present(picker);
    ASSERT_TRUE(picker->userPick({ original }));
    ASSERT_TRUE(delegate->picked);
    ASSERT_EQ(delegate->picked->size(), 1u);
    auto copy = delegate->picked->front();
    EXPECT_NE(copy, original);
    EXPECT_EQ(copy.filename(), "list.txt");
    EXPECT_EQ(vu::test::readFile(copy), "apples");
    // The copy has the original's name but another path, so it lies in another folder. That folder
    // is removed here along with the copy.
    std::filesystem::remove_all(copy.parent_path());

    auto cancelled = DocumentPickerViewController::forOpening({ std::string(kTypeData) });
    cancelled->setDelegate(delegate);
    root->present(cancelled);
    cancelled->userCancel();
    // The delegate is the one that took the pick above, so a count of 1 also shows that the
    // successful pick was not reported as a cancellation.
    EXPECT_EQ(delegate->cancelled, 1);
    EXPECT_EQ(driver.presented(), nullptr);
}

TEST_F(Pickers, AnExportPickerCopiesIntoTheChosenFolderWithoutReplacingAFileThere)
{
    auto report = file("report.pdf", "new");
    auto target = folder / "target";
    std::filesystem::create_directory(target);
    // Takes the name the export would use, which forces the picker to find another.
    vu::test::writeFile(target / "report.pdf", "old");
    auto picker = DocumentPickerViewController::forExporting({ report });
    picker->setDelegate(delegate);
    root->present(picker);
    // An export is answered with a destination folder, so a file is refused even though it is the
    // one being exported. The picker stays usable for the next answer.
    EXPECT_FALSE(picker->userPick({ report }));
    ASSERT_TRUE(picker->userPick({ target }));
    ASSERT_TRUE(delegate->picked);
    // The delegate gets the path of the new file, not the source or the folder. The number goes
    // before the extension: "report.pdf" is taken, so the copy is "report 2.pdf".
    EXPECT_EQ(*delegate->picked, std::vector { target / "report 2.pdf" });
    EXPECT_EQ(vu::test::readFile(target / "report.pdf"), "old");
    EXPECT_EQ(vu::test::readFile(target / "report 2.pdf"), "new");
    // The source is still there, so the export copies and does not move.
    EXPECT_TRUE(std::filesystem::exists(report));
}

TEST_F(Pickers, ThePhotoPickerGivesItemProvidersOfPicturesAndNoneWhenCancelled)
{
    // Keeps one entry per call, so a cancellation shows as an added empty list and not as silence.
    // The delegate dismisses the picker itself here, which the document delegate above does not
    // do.
    struct Recorder : PhotoPickerDelegate {
        std::vector<std::vector<PickerResult>> calls;
        void pickerDidFinishPicking(PhotoPickerViewController& picker, const std::vector<PickerResult>& results) override
        {
            calls.push_back(results);
            picker.dismiss(true);
        }
    };
    auto recorder = std::make_shared<Recorder>();
    auto picture = file("cat.jpg");
    auto picker = std::make_shared<PhotoPickerViewController>();
    picker->setDelegate(recorder);
    root->present(picker);
    EXPECT_FALSE(picker->userPick({ file("cat.txt") }));
    ASSERT_TRUE(picker->userPick({ picture }));
    ASSERT_EQ(recorder->calls.size(), 1u);
    ASSERT_EQ(recorder->calls[0].size(), 1u);
    EXPECT_TRUE(recorder->calls[0][0].itemProvider->hasItemConformingTo(kTypeImage));
    EXPECT_EQ(driver.presented(), nullptr);

    // With 0 the picker allows more than one picture.
    auto cancelled = std::make_shared<PhotoPickerViewController>(0);
    cancelled->setDelegate(recorder);
    EXPECT_TRUE(cancelled->allowsMultipleSelection());
    root->present(cancelled);
    cancelled->userCancel();
    // Cancelling arrives through the same method as picking, so the second call is told apart only
    // by its empty list.
    ASSERT_EQ(recorder->calls.size(), 2u);
    EXPECT_TRUE(recorder->calls[1].empty());
}

TEST(TypeIdentifiers, FilesMIMETypesAndPatternsFollowOneTable)
{
    // These files do not exist: the type is read from the name alone, in any case, and a name
    // without an extension falls back to plain data.
    EXPECT_EQ(typeForFile("a/Photo.JPEG"), kTypeJPEG);
    EXPECT_EQ(typeForFile("rules.plist"), kTypePropertyList);
    EXPECT_EQ(typeForFile("no-extension"), kTypeData);
    EXPECT_TRUE(typeConforms(kTypeJavaScript, kTypeText));
    // A folder is not data, which fits the open picker refusing one, while even an unknown
    // identifier counts as an item.
    EXPECT_FALSE(typeConforms(kTypeFolder, kTypeData));
    EXPECT_TRUE(typeConforms("com.example.unknown", kTypeItem));

    EXPECT_EQ(mimeTypeForType(kTypePNG), "image/png");
    EXPECT_EQ(typeForMIMEType("image/png"), std::string(kTypePNG));
    // The app's own types travel under private MIME types and come back unchanged.
    auto bookmark = mimeTypeForType(kTypeBookmark);
    EXPECT_TRUE(bookmark.starts_with("application/x-vureduvaraz-"));
    EXPECT_EQ(typeForMIMEType(bookmark), std::string(kTypeBookmark));
    // An unknown MIME type gives no type at all, unlike an unknown file name, which gives data.
    EXPECT_EQ(typeForMIMEType("audio/ogg"), std::nullopt);

    // The vectors are compared element by element, so the order of the patterns matters too. The
    // general data type gives no patterns.
    EXPECT_EQ(filenamePatternsForType(kTypeImage), (std::vector<std::string> { "*.png", "*.jpg", "*.jpeg", "*.gif" }));
    EXPECT_TRUE(filenamePatternsForType(kTypeData).empty());
}

} // namespace
