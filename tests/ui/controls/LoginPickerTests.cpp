/*
 * Drives the sheet in which a user is picked, first through the test screen driver and, where the
 * GTK presenter is built, through real widgets as well. A test switches users on or off in the
 * shared UserManager, presents a new picker on a root controller, waits for the screen to settle
 * and reads the rows back from the picker's sections. Both fixtures reset the manager around a
 * test, since it is shared by the whole process. The GTK fixture also moves files, keychain and
 * language to surroundings of its own.
 */
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/Label.h"
#include "ui/controls/ControlsTestSupport.h"
#include "ui/controls/LoginCell.h"
#include "ui/controls/LoginViewController.h"
#include "users/AdminUser.h"
#include "users/GuestUser.h"
#include "users/KioskUser.h"
#include "users/UserManager.h"

#include <gtest/gtest.h>

#if VU_HAS_GTK_PRESENTER
#include "foundation/locale/LocaleManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/gtk/GTKPresenterTest.h"
#endif

namespace vu::test {
namespace {

class LoginPicker : public ControlsTest {
protected:
    // Users added or switched off by a test stay in the shared manager, so it is reset on both
    // sides: before, to drop what ran earlier, and after, to leave nothing behind.
    LoginPicker() { UserManager::resetShared(); }
    ~LoginPicker() override { UserManager::resetShared(); }

    // Declared before m_screen, which is built from it: members are initialised in the order of
    // their declaration.
    std::shared_ptr<platform::ViewController> m_root = std::make_shared<platform::ViewController>();
    ScreenDriver m_screen { m_root };

    // The names of the rows, section by section.
    std::vector<std::vector<std::string>> rows(LoginViewController& picker)
    {
        // An empty section gives an empty inner list instead of being left out, so an index into
        // the result is also the section's number. A missing cell counts as "" and so still shows
        // up in a comparison.
        std::vector<std::vector<std::string>> names;
        for (auto& section : picker.sections()) {
            names.emplace_back();
            for (auto& cell : section.cells)
                names.back().push_back(cell ? cell->label()->text().value_or("") : "");
        }
        return names;
    }
};

TEST_F(LoginPicker, ListsTheAdministratorTheEnabledUsersAndTheSpecialProfiles)
{
    auto& manager = UserManager::shared();
    // With both special profiles off and no user added, the administrator is alone, and the picker
    // is expected to have one section, not one followed by empty ones.
    manager.guestUser().setIsEnabled(false);
    manager.kioskUser().setIsEnabled(false);
    auto picker = LoginViewController::present(*m_root, {});
    m_screen.settle();
    EXPECT_EQ(picker->title(), localizedString("SelectUser"));
    EXPECT_EQ(picker->optimalPreferredWidth(), 400);
    EXPECT_EQ(m_screen.presented()->modalPresentationStyle(), platform::ModalPresentationStyle::FormSheet);
    EXPECT_EQ(rows(*picker), (std::vector<std::vector<std::string>> { { manager.adminUser().name() } }));
    auto* admin = dynamic_cast<LoginCell*>(picker->sections()[0].cells[0].get());
    ASSERT_TRUE(admin);
    EXPECT_EQ(admin->infoLabel()->text(), localizedString("AdminUser"));
    picker->dismiss(false);

    // Ann exists but is switched off, so the middle section is there and empty: the special
    // profiles keep index 2 as long as one of them is enabled.
    auto& ann = manager.addUser(makeUser("Ann"));
    ann.setIsEnabled(false);
    manager.kioskUser().setIsEnabled(true);
    picker = LoginViewController::present(*m_root, {});
    m_screen.settle();
    EXPECT_EQ(rows(*picker), (std::vector<std::vector<std::string>> { { manager.adminUser().name() }, {}, { manager.kioskUser().name() } }));
    picker->dismiss(false);

    ann.setIsEnabled(true);
    manager.guestUser().setIsEnabled(true);
    picker = LoginViewController::present(*m_root, {});
    m_screen.settle();
    EXPECT_EQ(rows(*picker)[1], std::vector<std::string> { "Ann" });
    // Guest comes before Kiosk although Kiosk was enabled first, so the order does not depend on
    // when a profile was switched on.
    EXPECT_EQ(rows(*picker)[2], (std::vector<std::string> { manager.guestUser().name(), manager.kioskUser().name() }));
}

TEST_F(LoginPicker, AChosenUserIsReportedOnlyAfterTheSheetHasGoneAndKeysCannotCloseIt)
{
    std::vector<std::string> chosen;
    auto& ann = UserManager::shared().addUser(makeUser("Ann"));
    // The check inside the handler means nothing if the handler is never called; the comparison of
    // the chosen names further down proves that it ran, and ran once.
    auto picker = LoginViewController::present(*m_root, [&](User& user) {
        EXPECT_FALSE(m_screen.presented()) << "the sheet is gone first";
        chosen.push_back(user.name());
    });
    m_screen.settle();
    // Escape and Command-W close the popovers elsewhere in these tests. Here neither key may be
    // taken by the sheet.
    EXPECT_FALSE(m_screen.pressKey("\x1b"));
    EXPECT_FALSE(m_screen.pressKey("w", platform::kKeyModifierCommand));
    m_screen.dismissByGesture();
    ASSERT_TRUE(m_screen.presented()) << "the sheet cannot be swiped away either";
    m_screen.tapRow("Ann");
    EXPECT_EQ(chosen, std::vector<std::string> { ann.name() });
    EXPECT_FALSE(m_screen.presented());
}

// Each row shows the whole name and kind beside the picture: a label without room shows "…".
TEST_F(LoginPicker, EachRowGivesTheNameAndKindTheRoomTheyNeedBesideThePicture)
{
    UserManager::shared().addUser(makeUser("Annabelle Longname"));
    auto picker = LoginViewController::present(*m_root, {});
    m_screen.settle();
    for (auto& section : picker->sections()) {
        for (auto& row : section.cells) {
            auto* cell = dynamic_cast<LoginCell*>(row.get());
            ASSERT_TRUE(cell);
            cell->layoutIfNeeded();
            auto& content = cell->contentView();
            // Picture and labels may sit in different parent views, so their frames are converted
            // to the content view's coordinates before they are compared.
            auto avatar = cell->avatarView()->convertRect(cell->avatarView()->bounds(), &content);
            EXPECT_EQ(avatar.size, (platform::Size { 40, 40 }));
            for (auto* label : { cell->label(), cell->infoLabel() }) {
                SCOPED_TRACE(label->text().value_or(""));
                auto frame = label->convertRect(label->bounds(), &content);
                // The intrinsic size is what the whole text asks for; a frame smaller than that
                // would cut it. With a picture at x = 16, for example, a label must start at 56 or
                // further right.
                auto needed = label->intrinsicContentSize();
                EXPECT_GE(frame.size.width, needed.width);
                EXPECT_GE(frame.size.height, needed.height);
                EXPECT_GE(frame.origin.x, avatar.origin.x + avatar.size.width) << "beside the picture";
                EXPECT_LE(frame.origin.x + frame.size.width, content.bounds().size.width);
                EXPECT_LE(frame.origin.y + frame.size.height, content.bounds().size.height) << "inside the row";
            }
        }
    }
}

} // namespace
} // namespace vu::test

#if VU_HAS_GTK_PRESENTER

namespace vu::test {
namespace {

// The picker as GTK draws it.
class LoginPickerOnGTK : public GTKPresenterTest {
protected:
    void SetUp() override
    {
        GTKPresenterTest::SetUp();
        // A skip in the base's SetUp only returns from that function, so it has to be asked for
        // here before shared state is changed.
        if (IsSkipped())
            return;
        platform::AppContainer::setRoot(m_root.path());
        StorageManager::resetShared({ .documents = m_root / "Documents", .caches = m_root / "Caches" });
        platform::Keychain::setStandardFolder(m_root / "Keychain");
        LocaleManager::resetShared(
            std::make_unique<LocaleManager>(platform::Bundle::main(), std::vector<std::string> { "en" }));
        // The user manager is renewed last, when folders, keychain and language are already those
        // of the test.
        UserManager::resetShared();
    }
    void TearDown() override
    {
        // The base is torn down while the managers still stand, and the container root, set first,
        // is given back last.
        GTKPresenterTest::TearDown();
        UserManager::resetShared();
        LocaleManager::resetShared(nullptr);
        platform::AppContainer::setRoot({});
    }

    TemporaryFolder m_root;
};

TEST_F(LoginPickerOnGTK, TheGuestAndKioskRowsEachHaveTheirOwnRoom)
{
    auto& manager = UserManager::shared();
    manager.guestUser().setIsEnabled(true);
    manager.kioskUser().setIsEnabled(true);
    auto root = std::make_shared<platform::ViewController>();
    ASSERT_TRUE(show(root));
    auto picker = LoginViewController::present(*root, {});
    // The sheet may not have a window of its own yet, so the root widget is searched until it
    // does. Kiosk is the last row, which makes its label a good sign that the rows are there.
    ASSERT_TRUE(settle([&] { return findLabel(otherWindow() ? otherWindow() : rootWidget(), manager.kioskUser().name()); }));
    auto& rows = picker->sections().back().cells;
    ASSERT_EQ(rows.size(), 2u);
    std::vector<platform::Rect> avatars;
    for (auto& row : rows) {
        auto* cell = dynamic_cast<LoginCell*>(row.get());
        ASSERT_TRUE(cell);
        std::optional<platform::Rect> avatar, shownRow;
        // Both rectangles are read again in each attempt, so the pair that is compared comes from
        // the same pass, and neither is empty once the wait succeeds.
        ASSERT_TRUE(settle([&] {
            avatar = screenRectOf(widgetFor(*cell->avatarView()));
            shownRow = screenRectOf(widgetFor(*cell));
            return avatar && shownRow;
        }));
        EXPECT_EQ(avatar->size, (platform::Size { 40, 40 }));
        EXPECT_GE(avatar->origin.y, shownRow->origin.y + 8) << cell->label()->text().value_or("");
        EXPECT_LE(avatar->origin.y + avatar->size.height, shownRow->origin.y + shownRow->size.height - 8);
        avatars.push_back(*avatar);
    }
    // The 16 is the sum of two margins of 8. If Guest's picture ends at 148, its row ends at 156
    // or later, and Kiosk's picture starts at 164 or later.
    EXPECT_GE(avatars[1].origin.y - (avatars[0].origin.y + avatars[0].size.height), 16) << "the Kiosk picture stands apart from the Guest's";
}

} // namespace
} // namespace vu::test

#endif
