// The row builders of the settings panels, bound to a record of a test screen.

#include "foundation/editors/EditorTestSupport.h"

#include "commands/menus/PopupMenuController.h"
#include "settingsui/SettingsRows.h"
#include "ui/tables/PopupCell.h"
#include "ui/tables/TableViewController.h"
#include "users/Settings.h"
#include "users/UserServices.h"

namespace vu::test {

namespace {

// A table screen whose content is supplied by the test. The function runs again on every build, so
// cells can reflect the record as it is then, and builds lets a test count the rebuilds.
class RowScreen : public TableViewController {
public:
    // Must be set before the screen is shown: buildSections calls it unconditionally, and calling
    // an empty std::function throws.
    std::function<std::vector<std::shared_ptr<TableViewCell>>(RowScreen&)> rows;
    int builds { 0 };

protected:
    void buildSections() override
    {
        ++builds;
        addCells(rows(*this), addSection());
    }
};

class AppearanceCounter final : public UserServices {
public:
    void applyWindowAppearance() override { ++updates; }
    int updates { 0 };
};

class SettingsRowsTest : public EditorTest {
protected:
    SettingsRowsTest() { m_screen->setUser(&*m_user); }
    // Shows a screen with a single popup row and returns its cell. The row is captured by value
    // because the builder can run again after this method has returned. The cell belongs to the
    // screen's section, so the reference should not be kept across a rebuild or another call.
    PopupCell& popup(platform::Dictionary row)
    {
        m_screen->rows = [this, row](RowScreen& screen) {
            return std::vector { SettingsRows::popupCell(
                row, [this](const std::string& key) { return SettingsRows::readItemValue(getter(), key); }, {},
                [this](const std::string& key, platform::Value value) {
                    SettingsRows::writeItemValue(getter(), setter(), key, std::move(value));
                },
                screen) };
        };
        show(m_screen);
        return dynamic_cast<PopupCell&>(*m_screen->sections()[0].cells[0]);
    }
    // The getter returns a copy of the whole record and the setter replaces it, so changing one
    // key means reading, editing and writing back the record.
    SettingsRows::ItemGetter getter() { return [this] { return m_record; }; }
    SettingsRows::ItemSetter setter() { return [this](platform::Dictionary record) { m_record = std::move(record); }; }
    // Opens the popup by tapping the first visible row, then picks a menu row counted from 0.
    void choose(int row)
    {
        m_driver->tapRow(m_driver->visibleRowTexts().front());
        auto* menu = dynamic_cast<PopupMenuController*>(m_driver->presented());
        ASSERT_TRUE(menu);
        menu->tableView().userTapRow({ 0, row });
        m_driver->settle();
    }

    std::shared_ptr<RowScreen> m_screen = std::make_shared<RowScreen>();
    platform::Dictionary m_record;
};

TEST_F(SettingsRowsTest, APopupStoresItsChoiceFromTheFirstIndex)
{
    auto values = platform::Array { "One", "Two", "Three" };
    m_record = { { "level", 0 } };
    // With a first index of 1, menu row 2 is stored as 1 + 2 = 3. The stored 0 would give row -1,
    // which is why the cell has to fall back to row 0.
    auto& cell = popup({ { "key", "level" }, { "title", "Level" }, { "values", values }, { "firstIndex", 1 } });
    EXPECT_EQ(cell.selectedIndex(), 0) << "a stored 0 below the first index selects the first row";
    choose(2);
    EXPECT_EQ(m_record.at("level"), platform::Value(3));
}

TEST_F(SettingsRowsTest, APopupOffersOnlyAsManyChoicesAsItsLimitSays)
{
    auto row = platform::Dictionary { { "key", "level" }, { "title", "Level" },
        { "values", platform::Array { "A", "B", "C" } }, { "maxValueCount", "limit" } };
    // The limit is read from the record under the key that maxValueCount names. A limit of 2 cuts
    // the three values to two, 7 leaves all three, and a null limit offers none.
    for (auto& [limit, offered] : std::initializer_list<std::pair<platform::Value, std::size_t>> {
             { 2, 2 }, { 7, 3 }, { platform::Value(), 0 } }) {
        m_record = { { "limit", limit } };
        popup(row);
        m_driver->tapRow("Level");
        auto* menu = dynamic_cast<PopupMenuController*>(m_driver->presented());
        // A menu that was not presented counts as zero entries, so the null limit passes whether
        // the menu is absent or empty.
        EXPECT_EQ(menu ? menu->items().size() : 0u, offered);
        if (menu)
            menu->dismiss(false);
        m_driver->settle();
    }
}

TEST_F(SettingsRowsTest, DependentRowsRebuildAndAppearanceUpdatesCoalesce)
{
    AppearanceCounter services;
    // The current services are a bare pointer to a local object, so it is reset to null before the
    // test returns.
    UserServices::setCurrent(&services);
    m_screen->rows = [](RowScreen&) { return std::vector<std::shared_ptr<TableViewCell>> {}; };
    show(m_screen);
    int builds = m_screen->builds;
    SettingsRows::updateDependentCells({ { "updates", "x" } }, *m_screen);
    SettingsRows::updateDependentCells({ { "title", "x" } }, *m_screen);
    // Of the two calls, the row with "updates" rebuilds the screen and the one with just a title
    // does not, which makes one build more.
    EXPECT_EQ(m_screen->builds, builds + 1);
    SettingsRows::updateDependentCells({ { "updatesAppearance", true } }, *m_screen);
    SettingsRows::updateDependentCells({ { "updatesAppearance", true } }, *m_screen);
    // The appearance update is delayed. Both requests fall before the clock moves, so they end in
    // a single call once the time has passed and the run loop has worked off its queue.
    m_clock.advance(std::chrono::milliseconds(200));
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(services.updates, 1);
    UserServices::setCurrent(nullptr);
}

TEST_F(SettingsRowsTest, RecordClosuresSetAndRemoveOneKey)
{
    m_record = { { "a", 1 }, { "b", "x" } };
    // Writing a null value removes the key instead of storing null. So "a" disappears, "c" is
    // added, and "b" keeps its value through both writes.
    SettingsRows::writeItemValue(getter(), setter(), "a", platform::Value());
    SettingsRows::writeItemBool(getter(), setter(), "c", true);
    EXPECT_EQ(m_record, (platform::Dictionary { { "b", "x" }, { "c", true } }));
    EXPECT_EQ(SettingsRows::readItemString(getter(), "b"), "x");
    // The key exists but holds a bool; reading it as a string gives no value rather than a
    // converted text.
    EXPECT_EQ(SettingsRows::readItemString(getter(), "c"), std::nullopt);
    EXPECT_TRUE(SettingsRows::readItemBool(getter(), "c"));
}

} // namespace

} // namespace vu::test
