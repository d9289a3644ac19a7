// The app's document picker: presented on top of the key window's screens, answered once, to
// the handler of the request.

#include "models/downloads/DocumentPicker.h"

#include "platform/ui/TypeIdentifier.h"
#include "support/TemporaryFolder.h"
#include "support/ui/ScreenDriver.h"

#include <gtest/gtest.h>

namespace vu::test {

namespace {

    using Files = std::optional<std::vector<std::filesystem::path>>;

    // The window's root already presents a second controller, so the picker has to appear on
    // `covering`; one presented on `root` would miss the cast below. Two requests follow on the
    // shared picker, one answered with files and one cancelled, to show that the first leaves
    // nothing behind for the second.
    TEST(DocumentPicker, PresentsOnTopOfTheKeyWindowAndAnswersTheRequestOnce)
    {
        TemporaryFolder folder;
        ASSERT_TRUE(writeFile(folder / "a.cer", "a"));
        ASSERT_TRUE(writeFile(folder / "b.p12", "b"));
        auto root = std::make_shared<platform::ViewController>();
        ScreenDriver driver(root);
        auto covering = std::make_shared<platform::ViewController>();
        root->present(covering, false);

        std::vector<Files> answers;
        auto& picker = *DocumentPicker::shared();
        // The handler holds `answers` by reference while the picker is a shared object that
        // outlives this test, so each request has to be answered before the test ends.
        picker.pickDocuments({ std::string(platform::kTypeCertificate), std::string(platform::kTypePKCS12) }, true,
            [&](Files files) { answers.push_back(std::move(files)); });
        // The cast gives null both when nothing was presented and when another kind of controller
        // was, and the assertion stops the test before the pointer is used.
        auto* shown = dynamic_cast<platform::DocumentPickerViewController*>(covering->presentedViewController());
        ASSERT_TRUE(shown) << "on top of what the window shows";
        EXPECT_EQ(shown->mode(), platform::FilePickerViewController::Mode::Open);
        EXPECT_FALSE(shown->isCopying());
        EXPECT_TRUE(shown->allowsMultipleSelection());
        ASSERT_TRUE(shown->userPick({ folder / "a.cer", folder / "b.p12" }));
        // The size is asserted, not just expected, because the next line indexes the vector.
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0], (Files { { folder / "a.cer", folder / "b.p12" } }));
        // The picker lets go of the handler once it has run, so a later pick or cancel cannot
        // reach this request again.
        EXPECT_FALSE(picker.resultHandler());

        picker.pickDocuments({ std::string(platform::kTypeCertificate) }, false,
            [&](Files files) { answers.push_back(std::move(files)); });
        shown = dynamic_cast<platform::DocumentPickerViewController*>(covering->presentedViewController());
        ASSERT_TRUE(shown);
        shown->userCancel();
        ASSERT_EQ(answers.size(), 2u);
        // The handler did run, as the size of 2 shows; what it received is an empty optional,
        // which keeps a cancel distinct from an empty list of files.
        EXPECT_FALSE(answers[1]) << "a cancelled picker answers nothing";
    }

    // No ScreenDriver is made here, so there is no window to present on. Picking then drops the
    // request silently, unlike `exportFiles`, which answers false in the same situation.
    TEST(DocumentPicker, WithoutAWindowNothingShowsAndNoHandlerRuns)
    {
        bool answered = false;
        DocumentPicker::shared()->pickDocuments(
            { std::string(platform::kTypeCertificate) }, false, [&](Files) { answered = true; });
        EXPECT_FALSE(answered);
        EXPECT_FALSE(DocumentPicker::shared()->resultHandler());
    }

    // The steps build on each other's files: the copy leaves the source for the cancelled move,
    // and the cancelled move leaves it for the real one.
    TEST(DocumentPicker, ExportsCopiesOrMovesIntoTheChosenFolderUnderFreeNames)
    {
        TemporaryFolder folder;
        ASSERT_TRUE(writeFile(folder / "report.pdf", "report"));
        ASSERT_TRUE(writeFile(folder / "Chosen" / "report.pdf", "already there"));
        std::vector<bool> answers;
        auto& picker = *DocumentPicker::shared();
        // The second argument chooses between copying (true) and moving (false). The presenter is
        // null, so the picker has to find a screen itself.
        picker.exportFiles({ folder / "report.pdf" }, true, nullptr, [&](bool done) { answers.push_back(done); });
        EXPECT_EQ(answers, std::vector<bool> { false }) << "no window: nothing shown, and nothing exported";
        answers.clear();

        auto root = std::make_shared<platform::ViewController>();
        ScreenDriver driver(root);
        picker.exportFiles({ folder / "report.pdf" }, true, nullptr, [&](bool done) { answers.push_back(done); });
        auto* shown = dynamic_cast<platform::DocumentPickerViewController*>(root->presentedViewController());
        ASSERT_TRUE(shown) << "on the screen shown";
        EXPECT_EQ(shown->mode(), platform::FilePickerViewController::Mode::Export);
        ASSERT_TRUE(shown->userPick({ folder / "Chosen" }));
        EXPECT_EQ(answers, std::vector<bool> { true });
        EXPECT_FALSE(picker.resultHandler());
        EXPECT_EQ(readFile(folder / "Chosen" / "report.pdf"), "already there");
        // "report.pdf" is taken in the chosen folder, so the copy gets the number 2 after a space,
        // and the file already there keeps its text.
        EXPECT_EQ(readFile(folder / "Chosen" / "report 2.pdf"), "report");
        EXPECT_EQ(readFile(folder / "report.pdf"), "report");

        // Moved from a given presenter; a cancelled picker reports false.
        picker.exportFiles({ folder / "report.pdf" }, false, root.get(), [&](bool done) { answers.push_back(done); });
        shown = dynamic_cast<platform::DocumentPickerViewController*>(root->presentedViewController());
        ASSERT_TRUE(shown);
        shown->userCancel();
        EXPECT_EQ(answers, (std::vector<bool> { true, false }));
        EXPECT_FALSE(picker.resultHandler());
        picker.exportFiles({ folder / "report.pdf" }, false, root.get(), [&](bool done) { answers.push_back(done); });
        shown = dynamic_cast<platform::DocumentPickerViewController*>(root->presentedViewController());
        ASSERT_TRUE(shown);
        ASSERT_TRUE(shown->userPick({ folder / "Chosen" }));
        EXPECT_EQ(answers, (std::vector<bool> { true, false, true }));
        EXPECT_FALSE(std::filesystem::exists(folder / "report.pdf"));
        // With "report.pdf" and "report 2.pdf" both taken by now, the next free number is 3.
        EXPECT_EQ(readFile(folder / "Chosen" / "report 3.pdf"), "report");
    }

} // namespace

} // namespace vu::test
