// The rows of a settings panel that run actions, export and import, inform, offer deletions,
// and the slider and time rows, driven on a panel of the test's own.

#include "screens/settings/SettingsTestSupport.h"

#include "ui/menus/PopupMenuController.h"
#include "ui/editors/ControllerCell.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/SegmentedControl.h"
#include "ui/editors/SettingsRows.h"
#include "platform/ui/Slider.h"
#include "ui/controls/TimeInputCell.h"
#include "ui/controls/TimeInputViewController.h"
#include "ui/tables/DeletePopupCell.h"
#include "ui/tables/LabelButtonCell.h"
#include "ui/tables/SliderCell.h"

namespace vu::test {

namespace {

// Each test writes a panel holding a single row, opens it for a custom user and works that row as
// the user would. What the row did is then read back from three places: the calls recorded in
// m_services, the values in the user's settings, and the alert or screen the driver finds
// presented.
class SettingsActionRows : public SettingsPanelTest {
protected:
    // Shows one item alone and gives its first row.
    template <typename Cell> Cell* show(platform::Dictionary row)
    {
        // The same panel name is written again on each call, so descriptions remembered from an
        // earlier call have to go first, or the screen could be built from the previous row.
        PanelDescriptions::forget();
        writePanel("Panel", platform::Array { section(platform::Array { std::move(row) }) });
        auto& screen = open("Panel", m_user);
        // A row that the builders refuse leaves no section or an empty one. Tests rely on the null
        // given here to mean that there is no such row.
        if (screen.sections().empty() || screen.sections()[0].cells.empty())
            return nullptr;
        // The cast also gives null when the row is of another cell type than the one asked for.
        // The pointer is borrowed from the screen's sections, so it must not be used after the
        // next show() or after the row is rebuilt.
        return dynamic_cast<Cell*>(screen.sections()[0].cells[0].get());
    }
    void tapButtonOf(TableViewCell& cell)
    {
        // The assertion below leaves only this helper when there is no button; the calling test
        // carries on with its own checks.
        auto* button = ScreenDriver::findView<platform::Button>(cell);
        ASSERT_TRUE(button);
        m_driver->tap(*button);
    }

    User& m_user = addCustomUser();
};

TEST_F(SettingsActionRows, ClearingAsksFirstOnlyWhenTheUserWantsDeletionsConfirmed)
{
    // An answer names the alert button to choose. Without one, the case expects that no alert
    // appears at all.
    struct Case {
        std::string action;
        bool prompt;
        std::optional<std::string> answer;
        std::vector<WebsiteDataDeletion> deletions;
        std::vector<SystemPage> pages;
    };
    // With the prompt on, clearing cookies asks, and Cancel deletes nothing; with it off, the
    // deletion runs at once. The default browser action deletes nothing, so it opens its system
    // page unasked even though the prompt is on.
    for (auto& [action, prompt, answer, deletions, pages] : std::vector<Case> {
             { "clearCookies", true, "OK", { WebsiteDataDeletion::cookiesExceptKept }, {} },
             { "clearCookies", true, "Cancel", {}, {} },
             { "clearCookies", false, std::nullopt, { WebsiteDataDeletion::cookiesExceptKept }, {} },
             { "defaultBrowser", true, std::nullopt, {}, { SystemPage::appSettings } },
         }) {
        SCOPED_TRACE(action + (prompt ? " asking" : "") + answer.value_or(""));
        // The recorder starts afresh for each case, because the checks below compare whole lists
        // and an exact count of appearance updates.
        m_services = {};
        m_user.settings().setValue(prompt, "requiresDeletePrompt");
        auto* cell = show<TableViewCell>(
            row({ { "type", 4 }, { "key", action }, { "title", "Data" }, { "action", "Delete" }, { "updatesAppearance", true } }));
        ASSERT_TRUE(cell);
        tapButtonOf(*cell);
        if (answer) {
            auto* alert = m_driver->alert();
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->title(), "Delete");
            EXPECT_EQ(alert->message(), "DeleteDataDescription");
            m_driver->chooseAlertAction(*answer);
        } else {
            EXPECT_EQ(m_driver->alert(), nullptr);
        }
        EXPECT_EQ(m_services.deletions, deletions);
        EXPECT_EQ(m_services.systemPages, pages);
        // The appearance update comes after a delay and the test's clock moves only when told to,
        // so the count is read after 200 ms have been let pass.
        m_clock.advance(std::chrono::milliseconds(200));
        m_driver->settle();
        EXPECT_EQ(m_services.appearanceUpdates, 1) << "the row's dependents follow the tap, answered or not";
    }
}

TEST_F(SettingsActionRows, ButtonsAndLinkRowsRunTheirAction)
{
    // A row whose action succeeded is made again, so that its counts are current; a failure leaves it.
    auto rowNow = [&] { return top<SettingsViewController>()->sections()[0].cells[0].get(); };
    // Rows of type 6 carry a button like those of type 4, while type 7, further down, is a link
    // run by tapping the row itself.
    auto* failing = show<TableViewCell>(row({ { "type", 6 }, { "key", "defaultBrowser" }, { "title", "Browser" } }));
    ASSERT_TRUE(failing);
    tapButtonOf(*failing);
    // Identity tells whether the row was made again: the same address means that the failed action
    // left the row in place.
    EXPECT_EQ(rowNow(), failing);
    auto* button = show<TableViewCell>(row({ { "type", 6 }, { "key", "clearCaches" }, { "title", "Caches" } }));
    ASSERT_TRUE(button);
    // This shared pointer keeps the old cell alive through the rebuild. Were it freed, the new
    // cell could be given the same address and the comparison below would fail by chance.
    auto before = top<SettingsViewController>()->sections()[0].cells[0];
    tapButtonOf(*button);
    EXPECT_NE(rowNow(), before.get());
    auto* link = show<ControllerCell>(row({ { "type", 7 }, { "key", "clearLocalStorages" }, { "title", "Storage" } }));
    ASSERT_TRUE(link);
    // A missing detail text and an empty one count alike here: a link whose key has no count shows
    // nothing.
    EXPECT_EQ(link->detailLabel()->text().value_or(""), "");
    m_driver->tapRow("Storage");
    // The two deletions stand in the order of the taps, and the browser row tapped first added
    // none.
    EXPECT_EQ(m_services.deletions, (std::vector { WebsiteDataDeletion::caches, WebsiteDataDeletion::localStorage }));

    // Switched off only now, since the first part of the test needs the browser row to exist.
    m_services.hasSystemPages = false;
    for (auto type : { 4, 6, 7 })
        EXPECT_FALSE(show<TableViewCell>(row({ { "type", type }, { "key", "defaultBrowser" }, { "title", "Browser" } })))
            << "no row for a page the desktop lacks, type " << type;
}

TEST_F(SettingsActionRows, ALinkShowsTheCountOfItsKey)
{
    // The setting begins with a small letter and the row's key with a capital one, yet the count
    // is found: two stored entries give "(2)".
    m_user.settings().setValue(platform::Array { "a.example", "b.example" }, "proxyExceptions");
    auto* link = show<ControllerCell>(row({ { "controller", "CollectionViewController" }, { "key", "ProxyExceptions" }, { "title", "Exceptions" } }));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->detailLabel()->text(), "(2)");
}

TEST_F(SettingsActionRows, ExportAndImportRowsNameTheirKindAndPlace)
{
    // "Export" exports, while "import" and "Fetch" both import, which makes one export and two
    // imports from three taps.
    for (auto action : { "Export", "import", "Fetch" }) {
        auto* cell = show<TableViewCell>(
            row({ { "type", 19 }, { "key", "bookmarks" }, { "source", "webdav" }, { "title", "Bookmarks" }, { "action", action } }));
        ASSERT_TRUE(cell) << action;
        tapButtonOf(*cell);
    }
    using Transfer = RecordingServices::Transfer;
    EXPECT_EQ(m_services.exports, (std::vector { Transfer { "bookmarks", "webdav" } }));
    EXPECT_EQ(m_services.imports, (std::vector { Transfer { "bookmarks", "webdav" }, Transfer { "bookmarks", "webdav" } }));
    // A row without a source has no place to name and is left out.
    EXPECT_FALSE(show<TableViewCell>(row({ { "type", 19 }, { "key", "bookmarks" }, { "title", "No place" }, { "action", "Export" } })));
}

TEST_F(SettingsActionRows, InformationRowsAskTheirAccountOrTheSettings)
{
    struct Case {
        platform::Dictionary row;
        bool shown;
    };
    // Without a requirement the row is shown. With an account, that account answers: webdav is
    // logged out and not configured. The first requirement without an account fails because the
    // user is no administrator, and the last case shows that an unknown account does not hide a
    // row whose requirement the standard user meets.
    for (auto& [info, shown] : std::vector<Case> {
             { row({ { "type", 18 }, { "title", "Always" } }), true },
             { row({ { "type", 18 }, { "title", "Admin" }, { "required", "userIsAdmin" } }), false },
             { row({ { "type", 18 }, { "title", "Out" }, { "account", "webdav" }, { "required", "isLoggedOut" } }), true },
             { row({ { "type", 18 }, { "title", "Set up" }, { "account", "webdav" }, { "required", "isConfigured" } }), false },
             { row({ { "type", 18 }, { "title", "No account" }, { "account", "nowhere" }, { "required", "isStdUser" } }), true },
         }) {
        EXPECT_EQ(show<TableViewCell>(info) != nullptr, shown) << rowString(info, "title");
    }
}

TEST_F(SettingsActionRows, ADeletionMenuStoresTheChosenEntrysValue)
{
    // The menu is looked up by name among the user's choice lists. It needs more than two entries
    // because the loop picks the one at index 2.
    auto entries = m_user.settings().choiceList("gestureActions");
    ASSERT_TRUE(entries && entries->size() > 2);
    // The second round has to replace what the first one stored, so a value left over from entry 2
    // cannot pass for entry 0.
    for (int entry : { 2, 0 }) {
        auto* cell = show<DeletePopupCell>(
            row({ { "type", 24 }, { "key", "chosen" }, { "menu", "gestureActions" }, { "title", "Delete" } }));
        ASSERT_TRUE(cell);
        m_driver->tap(*cell->deleteButton());
        auto* menu = dynamic_cast<PopupMenuController*>(m_driver->presented());
        ASSERT_TRUE(menu);
        menu->tableView().userTapRow({ 0, entry });
        // The choice is reported once the menu has closed, so the setting is read after settling.
        m_driver->settle();
        EXPECT_EQ(m_user.settings().valueForKey("chosen"), (*entries)[static_cast<std::size_t>(entry)].at("value"))
            << entry;
    }

    auto* empty = show<DeletePopupCell>(row({ { "type", 24 }, { "key", "chosen" }, { "menu", "nothing" }, { "title", "Delete" } }));
    EXPECT_TRUE(empty) << "a menu without entries is still a row";
}

TEST_F(SettingsActionRows, ASliderRunsFromItsRangeAndStoresWholeNumbers)
{
    struct Case {
        platform::Dictionary extra;
        float least;
        float greatest;
    };
    // The range is taken from the row only when both ends are given. A minimum of 100 alone is
    // ignored and the slider runs from 0 to 1000.
    for (auto& [extra, least, greatest] : std::vector<Case> {
             { {}, 0, 1000 }, { { { "min", 100 } }, 0, 1000 }, { { { "min", 100 }, { "max", 200 } }, 100, 200 } }) {
        auto item = row({ { "type", 12 }, { "key", "level" }, { "title", "Level" } });
        // The merge is given a copy, so the case's own dictionary stays whole.
        item.merge(platform::Dictionary(extra));
        auto* cell = show<SliderCell>(item);
        ASSERT_TRUE(cell && cell->slider());
        EXPECT_EQ(cell->slider()->minimumValue(), least);
        EXPECT_EQ(cell->slider()->maximumValue(), greatest);
    }
    auto* oneIcon = show<SliderCell>(row({ { "type", 12 }, { "key", "level" }, { "title", "Level" }, { "minIcon", "sun.min" } }));
    ASSERT_TRUE(oneIcon);
    EXPECT_FALSE(oneIcon->slider()->minimumValueImage()) << "the end icons come in pairs";
    auto* cell = show<SliderCell>(row({ { "type", 12 }, { "key", "level" }, { "title", "Level" } }));
    // The fraction is cut off and not rounded: 412.6 is stored as the integer 412, where rounding
    // would give 413.
    cell->slider()->userSlide(412.6f);
    EXPECT_EQ(m_user.settings().valueForKey("level"), platform::Value(std::int64_t { 412 }));
}

TEST_F(SettingsActionRows, ATimeRowShowsAndStoresSeconds)
{
    // 5400 seconds are an hour and a half; the cell gives back the same number, without conversion
    // to minutes.
    m_user.settings().setValue(5400.0, "idle");
    auto* cell = show<TimeInputCell>(row({ { "type", 5 }, { "key", "idle" }, { "title", "Idle" }, { "never", true } }));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->time(), 5400);
    m_driver->tap(*cell->timeButton());
    auto* picker = dynamic_cast<TimeInputViewController*>(&m_driver->currentScreen());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->optionControl()->numberOfSegments(), 3) << "never, always and a time";
    // Turning the picker stores the new time straight away, as a floating-point count of seconds,
    // with no need to close the picker first.
    picker->datePicker()->userSetCountDownDuration(600);
    EXPECT_EQ(m_user.settings().valueForKey("idle"), platform::Value(600.0));
}

} // namespace

} // namespace vu::test
