// The richer rows of the settings panels: colours, flags, colour schemes and ordered lists of
// names; the rows of the user profile and of the user list; and the service account rows.

#include "FakeCameras.h"
#include "SettingsTestSupport.h"
#include "support/SourcePaths.h"

#include "users/WebDAVAccount.h"
#include "ui/menus/PopupMenuController.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ColorPickerViewController.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/PhotoPickerViewController.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Toolbar.h"
#include "screens/settings/SettingsRootViewController.h"
#include "ui/controls/AlertServices.h"
#include "ui/controls/ColorCell.h"
#include "ui/controls/ColorSchemesCell.h"
#include "ui/controls/IconSelectionCell.h"
#include "ui/controls/IconSelectionViewController.h"
#include "ui/controls/TimeInputCell.h"
#include "ui/controls/TwoColorsCell.h"
#include "ui/tables/LabelButtonCell.h"
#include "ui/tables/MultiPopupCell.h"
#include "ui/tables/MultiPopupController.h"
#include "ui/tables/TagListCell.h"
#include "ui/tables/ToolbarPreviewCell.h"
#include "users/AccountObject.h"
#include "screens/settings/AvatarCell.h"
#include "screens/settings/UserAccountCell.h"

namespace vu::test {

namespace {

// Gives the tests a panel holding just the rows they describe. Each test writes row dictionaries
// into a one-section panel, opens it for a user, acts on the cells directly or through the driver,
// then reads the user, its settings or an account to see what was stored. Values a row should show
// at once are stored before the panel opens.
class SettingsRichRows : public SettingsPanelTest {
protected:
    // Opens the rows for the given user, or for m_user when none is passed. Calls share the panel
    // name, so the earlier descriptions are forgotten before the new one is written; otherwise a
    // second call in the same test could show the first call's rows.
    SettingsViewController& showItems(platform::Array items, User* user = nullptr)
    {
        PanelDescriptions::forget();
        writePanel("Panel", platform::Array { section(std::move(items)) });
        return open("Panel", user ? *user : m_user);
    }
    // Opens a panel with this single row and hands back its cell. The result is null both when the
    // row gave no cell and when the cell has another type, so one ASSERT_TRUE covers the two. The
    // screen owns the cell: take a new pointer after opening another panel.
    template <typename Cell> Cell* first(platform::Dictionary item)
    {
        auto& screen = showItems(platform::Array { std::move(item) });
        if (screen.sections().empty() || screen.sections()[0].cells.empty())
            return nullptr;
        return dynamic_cast<Cell*>(screen.sections()[0].cells[0].get());
    }

    // Created anew for each test, since the fixture is. Its name is the "Ann" that later tests
    // expect in the rows.
    User& m_user = addCustomUser();
};

TEST_F(SettingsRichRows, AColourRowOffersTheDefaultOnlyWhenAskedAndRemovesTheColourForIt)
{
    auto* plain = first<ColorCell>(row({ { "type", 8 }, { "key", "pinnedTabColor" }, { "title", "Pinned" } }));
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->defaultButton()->isHidden());

    // The value comes first and the key second in setValue. It is stored before the row is built,
    // which then shows it: 00, ff, 00 becomes the colour (0, 1, 0).
    m_user.settings().setValue("#00ff00", "pinnedTabColor");
    auto* cell = first<ColorCell>(row({ { "type", 8 }, { "key", "pinnedTabColor" }, { "title", "Pinned" }, { "supportsNone", true } }));
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->defaultButton()->isHidden());
    EXPECT_EQ(cell->colorWell()->backgroundColor(), platform::Color(0, 1, 0));
    // The default is the absence of a colour: the key is removed and reads as null, with no colour
    // written in its place.
    cell->defaultAction();
    EXPECT_TRUE(m_user.settings().valueForKey("pinnedTabColor").isNull());
}

// The row has two titles but a single key, so both colours share it. Blue is picked for the first
// button, yet the key ends as the red it began with, because the second colour, left unchanged, is
// written last.
TEST_F(SettingsRichRows, ATwoColourRowWithOneKeyWritesTheSecondColourLast)
{
    m_user.settings().setValue("#ff0000", "only");
    auto* cell = first<TwoColorsCell>(
        row({ { "type", 17 }, { "keys", "only" }, { "titles", "Bar,Icons" }, { "title", "Colours" }, { "updates", "x" } }));
    ASSERT_TRUE(cell);
    // Tells the cell which button the coming colour belongs to, so it has to run before the picker
    // callbacks. Those are called by hand with a picker made here, in the order select, then
    // finish.
    cell->colorAction(*cell->iconColorButton1());
    platform::ColorPickerViewController picker;
    picker.setSelectedColor(platform::Color(0, 0, 1));
    cell->colorPickerViewControllerDidSelectColor(picker);
    cell->colorPickerViewControllerDidFinish(picker);
    EXPECT_EQ(m_user.settings().stringForKey("only"), "#ff0000");
}

TEST_F(SettingsRichRows, FlagsSchemesAndThePreviewStoreWhatIsChosen)
{
    auto* flags = first<MultiPopupCell>(
        row({ { "type", 10 }, { "key", "flags" }, { "title", "Flags" }, { "values", platform::Array { "A", "B", "C" } } }));
    ASSERT_TRUE(flags);
    // An absent value has to read as an empty choice, not as the first flag.
    EXPECT_TRUE(flags->selectedIndexes().empty()) << "nothing stored: no flag chosen";
    m_driver->tapRow("Flags");
    auto* menu = dynamic_cast<MultiPopupController*>(m_driver->presented());
    ASSERT_TRUE(menu);
    // Flags are stored as positions in the order they were tapped: C is position 2 and A is
    // position 0, so the array is { 2, 0 } and not the sorted { 0, 2 }.
    menu->tableView().userTapRow({ 0, 2 });
    menu->tableView().userTapRow({ 0, 0 });
    m_driver->pressKey(platform::kKeyInputEscape);
    EXPECT_EQ(m_user.settings().valueForKey("flags"), platform::Value(platform::Array { 2, 0 }));

    // The keys arrive as one comma-separated string. Choosing position 2 stores that number under
    // the last of them, colorScheme.
    auto* schemes = first<ColorSchemesCell>(row({ { "type", 20 }, { "keys", "a,b,colorScheme" }, { "title", "Scheme" } }));
    ASSERT_TRUE(schemes);
    schemes->selectAction(2);
    EXPECT_EQ(m_user.settings().valueForKey("colorScheme"), platform::Value(2));
    EXPECT_TRUE(first<ToolbarPreviewCell>(row({ { "type", 15 } })));
}

// The toolbar preview was drawn over the rows below it: its row stood at the standard height.
TEST_F(SettingsRichRows, TheToolbarPreviewRowHoldsBothBarsAndTheNextRowStartsBelowIt)
{
    // The preview stands between two plain rows so that both its edges can be compared with a
    // neighbour.
    auto& screen = showItems(platform::Array { settingSwitch("before"), row({ { "type", 15 } }), settingSwitch("after") });
    // Frames are read only after the driver has settled, when the table has laid out its rows.
    m_driver->settle();
    auto& table = screen.tableView();
    auto* preview = dynamic_cast<ToolbarPreviewCell*>(table.cellForRow({ 0, 1 }));
    ASSERT_TRUE(preview);
    // The three comparisons leave neither gap nor overlap: the cell fills its row, the row starts
    // where row 0 ends, and row 2 starts where it ends.
    auto rowFrame = table.rectForRow({ 0, 1 });
    EXPECT_EQ(preview->frame(), rowFrame);
    EXPECT_EQ(rowFrame.minY(), table.rectForRow({ 0, 0 }).maxY());
    EXPECT_EQ(table.rectForRow({ 0, 2 }).minY(), rowFrame.maxY());
    // Height is compared with the bar's own intrinsic size, so a bar squeezed to fit fails the
    // first check, and one kept whole but hanging out of the row fails the second.
    for (auto* bar : { preview->toolbarLight(), preview->toolbarDark() }) {
        EXPECT_EQ(bar->frame().height(), bar->intrinsicContentSize().height) << "each bar is whole";
        EXPECT_LE(bar->frame().maxY(), preview->contentView().bounds().height()) << "and inside its row";
    }
    // The dark caption comes after the light bar, so the two halves of the preview do not cover
    // each other.
    EXPECT_GE(preview->labelDark()->frame().minY(), preview->toolbarLight()->frame().maxY());
}

TEST_F(SettingsRichRows, AnIconRowOffersTheAppIconsOnlyForItsKeyAndStoresThePosition)
{
    // The key stays tabIcon in both passes and only iconsKey changes: "appIcons" must offer the
    // alternate icon names, and a name that is not known must offer an empty grid.
    for (auto [iconsKey, offered] : { std::pair { "appIcons", Settings::alternateIconNames() }, std::pair { "other", std::vector<std::string> {} } }) {
        ASSERT_TRUE(first<IconSelectionCell>(row({ { "type", 11 }, { "key", "tabIcon" }, { "title", "Icon" }, { "iconsKey", iconsKey } })));
        m_driver->tapRow("Icon");
        auto* grid = dynamic_cast<IconSelectionViewController*>(m_driver->presented());
        ASSERT_TRUE(grid) << iconsKey;
        EXPECT_EQ(grid->allIcons(), offered) << iconsKey;
        // Item 2 needs at least three icons, so the pass with the empty list skips the choice.
        // What gets stored is the position 2, not the icon's name.
        if (offered.size() > 2) {
            grid->didSelectItem(grid->collectionView(), { 0, 2 });
            EXPECT_EQ(m_user.settings().valueForKey("tabIcon"), platform::Value(2));
        }
        // Closes the grid so that the next pass finds its own one as the presented controller.
        m_driver->pressKey(platform::kKeyInputEscape);
    }
}

TEST_F(SettingsRichRows, AListConfigurationShowsTheTargetAndEachGroupOfNames)
{
    // The row names two settings: "key" holds the target list and "source" holds the groups that
    // names can come from.
    auto item = row({ { "type", 13 }, { "key", "target" }, { "source", "groups" } });
    m_user.settings().setValue(platform::Array { "x", "y" }, "target");
    auto& alone = showItems(platform::Array { item });
    // The description's own section stays, empty, before the sections of the list.
    ASSERT_EQ(alone.sections().size(), 2u) << "without groups only the target list";

    // The middle group holds a number instead of names and gets no section. The count of 4 is
    // therefore the description's empty section, the target, First and Second.
    m_user.settings().setValue(
        platform::Array { platform::Dictionary { { "items", platform::Array { "a", "b" } }, { "title", "First" }, { "info", "About" } },
            platform::Dictionary { { "items", platform::Array { 1 } }, { "title", "Broken" } },
            platform::Dictionary { { "items", platform::Array { "c" } }, { "title", "Second" }, { "template", "t" } } },
        "groups");
    auto& screen = showItems(platform::Array { item });
    auto& sections = screen.sections();
    ASSERT_EQ(sections.size(), 4u);
    auto* target = dynamic_cast<TagListCell*>(sections[1].cells[0].get());
    ASSERT_TRUE(target);
    // Only the target list is a receiver; the lists of the groups are not, as checked below for
    // Second.
    EXPECT_TRUE(target->isReceiver());
    EXPECT_EQ(target->tags(), (std::vector<std::string> { "x", "y" }));
    ASSERT_TRUE(sections[2].headerView) << "the first group shows the list header";
    EXPECT_EQ(sections[2].footer, "About");
    EXPECT_EQ(sections[3].header, "Second");
    EXPECT_FALSE(dynamic_cast<TagListCell*>(sections[3].cells[0].get())->isReceiver());

    // Deleting a name from the target list stores the shorter list.
    auto& names = *target->collectionView();
    // The collection needs a size and a reload before cellForItem can return a cell, as no layout
    // pass has done that for it here.
    names.setFrame({ {}, { 400, 300 } });
    names.reloadData();
    // Edit mode comes first, as the delete button is what is tapped next: the view with tag 2
    // inside the cell. Removing item 0, "x", leaves { "y" }.
    target->setEditMode(true);
    dynamic_cast<platform::Button*>(names.cellForItem({ 0, 0 })->viewWithTag(2))->tap();
    EXPECT_EQ(m_user.settings().valueForKey("target"), platform::Value(platform::Array { "y" }));

    // A name deleted from a group (by its long press menu) leaves the group's other names; the
    // last one takes the group's list with it.
    auto deleteFirstName = [&](std::size_t section) {
        auto& group = *dynamic_cast<TagListCell&>(*sections[section].cells[0]).collectionView();
        group.setFrame({ {}, { 400, 300 } });
        group.reloadData();
        auto* tag = group.cellForItem({ 0, 0 })->viewWithTag(1);
        ASSERT_TRUE(tag);
        // The view can carry several recognizers, so only the long press is fired, in the state
        // where a hold begins.
        for (auto& press : tag->gestureRecognizers()) {
            if (press->kind() == platform::GestureRecognizer::Kind::LongPress)
                press->recognize({}, platform::GestureRecognizer::State::Began);
        }
        m_driver->settle();
        auto* menu = dynamic_cast<PopupMenuController*>(m_driver->presented());
        ASSERT_TRUE(menu);
        menu->tableView().userTapRow({ 0, 1 });
        m_driver->settle();
    };
    deleteFirstName(2);
    deleteFirstName(3);
    // Sections and stored positions differ: section 3 is the third stored group, because Broken
    // has no section. Deleting there must change Second and write Broken back as it was. First
    // loses "a" and keeps "b"; Second loses its whole "items" entry but keeps its title and
    // template.
    EXPECT_EQ(m_user.settings().valueForKey("groups"),
        platform::Value(platform::Array {
            platform::Dictionary { { "items", platform::Array { "b" } }, { "title", "First" }, { "info", "About" } },
            platform::Dictionary { { "items", platform::Array { 1 } }, { "title", "Broken" } },
            platform::Dictionary { { "title", "Second" }, { "template", "t" } } }));
}

// Covers rows whose values live partly on the user object and partly in its settings, read when
// shown and written when changed.
TEST_F(SettingsRichRows, UserRowsReadAndWriteTheUser)
{
    auto& screen = showItems(platform::Array { row({ { "type", 101 }, { "key", "enabled" }, { "title", "Enabled" } }),
        row({ { "type", 101 }, { "key", "unknown" }, { "title", "Unknown" } }),
        row({ { "type", 105 }, { "key", "logoutAfterLeavingApp" }, { "title", "Logout" } }),
        row({ { "type", 105 }, { "key", "appAuthenticationTimeout" }, { "title", "Lock" } }),
        row({ { "type", 104 } }) });
    auto& cells = screen.sections()[0].cells;
    ASSERT_EQ(cells.size(), 5u);
    auto* enabled = ScreenDriver::findView<platform::Switch>(*cells[0]);
    EXPECT_TRUE(enabled->isOn());
    // A key the user does not know shows as off and still gives a row.
    EXPECT_FALSE(ScreenDriver::findView<platform::Switch>(*cells[1])->isOn());
    m_driver->tap(*enabled);
    EXPECT_FALSE(m_user.isEnabled());

    // The two times come from different places: the logout time from the user itself, the lock
    // time from its settings. Both change behind the open screen, so the rows must be reloaded
    // before they show 90 and 30.
    m_user.setAutoLogoutTime(90);
    m_user.settings().setValue(30.0, "appAuthenticationTimeout");
    screen.reloadSections();
    EXPECT_EQ(dynamic_cast<TimeInputCell&>(*cells[2]).time(), 90);
    EXPECT_EQ(dynamic_cast<TimeInputCell&>(*cells[3]).time(), 30);

    auto& avatar = dynamic_cast<AvatarCell&>(*cells[4]);
    avatar.useIconName("star");
    EXPECT_EQ(m_user.imageName(), "star");
    // Choosing a picture clears the icon name and puts an avatar file in the user's folder, so the
    // two never hold at once.
    avatar.useImage(platform::Image::drawn({ 40, 40 }));
    EXPECT_EQ(m_user.imageName(), std::nullopt) << "a picture takes the place of the icon";
    EXPECT_TRUE(std::filesystem::exists(*m_user.folderURL(User::kAvatarFileName)));
}

// Listing the desktop's cameras takes seconds the first time (the media framework starts): the
// profile panel shows its rows and answers while the list is held, its camera button disabled until
// the list has a camera, and left disabled when it has none.
TEST_F(SettingsRichRows, TheProfilePanelShowsAndAnswersWhileTheCamerasAreListed)
{
    // Brings the application's own profile panel into the resources this test reads. It stands
    // outside the loop because copy_file fails when the target already exists.
    std::filesystem::copy_file(sourceDirectory() / "resources" / "ProfileSettings.plist",
        m_root / "resources" / "ProfileSettings.plist");
    for (int cameraCount : { 1, 0 }) {
        SCOPED_TRACE(cameraCount);
        FakeCameras cameras(cameraCount);
        // Has to be set before the panel opens, since opening it is what asks for the cameras.
        cameras.holdsListings = true;
        auto& screen = open("ProfileSettings", m_user);
        AvatarCell* avatar = nullptr;
        for (auto& section : screen.sections()) {
            // Searches the sections for the avatar row and keeps the first one found, so the test
            // does not depend on where the panel places it.
            for (auto& cell : section.cells)
                avatar = avatar ? avatar : dynamic_cast<AvatarCell*>(cell.get());
        }
        ASSERT_TRUE(avatar);
        EXPECT_FALSE(avatar->cameraButton()->isEnabled());
        m_driver->tap(*avatar->albumButton());
        auto* picker = dynamic_cast<platform::PhotoPickerViewController*>(m_driver->presented());
        ASSERT_TRUE(picker) << "the panel answers while the cameras are listed";
        picker->userCancel();
        m_driver->settle();

        // Opening the panel asked for exactly one listing, and using the album button in the
        // meantime did not start another. Releasing it enables the camera button with 1 camera and
        // leaves it disabled with 0.
        ASSERT_EQ(cameras.heldListings.size(), 1u);
        cameras.releaseListings();
        EXPECT_EQ(avatar->cameraButton()->isEnabled(), cameraCount > 0);
    }
}

TEST_F(SettingsRichRows, TheUserListShowsConfiguresAndRemovesUsers)
{
    auto& bea = addCustomUser("Bea");
    // The first description has key "user" and expands to one cell for each custom user, so two
    // descriptions give 2 + 1 = 3 cells. Only it carries "removable", hence the guest's missing
    // delete handler. The panel is opened as the administrator.
    auto& screen = showItems(
        platform::Array { row({ { "type", 107 }, { "key", "user" }, { "removable", true } }), row({ { "type", 107 }, { "key", "guest" } }) },
        &admin());
    auto& cells = screen.sections()[0].cells;
    ASSERT_EQ(cells.size(), 3u) << "two custom users in list order, then the guest";
    EXPECT_EQ(ScreenDriver::firstText(*cells[0]), "Ann");
    EXPECT_EQ(ScreenDriver::firstText(*cells[1]), "Bea");
    EXPECT_FALSE(cells[2]->deleteHandler()) << "not removable";

    // The guest is configured from the defaults the administrator saved for it.
    auto& guest = UserManager::shared().guestUser();
    // Sets the saved defaults and the live settings apart: "saved" goes into the defaults, then
    // "left over" replaces it in the live settings only. Reading "saved" after the window opens
    // shows that the defaults were restored first.
    guest.settings().setValue("saved", "probe");
    guest.settings().saveAsDefaults();
    guest.settings().setValue("left over", "probe");
    dynamic_cast<UserAccountCell&>(*cells[2]).configAction();
    m_driver->settle();
    auto* window = dynamic_cast<SettingsRootViewController*>(m_driver->presented());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->user(), &guest);
    EXPECT_EQ(guest.settings().stringForKey("probe"), "saved");
    guest.settings().setValue("edited", "probe");
    window->dismiss(false);
    m_driver->settle();
    // The live value is "edited" in either case. Restoring the defaults before reading it is what
    // shows that closing the window stored the edit among them.
    guest.settings().restoreGuestDefaults();
    EXPECT_EQ(guest.settings().stringForKey("probe"), "edited") << "closing saved the new defaults";

    // A protected custom user proves who they are before the administrator sees their settings.
    bea.setLoginPassword("secret");
    bea.setValue(static_cast<int>(AuthenticationMethod::appPassword), "protected");
    bea.settings().setValue(true, "appAuthentication");
    // Installs the alert services for the length of the scope. The destructor takes them out again
    // even when a failed ASSERT returns from the test early.
    struct Prompts {
        Prompts() { AlertServices::shared().install(); }
        ~Prompts() { AlertServices::shared().uninstall(); }
    } prompts;
    // An answer without a value stands for cancelling, and "secret" for confirming with the right
    // password. Cancelling runs first, so no settings window is left open from the other case.
    for (std::optional<std::string> answer : { std::optional<std::string>(), std::optional<std::string>("secret") }) {
        dynamic_cast<UserAccountCell&>(*cells[1]).configAction();
        m_driver->settle();
        auto* prompt = m_driver->alert();
        ASSERT_TRUE(prompt && !prompt->textFields().empty()) << "no password prompt";
        prompt->textFields().front()->setText(answer.value_or(""));
        for (auto& action : prompt->actions()) {
            if (action->title() == localizedString(answer ? "OK" : "Cancel")) {
                prompt->tapAction(*action);
                break;
            }
        }
        m_driver->settle();
        auto* opened = dynamic_cast<SettingsRootViewController*>(m_driver->presented());
        // After Cancel the presented controller is not a settings window and both sides are null;
        // after OK it is the window for Bea.
        EXPECT_EQ(opened ? opened->user() : nullptr, answer ? &bea : nullptr);
    }
    m_driver->presented()->dismiss(false);
    m_driver->settle();

    // The id is copied before the handler runs, because bea must not be used once the user is
    // removed.
    auto id = bea.id();
    cells[1]->deleteHandler()();
    EXPECT_EQ(UserManager::shared().user(id), nullptr);
    // The same row again, when the user went already (from another window), removes no one else.
    cells[1]->deleteHandler()();
    EXPECT_TRUE(UserManager::shared().user(m_user.id()));
}

TEST_F(SettingsRichRows, AUserAddedWithItsButtonJoinsTheListShown)
{
    struct Prompts {
        Prompts() { AlertServices::shared().install(); }
        ~Prompts() { AlertServices::shared().uninstall(); }
    } prompts;
    // The user row has no "removable" here. The add button sits below it, which lets the test see
    // whether a new user lands among the users or at the end.
    showItems(platform::Array { row({ { "type", 107 }, { "key", "user" } }),
                  row({ { "type", 106 }, { "key", "addUser" }, { "title", "Add" } }) },
        &admin());
    // The button's row has no text that rows() reports, so it appears as an empty string.
    EXPECT_EQ(rows(), (std::vector<std::string> { "Ann", "" })) << "the user, then the button";
    auto* button = ScreenDriver::findView<platform::Button>(*m_driver->table()->cellForRow({ 0, 1 }));
    ASSERT_TRUE(button);
    m_driver->tap(*button);
    auto* prompt = m_driver->alert();
    ASSERT_TRUE(prompt && !prompt->textFields().empty()) << "no name asked for";
    prompt->textFields().front()->setText("Cleo");
    m_driver->chooseAlertAction(localizedString("OK"));
    // The new user is inserted before the button, which moves from row 1 to row 2. The next tap
    // therefore looks for it in row 2.
    EXPECT_EQ(rows(), (std::vector<std::string> { "Ann", "Cleo", "" }));

    // A name given after the settings closed still makes the user.
    m_driver->tap(*ScreenDriver::findView<platform::Button>(*m_driver->table()->cellForRow({ 0, 2 })));
    // Takes a share in the alert, which keeps it alive when the driver and the navigation are let
    // go below.
    auto late = m_driver->alert() ? m_driver->alert()->sharedController() : nullptr;
    auto* lateAlert = dynamic_cast<platform::AlertController*>(late.get());
    ASSERT_TRUE(lateAlert);
    m_driver.reset();
    m_navigation.reset();
    lateAlert->textFields().front()->setText("Dora");
    // The driver is gone by now, so the OK action is looked up and tapped on the alert itself. The
    // handler behind it has to work without the settings screen.
    for (auto& action : lateAlert->actions()) {
        if (action->title() == localizedString("OK")) {
            lateAlert->tapAction(*action);
            break;
        }
    }
    EXPECT_TRUE(UserManager::shared().isNameTaken("Dora"));
}

// An account whose sign-in ends when the test says, as a service's web sign-in does.
class LaterAccount : public AccountObject {
public:
    using AccountObject::AccountObject;
    bool isLoggedIn() const override { return m_isLoggedIn; }
    // Answers only for "status", and only while signed in; the status row takes its text from
    // here.
    std::optional<std::string> stringValue(std::string_view key) const override
    {
        return key == "status" && m_isLoggedIn ? std::optional<std::string>("Signed in as ann") : std::nullopt;
    }
    // Keeps the completion of "login" without calling it, which leaves the sign-in open until
    // finish runs. Completions of other actions are dropped.
    void performAction(std::string_view action, platform::ViewController*, platform::View*, Completion done) override
    {
        if (action == "login")
            pending = std::move(done);
    }
    // The state changes before the completion runs, so rows rebuilt by it already read the new
    // answer. The exchange empties pending before the call, which keeps one sign-in from finishing
    // twice. A sign-in must be pending when this is called.
    void finish(bool succeeded)
    {
        m_isLoggedIn = succeeded;
        std::exchange(pending, nullptr)(succeeded);
    }
    void logout() override { m_isLoggedIn = false; }
    Completion pending;

private:
    bool m_isLoggedIn { false };
};

TEST_F(SettingsRichRows, AccountRowsFollowAnActionThatSucceedsEvenAfterTheScreenWent)
{
    // Supplies the test's account under the name "later" and null for other names. It is set
    // before the panel opens, as the rows ask for their account then.
    m_services.makeAccount = [](User& user, std::string_view name) -> std::unique_ptr<AccountObject> {
        return name == "later" ? std::make_unique<LaterAccount>(user) : nullptr;
    };
    auto later = [](platform::Dictionary extra) {
        extra.insert_or_assign("account", "later");
        return extra;
    };
    // The two rows have opposite conditions, so one at a time is shown and it is row 0 in both
    // states: the button while signed out, the status text while signed in.
    auto items = platform::Array {
        later(row({ { "type", 205 }, { "key", "status" }, { "required", "isLoggedIn" } })),
        later(row({ { "type", 204 }, { "key", "login" }, { "title", "Service" }, { "action", "SignIn" },
            { "required", "isLoggedOut" } })),
    };
    showItems(items);
    // The user holds the account, not the screen, so this reference stays usable after the screen
    // and the driver are let go.
    auto& account = dynamic_cast<LaterAccount&>(*m_user.account("later"));
    // Failure has to come first: it leaves the button in place for the second pass, while success
    // replaces it with the status text.
    for (bool succeeded : { false, true }) {
        auto* button = ScreenDriver::findView<platform::Button>(*m_driver->table()->cellForRow({ 0, 0 }));
        ASSERT_TRUE(button);
        m_driver->tap(*button);
        ASSERT_TRUE(account.pending);
        account.finish(succeeded);
        m_driver->settle();
        EXPECT_EQ(rows(), std::vector<std::string> { succeeded ? "Signed in as ann" : "Service" });
    }

    // The settings closed while the service still signed in: its answer changes nothing shown.
    account.logout();
    showItems(items);
    m_driver->tap(*ScreenDriver::findView<platform::Button>(*m_driver->table()->cellForRow({ 0, 0 })));
    m_driver.reset();
    m_navigation.reset();
    // The completion given by the closed screen runs now. It must cope with that screen being
    // gone, while the account itself still ends up signed in.
    account.finish(true);
    EXPECT_TRUE(account.isLoggedIn());
}

TEST_F(SettingsRichRows, AccountRowsShowOnlyWhatTheAccountAnswers)
{
    auto webdav = [](platform::Dictionary extra) {
        extra.insert_or_assign("account", "webdav");
        return extra;
    };
    // Two of the six rows remain, the name field and the logout button. The second needs a
    // configured account, the third has no image to show, the fifth names an account the user
    // lacks and the sixth names none.
    auto& screen = showItems(platform::Array {
        webdav(row({ { "type", 203 }, { "key", "name" }, { "title", "Name" } })),
        webdav(row({ { "type", 205 }, { "key", "name" }, { "required", "isConfigured" } })),
        webdav(row({ { "type", 207 }, { "key", "qrcode" } })),
        webdav(row({ { "type", 204 }, { "key", "logout" }, { "title", "Out" }, { "action", "Logout" } })),
        row({ { "type", 205 }, { "key", "url" }, { "account", "importexport" } }),
        row({ { "type", 205 }, { "key", "url" } }),
    });
    auto& cells = screen.sections()[0].cells;
    ASSERT_EQ(cells.size(), 2u) << "no image, a false condition and an account the user lacks or the row does not name "
                                   "give no row";
    auto* field = ScreenDriver::findView<platform::TextField>(*cells[0]);
    ASSERT_TRUE(field);
    m_driver->typeText(*field, "ann");
    // The field gives up the focus before the account is read, which ends the edit and lets the
    // typed name reach it.
    field->resignFirstResponder();
    m_driver->settle();
    EXPECT_EQ(m_user.account("webdav")->stringValue("name"), "ann");
    EXPECT_TRUE(dynamic_cast<LabelButtonCell*>(cells[1].get()));
}

TEST_F(SettingsRichRows, UserAndAccountButtonsRunTheirOwnActions)
{
    auto webdav = [](platform::Dictionary extra) {
        extra.insert_or_assign("account", "webdav");
        return extra;
    };
    // Mixes rows that act for the user with rows that act through the webdav account, to show that
    // each button reaches its own target.
    auto& screen = showItems(platform::Array {
        row({ { "type", 103 }, { "key", "name" }, { "title", "Name" } }),
        row({ { "type", 106 }, { "key", "importBookmarks" }, { "title", "Fetch" } }),
        webdav(row({ { "type", 206 }, { "key", "exportbookmarks" }, { "title", "Send" } })),
        webdav(row({ { "type", 204 }, { "key", "importreadinglist" }, { "title", "Take" }, { "action", "Take" } })),
    });
    auto& cells = screen.sections()[0].cells;
    ASSERT_EQ(cells.size(), 4u);
    auto* field = ScreenDriver::findView<platform::TextField>(*cells[0]);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), "Ann");
    m_driver->typeText(*field, "Cleo");
    field->resignFirstResponder();
    m_driver->settle();
    // Typing adds to the text already in the field, so "Ann" becomes "AnnCleo" instead of being
    // replaced.
    EXPECT_EQ(m_user.name(), "AnnCleo");

    // Row 0 is the name field, so the buttons start at 1. They are tapped in order, which fixes
    // the order of the recorded transfers.
    for (std::size_t index = 1; index < 4; ++index) {
        auto* button = ScreenDriver::findView<platform::Button>(*screen.sections()[0].cells[index]);
        ASSERT_TRUE(button) << index;
        m_driver->tap(*button);
    }
    using Transfer = RecordingServices::Transfer;
    // The row without an account imports bookmarks from "cloud", and the account row imports the
    // reading list from "webdav". The export tapped between them is recorded in its own list.
    EXPECT_EQ(m_services.imports, (std::vector { Transfer { "bookmarks", "cloud" }, Transfer { "readinglist", "webdav" } }))
        << "the user's action, then the account's";
    EXPECT_EQ(m_services.exports, (std::vector { Transfer { "bookmarks", "webdav" } }));
}

} // namespace

} // namespace vu::test
