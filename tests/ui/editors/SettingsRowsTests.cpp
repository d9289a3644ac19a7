// The row builders of the settings panels, bound to a record of a test screen.

#include "EditorTestSupport.h"

#include "ui/menus/PopupMenuController.h"
#include "ui/editors/SettingsRows.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "ui/controls/LabelTextFieldCell.h"
#include "ui/controls/NumberInputCell.h"
#include "ui/controls/SwitchCell.h"
#include "ui/tables/PopupCell.h"
#include "ui/tables/TableViewController.h"
#include "users/Settings.h"
#include "users/UserServices.h"

namespace vu::test {

namespace {

// A table with one section whose rows come from a closure, so a test can put any builder's cells
// on a real screen and count how often they are made.
class RowScreen : public TableViewController {
public:
    // Has to be set before the screen is shown, because building the sections calls it and calling
    // an empty function throws. It receives the screen since the row builders need one to present
    // from.
    std::function<std::vector<std::shared_ptr<TableViewCell>>(RowScreen&)> rows;
    int builds { 0 };

protected:
    void buildSections() override
    {
        ++builds;
        addCells(rows(*this), addSection());
    }
};

// The item editor's part for a module: its own sections, made from the record.
class ModuleSettingsScreen : public TableViewController {
public:
    // Both closures deal in the whole record, not in one setting: a change reads the record,
    // alters it and hands all of it back. They must be in place before the screen builds its
    // sections.
    SettingsRows::ItemGetter getter;
    SettingsRows::ItemSetter setter;

protected:
    void buildSections() override { addSections(SettingsRows::moduleSettingsSections(getter, setter), 0); }
};

// Services that count how often the window appearance is applied, for the test of gathered
// updates.
class AppearanceCounter final : public UserServices {
public:
    void applyWindowAppearance() override { ++updates; }
    int updates { 0 };
};

// m_record plays the item being edited. Rows read it through getter() and replace it through
// setter(), so a test prepares the record, shows a row and then checks the record for what the row
// wrote.
class SettingsRowsTest : public EditorTest {
protected:
    SettingsRowsTest() { m_screen->setUser(&*m_user); }
    // Shows one popup row bound to m_record and returns its cell. The record must be filled
    // beforehand, as the row reads its value and its limit while being built.
    PopupCell& popup(platform::Dictionary row)
    {
        // The row is captured by value because the screen keeps this closure and runs it again at
        // each rebuild, long after the argument is gone.
        m_screen->rows = [this, row](RowScreen& screen) {
            return std::vector { SettingsRows::popupCell(
                row, [this](const std::string& key) { return SettingsRows::readItemValue(getter(), key); }, {},
                [this](const std::string& key, platform::Value value) {
                    SettingsRows::writeItemValue(getter(), setter(), key, std::move(value));
                },
                screen) };
        };
        show(m_screen);
        // A reference cast throws if the builder gave another kind of cell, which fails the test
        // at once. The cell belongs to the screen and is valid until the next rebuild.
        return dynamic_cast<PopupCell&>(*m_screen->sections()[0].cells[0]);
    }
    // Each call returns a fresh copy of the record as it is now, so a change made to the copy
    // reaches m_record only through the setter.
    SettingsRows::ItemGetter getter() { return [this] { return m_record; }; }
    SettingsRows::ItemSetter setter() { return [this](platform::Dictionary record) { m_record = std::move(record); }; }
    // Opens the menu of the first visible row and picks from it. The settling at the end lets the
    // menu close and the choice be stored before the caller looks at the record.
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
    // Rows are stored as their position plus the first index. A stored 0 would be row -1 with a
    // first index of 1, and is moved up to row 0.
    m_record = { { "level", 0 } };
    auto& cell = popup({ { "key", "level" }, { "title", "Level" }, { "values", values }, { "firstIndex", 1 } });
    EXPECT_EQ(cell.selectedIndex(), 0) << "a stored 0 below the first index selects the first row";
    choose(2);
    // The third row has position 2, and 2 + 1 gives the stored 3.
    EXPECT_EQ(m_record.at("level"), platform::Value(3));
}

TEST_F(SettingsRowsTest, APopupOffersOnlyAsManyChoicesAsItsLimitSays)
{
    // The limit is not a number in the row itself but the name of another key of the record, from
    // which the number is read.
    auto row = platform::Dictionary { { "key", "level" }, { "title", "Level" },
        { "values", platform::Array { "A", "B", "C" } }, { "maxValueCount", "limit" } };
    // A limit of 2 cuts the three values to two, a limit of 7 cannot offer more than the three
    // there are, and a missing limit offers none.
    for (auto& [limit, offered] : std::initializer_list<std::pair<platform::Value, std::size_t>> {
             { 2, 2 }, { 7, 3 }, { platform::Value(), 0 } }) {
        m_record = { { "limit", limit } };
        popup(row);
        m_driver->tapRow("Level");
        auto* menu = dynamic_cast<PopupMenuController*>(m_driver->presented());
        // No menu at all and a menu without items both count as nothing offered.
        EXPECT_EQ(menu ? menu->items().size() : 0u, offered);
        // An open menu would be in the way of the next round's tap on the row.
        if (menu)
            menu->dismiss(false);
        m_driver->settle();
    }
}

// Adds what module records need: helpers that write settings in the record's nested form, and a
// screen whose sections are made from that record.
class ModuleSettingsRowsTest : public SettingsRowsTest {
protected:
    static platform::Value setting(int type, platform::Dictionary extra)
    {
        extra.insert_or_assign("type", type);
        return platform::Value(std::move(extra));
    }
    static platform::Dictionary titled(std::string title, platform::Dictionary extra = {})
    {
        extra.insert_or_assign("title", platform::Dictionary { { "", std::move(title) } });
        return extra;
    }
    // Makes a new screen for the record as it stands. m_module keeps it alive, so the returned
    // reference holds until the next call.
    ModuleSettingsScreen& showModule()
    {
        auto screen = std::make_shared<ModuleSettingsScreen>();
        screen->getter = getter();
        screen->setter = setter();
        m_module = screen;
        show(screen);
        return *screen;
    }
    template <typename Cell> Cell& cell(int section, int row)
    {
        auto* found = dynamic_cast<Cell*>(m_driver->table()->cellForRow({ section, row }));
        EXPECT_TRUE(found) << section << "," << row;
        return *found;
    }
    // Reads from the record and not from a cell, which proves that a change went all the way
    // through the setter.
    platform::Value stored(const std::string& name) { return m_record.at("settings")[name]["value"]; }

    std::shared_ptr<ModuleSettingsScreen> m_module;
};

TEST_F(ModuleSettingsRowsTest, EachSettingShowsItsValueOrDefaultAndStoresWhatIsChosen)
{
    // The rows follow the keys from "a" to "j". Types 1, 5 and 7 become switches, 6 and 0 text
    // fields, 2 a number and 3 a popup. Types 5 and 7 have no title here and get a localized one
    // of their own.
    m_record = { { "enabled", true }, { "description", "Plain" },
        { "descriptionLocalized", platform::Dictionary { { interfaceLanguageCode(), "Localized" } } },
        { "settings", platform::Dictionary {
            { "a", setting(1, titled("On", { { "value", true } })) },
            { "b", setting(1, titled("Off", { { "value", false } })) },
            { "c", setting(1, titled("Default on", { { "defaultValue", true } })) },
            { "d", setting(1, titled("Not a flag", { { "value", "yes" } })) },
            { "e", setting(5, { { "value", false } }) },
            { "f", setting(7, { { "defaultValue", false }, { "value", true } }) },
            { "g", setting(6, titled("Secret", { { "value", "pw" } })) },
            { "h", setting(0, titled("Name", { { "value", "ann" } })) },
            { "i", setting(2, titled("Count", { { "value", 7 } })) },
            { "j", setting(3, titled("Choice", {
                { "values", platform::Array { "x", "y", "z" } },
                { "valueTitles", platform::Dictionary { { "", platform::Array { "Ex", "Why" } } } },
                { "value", "y" } })) },
        } } };
    showModule();
    EXPECT_EQ(m_driver->visibleRowTexts(),
        (std::vector<std::string> { localizedString("ModuleEnabled"), "On", "Off", "Default on", "Not a flag",
            localizedString("ModuleConfirmation"), localizedString("ModuleAutorun"), "Secret", "Name", "Count",
            "Choice" }));
    EXPECT_EQ(m_driver->table()->footerTitle(0), std::nullopt) << "the description goes under the settings";
    EXPECT_EQ(m_driver->table()->footerTitle(1), "Localized");

    EXPECT_TRUE(cell<SwitchCell>(0, 0).switchButton()->isOn()) << "enabled";
    // In order: a stored true, a stored false, a default used for want of a value, a text that
    // does not count as true, a stored false, and a stored true that wins over its false default.
    const bool switches[] = { true, false, true, false, false, true };
    for (int row = 0; row < 6; ++row) {
        // The texts run over both sections, and the module's own switch comes first, hence the one
        // added to the row.
        EXPECT_EQ(cell<SwitchCell>(1, row).switchButton()->isOn(), switches[row])
            << m_driver->visibleRowTexts()[static_cast<std::size_t>(row) + 1];
    }
    auto& secret = *cell<LabelTextFieldCell>(1, 6).textField();
    EXPECT_TRUE(secret.traits().isSecureTextEntry) << "a password is not shown";
    EXPECT_EQ(secret.text(), "pw");
    EXPECT_FALSE(cell<LabelTextFieldCell>(1, 7).textField()->traits().isSecureTextEntry);
    EXPECT_EQ(cell<NumberInputCell>(1, 8).value(), 7);
    auto& choice = cell<PopupCell>(1, 9);
    // The stored "y" is found at position 1 of the values, and the title at the same position is
    // shown in its place.
    EXPECT_EQ(choice.selectedIndex(), 1);
    EXPECT_EQ(choice.detailLabel()->text(), "Why");

    // Turning one flag on changes only its value.
    auto& off = cell<SwitchCell>(1, 1);
    m_driver->tap(*off.switchButton());
    EXPECT_EQ(stored("b"), platform::Value(true));
    EXPECT_EQ(stored("a"), platform::Value(true));
    EXPECT_EQ(m_record.at("settings")["c"].dictionary()->count("value"), 0u) << "a default stays a default";

    // The menu offers the titles, the value for a choice without one, and stores the value.
    m_driver->tapRow("Choice");
    auto* menu = dynamic_cast<PopupMenuController*>(m_driver->presented());
    ASSERT_TRUE(menu);
    std::vector<std::string> offered;
    for (auto& item : menu->items())
        offered.push_back(item.title.value_or(""));
    // There are three values but two titles, so the third choice falls back to its value "z".
    EXPECT_EQ(offered, (std::vector<std::string> { "Ex", "Why", "z" }));
    menu->tableView().userTapRow({ 0, 0 });
    m_driver->settle();
    EXPECT_EQ(stored("j"), platform::Value("x"));
    // The setter replaces the whole record. Had the popup kept the record from when it was built,
    // storing "x" would have turned "b" off again.
    EXPECT_EQ(stored("b"), platform::Value(true)) << "later changes build on earlier ones";
}

TEST_F(ModuleSettingsRowsTest, AModuleWithoutUsableSettingsShowsOnlyItsSwitch)
{
    struct Case {
        platform::Value settings;
        bool showsDescription;
    };
    // An untitled switch and an entry that is no dictionary are not usable settings, so the module
    // counts as having none and keeps its description. A setting of type 4 counts as one but gets
    // no row.
    const Case cases[] = {
        { platform::Value(), true },
        { platform::Value(platform::Dictionary {}), true },
        { platform::Value(platform::Dictionary { { "a", setting(1, {}) }, { "b", platform::Value("text") } }), true },
        // Settings that all go without a row take the description with them.
        { platform::Value(platform::Dictionary { { "a", setting(4, {}) } }), false },
    };
    for (const auto& test : cases) {
        m_record = { { "enabled", false }, { "description", "Plain" } };
        // The null case stands for a record without the key, which is not the same as an empty
        // dictionary of settings.
        if (!test.settings.isNull())
            m_record.insert_or_assign("settings", test.settings);
        showModule();
        EXPECT_EQ(m_driver->visibleRowTexts(), std::vector { localizedString("ModuleEnabled") });
        EXPECT_EQ(m_driver->table()->numberOfSections(), 1);
        auto description = test.showsDescription ? std::optional<std::string>("Plain") : std::nullopt;
        EXPECT_EQ(m_driver->table()->footerTitle(0), description);
        EXPECT_FALSE(cell<SwitchCell>(0, 0).switchButton()->isOn());
        m_driver->tap(*cell<SwitchCell>(0, 0).switchButton());
        EXPECT_EQ(m_record.at("enabled"), platform::Value(true));
    }
}

TEST_F(SettingsRowsTest, DependentRowsRebuildAndAppearanceUpdatesCoalesce)
{
    AppearanceCounter services;
    UserServices::setCurrent(&services);
    // The screen needs a closure even though its rows do not matter here; only the number of
    // builds does.
    m_screen->rows = [](RowScreen&) { return std::vector<std::shared_ptr<TableViewCell>> {}; };
    show(m_screen);
    // Showing the screen has already built it, so rebuilds are counted from here.
    int builds = m_screen->builds;
    // Of these two rows only the one with "updates" names dependents, so the pair adds a single
    // build.
    SettingsRows::updateDependentCells({ { "updates", "x" } }, *m_screen);
    SettingsRows::updateDependentCells({ { "title", "x" } }, *m_screen);
    EXPECT_EQ(m_screen->builds, builds + 1);
    SettingsRows::updateDependentCells({ { "updatesAppearance", true } }, *m_screen);
    SettingsRows::updateDependentCells({ { "updatesAppearance", true } }, *m_screen);
    // Both requests fall before the delay has passed and end in one update, which the run loop
    // delivers after the clock has moved.
    m_clock.advance(std::chrono::milliseconds(200));
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(services.updates, 1);
    // The services live on this test's stack, so the global pointer must be cleared before they
    // go.
    UserServices::setCurrent(nullptr);
}

TEST_F(SettingsRowsTest, RecordClosuresSetAndRemoveOneKey)
{
    m_record = { { "a", 1 }, { "b", "x" } };
    // Writing a null value removes the key instead of storing the null, which is why "a" is gone
    // from the record below.
    SettingsRows::writeItemValue(getter(), setter(), "a", platform::Value());
    SettingsRows::writeItemBool(getter(), setter(), "c", true);
    EXPECT_EQ(m_record, (platform::Dictionary { { "b", "x" }, { "c", true } }));
    EXPECT_EQ(SettingsRows::readItemString(getter(), "b"), "x");
    // A flag is not turned into text: asking for a string where a Bool is stored gives nothing.
    EXPECT_EQ(SettingsRows::readItemString(getter(), "c"), std::nullopt);
    EXPECT_TRUE(SettingsRows::readItemBool(getter(), "c"));
}

} // namespace

} // namespace vu::test
