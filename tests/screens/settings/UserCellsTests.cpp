// The two cells that show a user in the settings screens.

#include "foundation/storage/PropertyList.h"
#include "foundation/storage/StorageManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/runloop/ManualClock.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ItemProvider.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PhotoPickerViewController.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TypeIdentifier.h"
#include "support/SourcePaths.h"
#include "support/TemporaryFolder.h"
#include "support/ui/ScreenDriver.h"
#include "ui/controls/IconSelectionViewController.h"
#include "ui/tables/TableViewController.h"
#include "screens/settings/AvatarCell.h"
#include "screens/settings/CameraPictureViewController.h"
#include "foundation/locale/LocalizedString.h"
#include "FakeCameras.h"
#include "screens/settings/UserAccountCell.h"

#include <gtest/gtest.h>

namespace vu::test {

namespace {

// A table screen with one section that holds whatever `cell` points to. `cell` has to be set
// before the sections are built, because buildSections() passes the pointer on as it finds it.
class CellScreen : public TableViewController {
public:
    std::shared_ptr<TableViewCell> cell;

protected:
    void buildSections() override { addCell(cell, addSection()); }
};

TEST(AvatarFit, PicturesFitIntoAHundredPoints)
{
    struct Case {
        platform::Size size;
        // Empty when the picture is within the limit already and needs no new size.
        std::optional<platform::Size> fitted;
    };
    // The limit is 100 on both sides, and a remainder is cut off: 80x300 becomes 100 high and 80 *
    // 100 / 300 = 26.67, so 26 wide. 150x151 shows that the width is limited first: 151 * 100 /
    // 150 = 100.67 gives a height of 100, whereas starting from the height would make the width
    // 99. A side that would shrink to nothing stays at 1, as with 10000x1, where the height would
    // be 0.01.
    for (auto& [size, fitted] : std::initializer_list<Case> {
             { { 400, 200 }, platform::Size { 100, 50 } },
             { { 200, 400 }, platform::Size { 50, 100 } },
             { { 150, 151 }, platform::Size { 100, 100 } },
             { { 80, 300 }, platform::Size { 26, 100 } },
             { { 80, 90 }, std::nullopt },
             { { 100, 100 }, std::nullopt },
             { { 10000, 1 }, platform::Size { 100, 1 } },
             { { 1, 10000 }, platform::Size { 1, 100 } },
         }) {
        EXPECT_EQ(avatarFitSize(size), fitted) << size.width << "x" << size.height;
    }
}

class UserCells : public ::testing::Test {
protected:
    UserCells()
    {
        // The storage is shared by the whole process, so it is pointed at this test's own folder
        // before a cell is made. m_root is a member and therefore exists by the time this body
        // runs.
        StorageManager::resetShared({ .documents = m_root / "Documents", .temporary = m_root / "tmp" });
    }
    // Shows the cell on its own screen and returns it as its real type. The cell is stored before
    // the driver starts, so it is there when the screen is built. The reference stays usable
    // because m_screen shares ownership; a wrong `Cell` makes the cast throw std::bad_cast.
    template<typename Cell> Cell& host(std::shared_ptr<TableViewCell> cell)
    {
        m_screen->cell = cell;
        m_driver.emplace(std::make_shared<platform::NavigationController>(m_screen));
        return dynamic_cast<Cell&>(*cell);
    }

    // Declared first and so destroyed last: the driver and the screen are gone before the folder
    // is.
    TemporaryFolder m_root;
    platform::ManualClock m_clock;
    std::shared_ptr<CellScreen> m_screen = std::make_shared<CellScreen>();
    std::optional<ScreenDriver> m_driver;
    // One entry for a call of an avatar cell's handler: whether there was a picture, and the
    // icon's name if there was one.
    std::vector<std::pair<bool, std::optional<std::string>>> m_results;
};

TEST_F(UserCells, APhotoFromTheUsersFilesBecomesTheAvatar)
{
    auto& cell = host<AvatarCell>(AvatarCell::create(nullptr, "person", [this](auto image, auto name) {
        m_results.emplace_back(image != nullptr, name);
    }));
    EXPECT_FALSE(cell.cameraButton()->isEnabled()) << "there is no camera";
    EXPECT_TRUE(cell.albumButton()->isEnabled());

    m_driver->tap(*cell.albumButton());
    auto* picker = dynamic_cast<platform::PhotoPickerViewController*>(m_driver->presented());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->contentTypes(), std::vector<std::string> { std::string(platform::kTypeImage) });
    // The picker is driven as if the user had chosen this file; the result is read after settle().
    picker->userPick({ fixturesDirectory() / "searchengines" / "favicon-80x40.png" });
    m_driver->settle();
    EXPECT_FALSE(m_driver->presented()) << "the picker closes at once";
    ASSERT_EQ(m_results.size(), 1u);
    // A photo is reported with a picture and without a name; an icon chosen by name carries its
    // name.
    EXPECT_TRUE(m_results[0].first);
    EXPECT_FALSE(m_results[0].second);
    ASSERT_TRUE(cell.avatarView()->image());
    // 80x40 is below 100 on both sides, the case in which avatarFitSize() returns nothing.
    EXPECT_EQ(cell.avatarView()->image()->size(), (platform::Size { 80, 40 })) << "a small picture is kept as it is";

    // Finishing without a choice only closes the picker.
    m_driver->tap(*cell.albumButton());
    dynamic_cast<platform::PhotoPickerViewController&>(*m_driver->presented()).userCancel();
    m_driver->settle();
    EXPECT_FALSE(m_driver->presented());
    // Still the one result of the first choice, so cancelling did not call the handler.
    EXPECT_EQ(m_results.size(), 1u);
}

TEST_F(UserCells, APhotoFromTheCameraBecomesTheAvatar)
{
    // Set up before the cell is created, so that the cell finds two cameras; in the test without
    // them its camera button is disabled.
    FakeCameras cameras(2);
    auto& cell = host<AvatarCell>(AvatarCell::create(nullptr, "person", [this](auto image, auto name) {
        m_results.emplace_back(image != nullptr, name);
    }));
    ASSERT_TRUE(cell.cameraButton()->isEnabled());

    // Cancelled: nothing is reported and the camera stops.
    m_driver->tap(*cell.cameraButton());
    auto* camera = dynamic_cast<CameraPictureViewController*>(&m_driver->currentScreen());
    ASSERT_TRUE(camera);
    EXPECT_EQ(cameras.opened, std::vector<std::string> { "camera0" }) << "the first camera";
    EXPECT_EQ(cameras.running, 1);
    camera->cancel();
    m_driver->settle();
    EXPECT_FALSE(m_driver->presented());
    EXPECT_EQ(cameras.running, 0);
    EXPECT_TRUE(m_results.empty());

    m_driver->tap(*cell.cameraButton());
    // Looked up again, because the earlier pointer belongs to the screen that was closed by the
    // cancel.
    camera = dynamic_cast<CameraPictureViewController*>(&m_driver->currentScreen());
    ASSERT_TRUE(camera);
    EXPECT_FALSE(camera->shutterItem().isEnabled()) << "nothing to take before the first frame";
    // The shutter depends on a frame having arrived, so the test delivers one by hand before it
    // taps the button.
    cameras.output.frame(platform::Image::drawn({ 640, 480 }));
    ASSERT_TRUE(camera->shutterItem().isEnabled());
    m_driver->tapBarButton(localizedString("TakePhoto"));
    m_driver->settle();

    EXPECT_FALSE(m_driver->presented()) << "the camera's screen closes";
    EXPECT_EQ(cameras.running, 0);
    ASSERT_EQ(m_results.size(), 1u);
    EXPECT_EQ(m_results[0], (std::pair<bool, std::optional<std::string>> { true, std::nullopt }));
    ASSERT_TRUE(cell.avatarView()->image());
    // 640x480 is limited to a width of 100, which makes the height 480 * 100 / 640 = 75.
    EXPECT_EQ(cell.avatarView()->image()->size(), (platform::Size { 100, 75 })) << "the frame is fitted";
}

TEST_F(UserCells, AnIconIsReportedByName)
{
    auto& cell = host<AvatarCell>(AvatarCell::create(nullptr, "person", [this](auto image, auto name) {
        m_results.emplace_back(image != nullptr, name);
    }));
    m_driver->tap(*cell.iconsButton());
    auto* icons = dynamic_cast<IconSelectionViewController*>(&m_driver->currentScreen());
    ASSERT_TRUE(icons);
    EXPECT_EQ(icons->columns(), 5);
    EXPECT_FALSE(icons->allIcons().empty()) << "the app's avatar icons";
    // The icons are offered by name, so a name without a system image would leave a gap in the
    // selection.
    for (auto& name : icons->allIcons())
        EXPECT_TRUE(platform::Image::systemImage(name)) << name;

    // A name without a picture is still taken over: the view is emptied, the name is kept as the
    // default, and the handler gets the name with no picture.
    cell.useIconName("no.such.icon");
    EXPECT_FALSE(cell.avatarView()->image());
    EXPECT_EQ(cell.defaultImageName(), "no.such.icon");
    ASSERT_EQ(m_results.size(), 1u);
    EXPECT_EQ(m_results[0], (std::pair<bool, std::optional<std::string>> { false, "no.such.icon" }));
    // After this the cell no longer calls its handler, so the next icon change must leave the
    // count at one.
    cell.releaseHandlers();
    cell.useIconName("person");
    EXPECT_EQ(m_results.size(), 1u);
}

TEST_F(UserCells, TheUsersRowReportsItsSwitchAndItsButton)
{
    std::vector<bool> states;
    int configured = 0;
    // The switch starts on, which is why the first tap reports false and the second true. Both
    // handlers refer to locals of this test, while the fixture holds the cell for longer, so they
    // may run only inside this body.
    auto& cell = host<UserAccountCell>(UserAccountCell::create(
        "Ann", nullptr, true, [&](bool on) { states.push_back(on); }, [&] { ++configured; }));
    m_driver->tap(*cell.switchButton());
    m_driver->tap(*cell.switchButton());
    m_driver->tap(*cell.configButton());
    EXPECT_EQ(states, (std::vector<bool> { false, true }));
    EXPECT_EQ(configured, 1);
    EXPECT_EQ(cell.label()->text(), "Ann");
}

} // namespace

} // namespace vu::test
