// The settings panel screen: which sections and rows a description gives, the ordered lists,
// the search into sub-panels and help documents, and the screen's life.

#include "SettingsTestSupport.h"

#include "commands/ToolbarItemType.h"
#include "ui/editors/ControllerCell.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/services/CloudContainer.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/DocumentPickerViewController.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "support/RunUntil.h"
#include "support/SourcePaths.h"
#include "ui/tables/LabelButtonCell.h"
#include "users/icloud/iCloudManager.h"

namespace vu::test {

namespace {

// Checks the settings screen against small panel descriptions that the tests write themselves. A
// test writes its panels, stores the settings that matter, opens a panel, and compares the titles
// of the rows shown with a literal list. What the rows do is checked through the driver, which
// taps and searches as a person would, and through the user's stored settings. Those settings
// outlive a screen, so a test can change a value and open the same panel again to see its effect.
// Descriptions and values have to be in place before the screen that should show them is opened.
class SettingsPanel : public SettingsPanelTest {
protected:
    // Opens a fresh screen on "Panel" for each call, so that settings stored since the previous
    // call count. The key is the qualifier that sections with "requiredOrderKeys" are matched
    // against; no key means the panel was opened for no particular entry.
    std::vector<std::string> rowsOf(std::optional<std::string> key)
    {
        open("Panel", m_user, std::move(key));
        return rows();
    }

    // One user for the whole test, without administrator rights: sections and rows that require
    // "userIsAdmin" stay hidden for it, which several tests rely on to get something hidden.
    User& m_user = addCustomUser();
};

TEST_F(SettingsPanel, OrderKeysOfTheQualifierDecideBeforeConditions)
{
    // The first section carries both an order key list and a condition this user fails; the second
    // carries the same condition alone. The second must never show, which proves that the
    // condition really fails here and that the first shows only because of its order keys.
    writePanel("Panel", platform::Array {
                            section(platform::Array { settingSwitch("ordered") },
                                { { "requiredOrderKeys", "first,second" }, { "required", "userIsAdmin" } }),
                            section(platform::Array { settingSwitch("adminOnly") }, { { "required", "userIsAdmin" } }),
                            section(platform::Array { settingSwitch("always") }),
                        });
    struct Case {
        std::optional<std::string> qualifier;
        std::vector<std::string> shown;
    };
    // With "second", which is in the list "first,second", the section shows although the user is
    // no administrator. With "other", or no qualifier at all, it is hidden, and only the
    // unconditional section is left.
    for (auto& [qualifier, shown] : std::vector<Case> {
             { "second", { "ordered", "always" } }, { "other", { "always" } }, { std::nullopt, { "always" } } }) {
        EXPECT_EQ(rowsOf(qualifier), shown) << qualifier.value_or("no qualifier");
    }
}

TEST_F(SettingsPanel, AnOrderedSectionShowsTheStoredOrderAndStoresMoves)
{
    // The same name serves as the switch's key and as its order key, so the rows read back can be
    // compared directly with the stored order.
    auto entry = [](std::string name) { return settingSwitch(name, { { "orderKey", name } }); };
    writePanel("Panel", platform::Array { section(platform::Array { entry("A"), entry("B"), entry("C") }, { { "orderKey", "order" } }),
                            section(platform::Array { settingSwitch("other") }) });
    // With nothing stored under "order" the rows keep the sequence of the description.
    EXPECT_EQ(rowsOf(std::nullopt), (std::vector<std::string> { "A", "B", "C", "other" })) << "no stored order";
    writePanel("Plain", platform::Array { section(platform::Array { settingSwitch("other") }) });
    EXPECT_FALSE(open("Plain", m_user).isEditing()) << "only ordered lists show their handles";

    // The stored order differs from the description in three ways: A and B are swapped, C is left
    // out, and "gone" names no row. The order decides which entries show as well as their
    // sequence, and an unknown name gives no row.
    m_user.settings().setValue(platform::Array { "B", "A", "gone" }, "order");
    auto& screen = open("Panel", m_user);
    EXPECT_EQ(rows(), (std::vector<std::string> { "B", "A", "other" })) << "C is not in the stored order";
    EXPECT_TRUE(screen.isEditing()) << "the handles show at once";

    // Moving row 0 to row 1 turns B, A into A, B. The stored value keeps "gone" at its end, so a
    // move must not drop names that have no row at the moment.
    screen.moveRow(screen.tableView(), { 0, 0 }, { 0, 1 });
    EXPECT_EQ(m_user.settings().valueForKey("order"), platform::Value(platform::Array { "A", "B", "gone" }));
    // The target is the section of "other", which has no order key. The stored array must come out
    // exactly as the previous move left it.
    screen.moveRow(screen.tableView(), { 0, 1 }, { 1, 0 });
    EXPECT_EQ(m_user.settings().valueForKey("order"), platform::Value(platform::Array { "A", "B", "gone" }))
        << "a move across sections stores nothing";
}

TEST_F(SettingsPanel, SwitchesAndPopupsHideOnlyTheItemsAfterThem)
{
    // The key "x" appears before and after the switch that shows it, to prove that only later rows
    // are affected. The popup's "hides" is a list indexed by its value: 0 hides w, 1 hides
    // nothing, 2 hides both v and w.
    writePanel("Panel", platform::Array {
                            section(platform::Array { settingSwitch("x"), settingSwitch("shower", { { "shows", "x,y" } }),
                                settingSwitch("x"), settingSwitch("y"),
                                settingSwitch("hider", { { "hides", "z" } }), settingSwitch("z"),
                                row({ { "type", 2 }, { "key", "level" }, { "title", "level" },
                                    { "hides", platform::Array { "w", "", "v,w" } } }),
                                settingSwitch("v"), settingSwitch("w") }),
                        });
    struct Case {
        bool shower;
        bool hider;
        std::int64_t level;
        std::vector<std::string> shown;
    };
    // A switch with "shows" hides its rows while off, and one with "hides" hides them while on. In
    // the first case shower is off, so the second x and y go, hider is off, so z stays, and level
    // 0 removes w. Levels 3 and 7 lie past the end of the three-entry list and hide nothing.
    for (auto& [shower, hider, level, shown] : std::vector<Case> {
             { false, false, 0, { "x", "shower", "hider", "z", "level", "v" } },
             { true, true, 1, { "x", "shower", "x", "y", "hider", "level", "v", "w" } },
             { true, false, 2, { "x", "shower", "x", "y", "hider", "z", "level" } },
             { true, false, 3, { "x", "shower", "x", "y", "hider", "z", "level", "v", "w" } },
             { true, false, 7, { "x", "shower", "x", "y", "hider", "z", "level", "v", "w" } },
         }) {
        m_user.settings().setValue(shower, "shower");
        m_user.settings().setValue(hider, "hider");
        m_user.settings().setValue(level, "level");
        EXPECT_EQ(rowsOf(std::nullopt), shown) << shower << hider << level;
    }
}

TEST_F(SettingsPanel, APopupOfTheUserHidesByTheUsersValue)
{
    // No value is stored for "protected" in the settings, and the row must still act on its first
    // entry, index 0, whose text names a. The row b is named by no entry and stays.
    writePanel("Panel", platform::Array { section(platform::Array {
                            row({ { "type", 102 }, { "key", "protected" }, { "title", "protected" },
                                { "values", platform::Array { "None", "Password" } }, { "hides", platform::Array { "a", "" } } }),
                            settingSwitch("a"), settingSwitch("b") }) });
    EXPECT_EQ(rowsOf(std::nullopt), (std::vector<std::string> { "protected", "b" })) << "an unprotected user";
}

TEST_F(SettingsPanel, AGestureRowHidesTheCompanionsItsCommandDoesNotUse)
{
    // The companions' keys are the gesture's key followed by URL, Module or App, which is how the
    // gesture row can tell which of the following rows belong to it.
    auto text = [](std::string key) { return row({ { "type", 3 }, { "key", key }, { "title", key } }); };
    writePanel("Panel", platform::Array { section(platform::Array {
                            row({ { "type", 9 }, { "key", "2FingerTap" }, { "title", "gesture" }, { "hidesIfNotParam", true } }),
                            text("2FingerTapURL"), text("2FingerTapModule"), text("2FingerTapApp") }) });
    // The command is stored under the gesture row's own key. Opening a web site needs an address,
    // so the URL row stays and the other two go.
    m_user.settings().setValue(std::int64_t { ToolbarItemType::openWebSite }, "2FingerTap");
    EXPECT_EQ(rowsOf(std::nullopt), (std::vector<std::string> { "gesture", "2FingerTapURL" }));
    // Reloading takes no parameter, so all three companions disappear.
    m_user.settings().setValue(std::int64_t { ToolbarItemType::reload }, "2FingerTap");
    EXPECT_EQ(rowsOf(std::nullopt), (std::vector<std::string> { "gesture" }));
}

TEST_F(SettingsPanel, OnlyMarkedSectionsGoWhenNothingIsLeftInThem)
{
    // A row this user may not see, so that a section made of it alone ends up empty.
    auto hidden = [](std::string key) { return settingSwitch(key, { { "required", "userIsAdmin" } }); };
    writePanel("Panel", platform::Array {
                            section(platform::Array { hidden("a") }, { { "header", "Kept" } }),
                            section(platform::Array { hidden("b") }, { { "header", "Removed" }, { "preventEmpty", true } }),
                            section(platform::Array { settingSwitch("c") }, { { "header", "Full" }, { "preventEmpty", true } }),
                        });
    auto& screen = open("Panel", m_user);
    // Three sections are described and two remain. The count is asserted first because the lines
    // below index into the list.
    ASSERT_EQ(screen.sections().size(), 2u);
    EXPECT_EQ(screen.sections()[0].header, "Kept");
    // Without "preventEmpty" the section stays with its header even though its only row is hidden.
    EXPECT_TRUE(screen.sections()[0].cells.empty());
    EXPECT_EQ(screen.sections()[1].header, "Full");
}

TEST_F(SettingsPanel, SearchLooksIntoSubPanelsAndHelpDocuments)
{
    // The panel offers four kinds of target: a link to further panels, a plain switch, a help
    // document that is written below, and one that never is.
    writePanel("Panel", platform::Array { section(platform::Array {
                            subPanelLink("Middle"), settingSwitch("plain"),
                            row({ { "controller", "DocumentViewController" }, { "parameter", "Guide" }, { "title", "Guide" } }),
                            row({ { "controller", "DocumentViewController" }, { "parameter", "Lost" }, { "title", "Lost" } }) }) });
    writePanel("Middle", platform::Array { section(platform::Array { subPanelLink("Deep") }) });
    writePanel("Deep", platform::Array { section(platform::Array { settingSwitch("Zebra crossing") }) });
    writeDocument("Guide", "<html><body><p>All about the Quokka.</p></body></html>");
    open("Panel", m_user);

    // The match is in Deep, reached through Middle, and ignores case. The row that shows is the
    // link on the open panel, not the switch that matched.
    m_driver->search("zebra");
    EXPECT_EQ(rows(), (std::vector<std::string> { "Middle" })) << "a title two levels down";
    m_driver->search("quokka");
    EXPECT_EQ(rows(), (std::vector<std::string> { "Guide" })) << "the help document of the link";
    m_driver->search("nowhere");
    EXPECT_TRUE(rows().empty()) << "nor does a link to a document that is not there";
}

TEST_F(SettingsPanel, ACircleOfPanelsEndsTheSearch)
{
    // Panel leads to A, A to B, and B back to A, so a walk that did not remember the panels it had
    // visited would never end.
    writePanel("Panel", platform::Array { section(platform::Array { subPanelLink("A") }) });
    writePanel("A", platform::Array { section(platform::Array { subPanelLink("B") }) });
    writePanel("B", platform::Array { section(platform::Array { subPanelLink("A"), settingSwitch("found") }) });
    auto& screen = open("Panel", m_user);
    // A text that is nowhere forces the walk through the whole circle, since no match can end it
    // early.
    EXPECT_FALSE(screen.panelContainsText("A", "missing"));
    // The match sits in B, behind the link back to A, so the walk has to go on past that link
    // after recognising the circle.
    EXPECT_TRUE(screen.panelContainsText("A", "FOUND"));
    m_driver->search("missing");
    EXPECT_TRUE(rows().empty());
}

TEST_F(SettingsPanel, ALinkOpensItsSubPanelForItsEntryOfAnOrderedList)
{
    // The link's own order key, "tabs", is what the sub-panel receives as its key when the row is
    // tapped.
    writePanel("Panel", platform::Array { section(platform::Array { subPanelLink("Source", { { "orderKey", "tabs" } }) }) });
    // One section without a condition, one for "tabs" and one for "history": opened through the
    // link, the last must be missing.
    writePanel("Source", platform::Array {
                             section(platform::Array { settingSwitch("completionMatchTitle") }),
                             section(platform::Array { settingSwitch("onlyTabs") }, { { "requiredOrderKeys", "tabs" } }),
                             section(platform::Array { settingSwitch("onlyHistory") }, { { "requiredOrderKeys", "history" } }),
                         });
    open("Panel", m_user);
    m_driver->tapRow("Source");
    auto* sub = top<SettingsViewController>();
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->panelId(), "Source");
    EXPECT_EQ(sub->key(), "tabs");
    EXPECT_EQ(sub->sessionId(), "scene");
    EXPECT_EQ(rows(), (std::vector<std::string> { "completionMatchTitle", "onlyTabs" }));

    // Its switches are kept for that entry.
    auto* toggle = ScreenDriver::findView<platform::Switch>(*sub->sections()[0].cells[0]);
    ASSERT_TRUE(toggle);
    m_driver->tap(*toggle);
    // The tap is stored under the qualifier "tabs" alone; the same setting asked for "history"
    // must still be off.
    EXPECT_TRUE(m_user.settings().boolForQualifiedKey("completionMatchTitle", std::string_view("tabs")));
    EXPECT_FALSE(m_user.settings().boolForQualifiedKey("completionMatchTitle", std::string_view("history")));
}

TEST_F(SettingsPanel, BrokenDescriptionsGiveAnEmptyScreenOrNoRow)
{
    // The broken descriptions are fixture files, copied over the resources folder of this test so
    // that the screen reads them like ordinary panels.
    std::filesystem::copy(fixturesDirectory() / "settings-panels", m_root / "resources",
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    for (auto name : { "NotAnArray", "ArrayOfTexts", "Missing" }) {
        auto& screen = open(std::string(name), m_user);
        EXPECT_TRUE(screen.sections().empty()) << name;
    }
    auto& screen = open("WrongTypes", m_user);
    // A section whose "items" cannot be read still counts as a section, only without cells.
    ASSERT_EQ(screen.sections().size(), 2u);
    EXPECT_TRUE(screen.sections()[0].cells.empty()) << "\"items\" that is no array";
    EXPECT_EQ(rows(), (std::vector<std::string> { "kept" })) << "unknown types and items of the wrong shape give no row";
    // The detail column of a window looks through the root panel for its first sub-panel.
    std::filesystem::copy_file(m_root / "resources" / "WrongTypes.plist", m_root / "resources" / "UserSettings.plist");
    // No panel id is passed, so the screen falls back to the root panel, whose file has to be
    // copied into place before this. Having no sub-panel to pick, it shows that root panel's two
    // sections.
    auto detail = std::make_shared<SettingsViewController>(&m_user, std::nullopt, std::nullopt, std::nullopt, false, nullptr);
    ScreenDriver detailDriver(std::make_shared<platform::NavigationController>(detail));
    EXPECT_EQ(detail->sections().size(), 2u) << "no link: the root panel itself";
    auto& cycle = open("CycleA", m_user);
    m_driver->search("nothing like it");
    EXPECT_TRUE(rows().empty());
    EXPECT_FALSE(cycle.panelContainsText("CycleB", "nothing like it"));
}

TEST_F(SettingsPanel, AWholeChangeOfTheSettingsAndTheLanguageRefreshTheScreen)
{
    writePanel("Panel", platform::Array { section(platform::Array { row({ { "type", 3 }, { "key", "name" }, { "title", "name" } }) }) });
    auto& screen = open("Panel", m_user);
    // Looks the cell up again at each call, since a refresh may replace the cells. A missing cell
    // or field gives an empty text, which fails the comparison instead of crashing.
    auto fieldText = [&] {
        auto* cell = screen.sections()[0].cells[0].get();
        auto* field = cell ? ScreenDriver::findView<platform::TextField>(*cell) : nullptr;
        return field ? field->text() : std::string();
    };
    // The value is written first and the notice posted by hand afterwards, because the screen has
    // to find the new value when the notice reaches it. Nothing waits in between, so the refresh
    // must happen during the post.
    m_user.settings().storeValue("name", std::nullopt, "imported");
    platform::NotificationCenter::defaultCenter().post(std::string(Settings::kSettingsHaveChanged));
    EXPECT_EQ(fieldText(), "imported");

    auto& center = platform::NotificationCenter::defaultCenter();
    // A title the screen would never give itself serves as a marker: it lasts until a refresh sets
    // the panel's title again.
    screen.setTitle("changed");
    center.post("localeHasChanged", std::string("someone else"));
    EXPECT_EQ(screen.title(), "changed") << "another user's language";
    center.post("localeHasChanged", m_user.id());
    EXPECT_EQ(screen.title(), "Panel");
}

// The cloud drive is a folder that a sync program keeps in step: the person chooses it in the
// desktop's folder chooser, the row shows it, and the user's sync moves to it.
TEST_F(SettingsPanel, TheSyncFolderRowChoosesTheFolderShowsItAndSyncsFromIt)
{
    writePanel("Panel", platform::Array { section(platform::Array { row({ { "type", 4 }, { "key", "SetupiCloud" },
        { "title", "SetupiCloud" }, { "action", "ChooseSyncFolder" } }) }) });
    m_user.settings().setValue(true, "userHasICloudOption");
    m_user.settings().setValue(true, "iCloudEnabled");
    auto nextcloud = m_root / "Nextcloud";
    auto syncthing = m_root / "Syncthing";
    std::filesystem::create_directories(nextcloud);
    std::filesystem::create_directories(syncthing);
    auto& screen = open("Panel", m_user);
    // Fetches the cell anew each time, because the row may be rebuilt after a choice. It gives
    // null if the first row is of another kind.
    auto cell = [&] { return dynamic_cast<LabelButtonCell*>(screen.sections().at(0).cells.at(0).get()); };
    ASSERT_TRUE(cell());
    EXPECT_EQ(cell()->infoLabel()->text(), "NotSet");
    auto& manager = iCloudManager::forUser(m_user);
    // Taps the row's button and returns the picker only if it is one that chooses folders;
    // anything else presented, or nothing, gives null and fails the caller's assertion.
    auto chooser = [&]() -> platform::DocumentPickerViewController* {
        m_driver->tap(*cell()->button());
        auto* picker = dynamic_cast<platform::DocumentPickerViewController*>(m_driver->presented());
        return picker && picker->isChoosingFolders() ? picker : nullptr;
    };

    // Two folders in turn: the first pass goes from no folder to one, the second moves a running
    // sync from one folder to another.
    for (auto& folder : { nextcloud, syncthing }) {
        SCOPED_TRACE(folder.filename().string());
        auto* picker = chooser();
        ASSERT_TRUE(picker) << "the desktop's folder chooser";
        ASSERT_TRUE(picker->userPick({ folder }));
        m_driver->settle();
        EXPECT_EQ(platform::CloudContainer::syncFolder(), folder);
        EXPECT_EQ(cell()->infoLabel()->text(), folder.string());
        // The sync follows the choice with a delay, so this polls for both signs together: the
        // manager's base is the new folder, and its query is running there.
        EXPECT_TRUE(runUntil([&] { return manager.baseUrl() == folder && manager.isQueryRunning(); }, 10))
            << "the sync runs on the chosen folder";
    }

    auto* picker = chooser();
    ASSERT_TRUE(picker);
    // Syncthing was picked last in the loop, so the chooser must open there and a cancel must
    // leave it in use.
    EXPECT_EQ(picker->directoryURL(), syncthing) << "the chooser starts at the folder in use";
    picker->userCancel();
    m_driver->settle();
    EXPECT_EQ(platform::CloudContainer::syncFolder(), syncthing) << "a cancel keeps it";
    EXPECT_EQ(cell()->infoLabel()->text(), syncthing.string());
    // The sync folder is shared by the whole process rather than kept per user, so it is cleared
    // here for the tests that run afterwards.
    platform::CloudContainer::setSyncFolder(std::nullopt);
}

} // namespace

} // namespace vu::test
