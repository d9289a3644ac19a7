// The app's document picker: presented on top of the key window's screens, answered once, to
// the handler of the request.

#include "downloads/engine/DocumentPicker.h"

#include "platform/ui/TypeIdentifier.h"
#include "support/TemporaryFolder.h"
#include "support/ui/ScreenDriver.h"

#include <gtest/gtest.h>

namespace vu::test {

namespace {

    using Files = std::optional<std::vector<std::filesystem::path>>;

    TEST(DocumentPicker, PresentsOnTopOfTheKeyWindowAndAnswersTheRequestOnce)
    {
        TemporaryFolder folder;
        ASSERT_TRUE(writeFile(folder / "a.cer", "a"));
        ASSERT_TRUE(writeFile(folder / "b.p12", "b"));
        auto root = std::make_shared<platform::ViewController>();
        ScreenDriver driver(root);
        auto covering = std::make_shared<platform::ViewController>();
        // The root now shows another screen, so the picker has to go on top of that one. The
        // checks below look for it on the covering screen, not on the root.
        root->present(covering, false);

        std::vector<Files> answers;
        auto& picker = *DocumentPicker::shared();
        picker.pickDocuments({ std::string(platform::kTypeCertificate), std::string(platform::kTypePKCS12) }, true,
            [&](Files files) { answers.push_back(std::move(files)); });
        auto* shown = dynamic_cast<platform::DocumentPickerViewController*>(covering->presentedViewController());
        ASSERT_TRUE(shown) << "on top of what the window shows";
        EXPECT_EQ(shown->mode(), platform::FilePickerViewController::Mode::Open);
        // Open mode without copying means that the handler receives the picked paths themselves,
        // as the comparison below confirms.
        EXPECT_FALSE(shown->isCopying());
        EXPECT_TRUE(shown->allowsMultipleSelection());
        ASSERT_TRUE(shown->userPick({ folder / "a.cer", folder / "b.p12" }));
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0], (Files { { folder / "a.cer", folder / "b.p12" } }));
        // The picker is shared by the whole process. A handler kept after its answer would hold a
        // reference to this test's local list and could run a second time.
        EXPECT_FALSE(picker.resultHandler());

        // The same picker takes a new request once the first is answered, this time for a single
        // file.
        picker.pickDocuments({ std::string(platform::kTypeCertificate) }, false,
            [&](Files files) { answers.push_back(std::move(files)); });
        shown = dynamic_cast<platform::DocumentPickerViewController*>(covering->presentedViewController());
        ASSERT_TRUE(shown);
        shown->userCancel();
        ASSERT_EQ(answers.size(), 2u);
        // The handler does run on cancel, but with no list at all, which differs from an empty
        // list of files.
        EXPECT_FALSE(answers[1]) << "a cancelled picker answers nothing";
    }

    TEST(DocumentPicker, WithoutAWindowNothingShowsAndNoHandlerRuns)
    {
        // No screen driver is created in this test, so there is no window to present on. The
        // request must also be forgotten, because its handler refers to this local variable.
        bool answered = false;
        DocumentPicker::shared()->pickDocuments(
            { std::string(platform::kTypeCertificate) }, false, [&](Files) { answered = true; });
        EXPECT_FALSE(answered);
        EXPECT_FALSE(DocumentPicker::shared()->resultHandler());
    }

} // namespace

} // namespace vu::test
