/*
 * Drives the download rule editor and checks both the rule it holds while open and the list kept
 * in the user's settings. A test typically stores rule dictionaries, opens one by its position or
 * starts a new one, changes it through rows, menus or direct calls, and goes back. Going back is
 * the step that writes the rule, so storedRules() shows an edit only after leave(), whereas
 * entry() reads the editor's working rule at once. Sizes and dates are held as text in the
 * records, so the checks compare strings.
 */
#include "DownloadsScreenTest.h"

#include "ui/menus/PopupMenuController.h"
#include "screens/downloads/DownloadRuleEditViewController.h"
#include "ui/editors/FilterCheckPopupCell.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/FileSystem.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "support/ui/ScreenDriver.h"
#include "ui/controls/ButtonCell.h"
#include "ui/controls/LabelTextFieldCell.h"
#include "ui/tables/FilterPopupDateCell.h"
#include "ui/tables/FilterPopupTextfieldCell.h"
#include "ui/tables/PopupCell.h"

#include <cmath>

using namespace vu;

namespace {

// Positions in the editor's sections() list. The tests also count on the title row being first in
// section 0 and on the button that adds an action standing in the section right after
// kActionSection.
constexpr int kConditionSection = 2;
constexpr int kActionSection = 4;

// Holds one editor at a time and the driver that shows it. edit() must run before row(), entry()
// or leave(), because m_editor and m_driver are null until then.
class DownloadRuleEditor : public test::DownloadsScreenTest {
protected:
    void TearDown() override
    {
        // Released before the base class tears down, so the driver no longer shows the editor
        // while the base fixture takes its own state apart.
        m_driver.reset();
        DownloadsScreenTest::TearDown();
    }
    // Replaces the whole list under the settings key, so a test that wants to add a rule has to
    // read the list, change it and store it again.
    void storeRules(std::vector<platform::Dictionary> rules)
    {
        platform::Array array;
        for (auto& rule : rules)
            array.emplace_back(std::move(rule));
        user().settings().setValue(platform::Value(std::move(array)), "downloadsSmartFolderRules");
    }
    // An index is a position in the stored list at the moment of opening; std::nullopt starts a
    // new rule.
    DownloadRuleEditViewController& edit(std::optional<std::size_t> index)
    {
        // Lets a test open several editors in turn and compare the reports of the latest alone.
        // The first test would otherwise see { false, true } after its second editor instead of {
        // true }.
        m_reports.clear();
        m_editor = std::make_shared<DownloadRuleEditViewController>(
            user(), index, [this](bool modified) { m_reports.push_back(modified); });
        auto navigation = std::make_shared<platform::NavigationController>();
        // The plain controller below the editor gives goBack() somewhere to return to, since the
        // root of a navigation stack cannot be popped.
        navigation->setViewControllers({ std::make_shared<platform::ViewController>(), m_editor });
        m_driver = std::make_unique<test::ScreenDriver>(navigation);
        return *m_editor;
    }
    void leave() { m_driver->goBack(); }
    std::vector<platform::Dictionary> storedRules() { return user().settings().downloadsSmartFolderRules(); }
    // at() throws for a section or row that does not exist, and the cast checks that the row is of
    // the kind the test expects. The reference points at a cell the editor owns and lasts no
    // longer than that cell.
    template <typename Cell> Cell& row(int section, int row)
    {
        auto* cell = dynamic_cast<Cell*>(
            m_editor->sections().at(static_cast<std::size_t>(section)).cells.at(static_cast<std::size_t>(row)).get());
        EXPECT_TRUE(cell);
        return *cell;
    }
    // Returns a copy of a record from the working rule, not from the settings. The position counts
    // records, which can differ from the row number because some records have no row. The list
    // must already exist in the rule.
    platform::Dictionary entry(std::string_view list, std::size_t position)
    {
        return *(*platform::find(m_editor->rule(), list)->array()).at(position).dictionary();
    }
    static std::string text(const platform::Dictionary& record, std::string_view key)
    {
        const auto* value = platform::find(record, key);
        return value && value->string() ? *value->string() : std::string("<none>");
    }
    // Makes the call that ends an edit by hand, because nothing here gives the field the keyboard
    // whose loss would cause it.
    void typeInto(FilterPopupTextfieldCell& cell, std::string value)
    {
        cell.textField()->setText(std::move(value));
        cell.textFieldDidEndEditing(*cell.textField());
    }

    // Shared, so the editor outlives its removal from the navigation stack and a test can push the
    // same one again.
    std::shared_ptr<DownloadRuleEditViewController> m_editor;
    std::unique_ptr<test::ScreenDriver> m_driver;
    // One value for each call of the handler, in order. Comparing the whole vector therefore
    // checks how often the editor reported as well as what it said.
    std::vector<bool> m_reports;
};

// Neither editor is touched before leaving. The new rule is dropped and reported as false; the
// stored one has no identifier, so giving it one counts as a change and is reported as true.
TEST_F(DownloadRuleEditor, ANewRuleLeftAtOnceIsNotStoredAndAStoredOneGetsAnIdentifier)
{
    edit(std::nullopt);
    leave();
    EXPECT_TRUE(storedRules().empty());
    EXPECT_EQ(m_reports, std::vector<bool> { false });

    storeRules({ { { "title", platform::Value(std::string("Old")) } } });
    edit(0);
    leave();
    ASSERT_EQ(storedRules().size(), 1u);
    EXPECT_EQ(text(storedRules()[0], "title"), "Old");
    // The identifier is made while the test runs, so its length is checked instead of its text.
    EXPECT_EQ(text(storedRules()[0], "id").size(), 36u) << "a new identifier";
    EXPECT_EQ(m_reports, std::vector<bool> { true });
}

// Opens B at position 1 of A, B. Once C is put in front, position 1 belongs to A and B stands at
// 2, so storing by position would put the condition into the wrong rule.
TEST_F(DownloadRuleEditor, TheRuleIsStoredByItsIdentifier)
{
    storeRules({ { { "id", platform::Value(std::string("A")) }, { "title", platform::Value(std::string("First")) } },
        { { "id", platform::Value(std::string("B")) }, { "title", platform::Value(std::string("Second")) } } });
    edit(1);
    // Elsewhere a rule is put before it while the editor is open.
    auto rules = storedRules();
    rules.insert(rules.begin(),
        { { "id", platform::Value(std::string("C")) }, { "title", platform::Value(std::string("New")) } });
    storeRules(rules);
    // Made after the list has changed, so that the editor has something to store into the new
    // order.
    m_editor->appendCondition(0);
    leave();
    rules = storedRules();
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(text(rules[0], "title"), "New") << "not overwritten";
    EXPECT_EQ(text(rules[2], "id"), "B");
    EXPECT_TRUE(platform::find(rules[2], "rules")) << "the edited rule got the condition";

    // A new rule has no stored entry to match at first. Leaving stores it, and leaving the same
    // editor a second time has to find that entry: 3 rules become 4, where adding twice would give
    // 5.
    edit(std::nullopt);
    m_editor->appendAction(1);
    // Taken while the editor is still on the stack, because a popped controller has no navigation
    // controller to ask for.
    auto navigation = m_editor->navigationController();
    leave();
    // Pushes the same editor object; edit() would make a fresh one that knows nothing of the first
    // storing.
    navigation->pushViewController(m_editor, false);
    m_driver->settle();
    m_editor->appendAction(2);
    leave();
    EXPECT_EQ(storedRules().size(), 4u) << "a new rule is stored once, then replaced";
}

// Covers two ends of title editing: ending an edit with the stored text must not mark the rule as
// modified, and leaving in the middle of an edit must not lose what was typed.
TEST_F(DownloadRuleEditor, ATitleBeingTypedIsStoredWhenLeavingAndAnUnchangedOneChangesNothing)
{
    storeRules({ { { "id", platform::Value(std::string("A")) }, { "title", platform::Value(std::string("Same")) } } });
    edit(0);
    auto& title = row<LabelTextFieldCell>(0, 0);
    title.textField()->setText("Same");
    title.textFieldDidEndEditing(*title.textField());
    EXPECT_FALSE(m_editor->isModified()) << "the stored text again";
    // The typed text goes after what the field already holds, so "Same" and "  Typed " make "Same
    // Typed ". The spaces are kept.
    m_driver->typeText(*title.textField(), "  Typed ");
    // Guards the point of the test: had the field already given up the keyboard, the title could
    // have been stored by the ordinary end of editing and leave() would prove nothing.
    ASSERT_TRUE(title.textField()->isFirstResponder());
    leave();
    EXPECT_EQ(text(storedRules()[0], "title"), "Same  Typed ") << "as typed, while the field still had the keyboard";
}

// The record holds bytes as text while the field shows whole units of 1024, so a stored 1000
// appears as 0 because 1000 / 1024 is below one.
TEST_F(DownloadRuleEditor, SizeConditionsShowKibibytesAndStoreBytes)
{
    storeRules({ { { "id", platform::Value(std::string("A")) },
        { "rules",
            platform::Value(platform::Array { platform::Value(platform::Dictionary {
                { "key", platform::Value(std::string("size")) }, { "operator", platform::Value(std::string(">")) },
                { "value", platform::Value(std::string("1000")) } }) }) } } });
    edit(0);
    EXPECT_EQ(row<FilterPopupTextfieldCell>(kConditionSection, 0).textField()->text(), "0") << "1000 bytes";
    // Entry 5 is the size condition. It starts with 100 in the field and the "Larger" operator
    // selected.
    m_editor->appendCondition(5);
    auto& added = row<FilterPopupTextfieldCell>(kConditionSection, 1);
    EXPECT_EQ(added.textField()->text(), "100");
    EXPECT_EQ(
        added.operatorValues().at(static_cast<std::size_t>(added.selectedOperatorIndex())), localizedString("Larger"));
    // Typed text counts as a whole number of kibibytes: -2 * 1024 = -2048, 12 * 1024 = 12288 and 7
    // * 1024 = 7168, with spaces, tabs and line ends around the number ignored. "1.5" is no whole
    // number and stores 0, not 1024 or 1536.
    for (auto [typed, stored] : { std::pair { "1.5", "0" }, std::pair { "-2", "-2048" }, std::pair { " 12 ", "12288" },
             std::pair { "\t7\r\n", "7168" } }) {
        typeInto(row<FilterPopupTextfieldCell>(kConditionSection, 1), typed);
        EXPECT_EQ(text(entry("rules", 1), "value"), stored) << typed;
    }
}

// Stored records may hold operators or keys the editor has no choice for. Merely opening the rule
// must not rewrite them; an operator changes once its row reports an edit, and a record without a
// row is carried along untouched.
TEST_F(DownloadRuleEditor, OperatorsShowTheirChoiceAndUnknownOnesStayUntilChanged)
{
    auto condition = [](std::string key, std::string op, std::string value) {
        return platform::Value(platform::Dictionary { { "key", platform::Value(std::move(key)) },
            { "operator", platform::Value(std::move(op)) }, { "value", platform::Value(std::move(value)) } });
    };
    storeRules({ { { "id", platform::Value(std::string("A")) },
        { "rules",
            platform::Value(platform::Array { condition("mime", "contains", "pdf"), condition("name", "weird", "x"),
                condition("date", "lastXDays", "86400"), condition("other", "=", "kept") }) } } });
    edit(0);
    auto& mime = row<FilterPopupTextfieldCell>(kConditionSection, 0);
    EXPECT_EQ(
        mime.operatorValues().at(static_cast<std::size_t>(mime.selectedOperatorIndex())), localizedString("Contains"));
    auto& name = row<FilterPopupTextfieldCell>(kConditionSection, 1);
    EXPECT_EQ(name.selectedOperatorIndex(), 0) << "an unknown operator shows the first choice";
    EXPECT_EQ(text(entry("rules", 1), "operator"), "weird") << "and the record keeps it";
    auto& date = row<FilterPopupDateCell>(kConditionSection, 2);
    EXPECT_EQ(date.selectedOperatorIndex(), 0) << "lastXDays shows SinceDate";
    // The value is read as seconds since the reference date even under "lastXDays", so 86400 puts
    // the picker one day after that date and not one day back from now.
    EXPECT_EQ(date.datePicker()->date().timeIntervalSinceReferenceDate(), 86400) << "the stored point in time";
    // Four records give three rows. Position 3 of the list therefore has no row, which is why it
    // is checked through the stored rule further down.
    EXPECT_EQ(m_editor->sections().at(kConditionSection).cells.size(), 3u) << "an unknown key has no row";
    // Ending the edit makes the row report its operator together with its value. Since the row
    // shows the first choice, "weird" is replaced by "=" although just the value was typed.
    typeInto(name, "y");
    EXPECT_EQ(text(entry("rules", 1), "operator"), "=");
    leave();
    EXPECT_EQ(text(*(*platform::find(storedRules()[0], "rules")->array())[3].dictionary(), "value"), "kept");
}

TEST_F(DownloadRuleEditor, ANewDateConditionLooksBackTwoWeeksInWholeSeconds)
{
    edit(std::nullopt);
    // Two weeks before the moment of the append, rounded to a whole second: the clock is real, so
    // the moment is bracketed, however long the machine takes.
    auto before = platform::Date::now().timeIntervalSinceReferenceDate();
    // Entry 4 is the date condition.
    m_editor->appendCondition(4);
    auto after = platform::Date::now().timeIntervalSinceReferenceDate();
    auto value = text(entry("rules", 0), "value");
    EXPECT_EQ(value.find('.'), std::string::npos);
    // 14 * 86400 = 1'209'600 seconds. Rounding the bounds outwards accepts a value rounded either
    // way: with the clock at 5'000'000.3 before and 5'000'000.4 after, 3'790'400 and 3'790'401
    // both pass.
    EXPECT_GE(std::stod(value), std::floor(before) - 1'209'600);
    EXPECT_LE(std::stod(value), std::ceil(after) - 1'209'600);
    EXPECT_EQ(text(entry("rules", 0), "operator"), "sinceDate");
}

// A move needs a folder as its target. With none there, the stored move record stays in the rule
// but gets no row, and the menu begins with "album" instead of "move".
TEST_F(DownloadRuleEditor, WithoutFoldersMoveIsNeitherOfferedNorShown)
{
    storeRules({ { { "id", platform::Value(std::string("A")) },
        { "actions",
            platform::Value(platform::Array {
                platform::Value(platform::Dictionary { { "key", platform::Value(std::string("move")) },
                    { "destination", platform::Value(std::string("Gone")) } }) }) } } });
    edit(0);
    EXPECT_TRUE(m_editor->sections().at(kActionSection).cells.empty()) << "no folder to move to";
    auto& addAction = dynamic_cast<ButtonCell&>(*m_editor->sections().at(kActionSection + 1).cells.front());
    m_driver->tap(*addAction.button());
    auto* presented = m_driver->presented();
    auto* menu = dynamic_cast<PopupMenuController*>(presented);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->items().front().title, localizedString("album"));
    menu->tableView().userTapRow({ 0, 0 });
    m_driver->settle();
    // The new action is at position 1 because the move record without a row still takes position
    // 0.
    EXPECT_EQ(text(entry("actions", 1), "key"), "album");

    subfolder("Music");
    subfolder("Video");
    // The folders were made while the editor was open, so its rows have to be built again before
    // the move record can get one.
    m_editor->reloadSections();
    // row() itself checks that a folder row now exists; the cell is not used further.
    auto& move = row<FilterCheckPopupCell>(kActionSection, 0);
    (void)move;
    // "Gone" is neither of the two folders, yet showing the row must not put another folder in its
    // place.
    EXPECT_EQ(text(entry("actions", 0), "destination"), "Gone") << "kept until the row reports";
}

TEST_F(DownloadRuleEditor, AMoveActionComesFromTheMenuAndTakesTheChosenFolder)
{
    subfolder("Music");
    subfolder("Video");
    edit(std::nullopt);
    auto& addAction = dynamic_cast<ButtonCell&>(*m_editor->sections().at(kActionSection + 1).cells.front());
    m_driver->tap(*addAction.button());
    auto* menu = dynamic_cast<PopupMenuController*>(m_driver->presented());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->items().front().title, localizedString("move"));
    menu->tableView().userTapRow({ 0, 0 });
    m_driver->settle();
    // entry() dereferences the list without a check, so the test has to stop here if no action was
    // added.
    ASSERT_TRUE(platform::find(m_editor->rule(), "actions")) << "the first entry adds an action";
    EXPECT_EQ(text(entry("actions", 0), "key"), "move");
    auto& move = row<FilterCheckPopupCell>(kActionSection, 0);
    // Picks row 1 before row 0, so that both picks have to change the destination, whatever the
    // new action started with. The folders stand in the menu as "Music", then "Video".
    for (auto [choice, folder] : { std::pair { 1, "Video" }, std::pair { 0, "Music" } }) {
        move.showMenu(*move.popupButton());
        auto* folders = dynamic_cast<PopupMenuController*>(m_driver->presented());
        ASSERT_TRUE(folders);
        folders->tableView().userTapRow({ 0, choice });
        m_driver->settle();
        EXPECT_EQ(text(entry("actions", 0), "destination"), folder);
    }
}

TEST_F(DownloadRuleEditor, LabelsExportFoldersAndDeletion)
{
    // The export action deliberately has no "destinationData", and it is the second action, hence
    // index 1 in the calls below.
    storeRules({ { { "id", platform::Value(std::string("A")) },
        { "rules",
            platform::Value(platform::Array { platform::Value(platform::Dictionary {
                { "key", platform::Value(std::string("url")) }, { "operator", platform::Value(std::string("match")) },
                { "value", platform::Value(std::string("*")) } }) }) },
        { "actions",
            platform::Value(platform::Array {
                platform::Value(platform::Dictionary {
                    { "key", platform::Value(std::string("label")) }, { "color", platform::Value(std::string("9")) } }),
                platform::Value(platform::Dictionary { { "key", platform::Value(std::string("export")) } }) }) } } });
    edit(0);
    auto& label = row<PopupCell>(kActionSection, 0);
    // A label without text and one with an empty text both count as showing no colour.
    EXPECT_FALSE(label.detailLabel()->text().has_value() && !label.detailLabel()->text()->empty())
        << "colour 9 shows none";

    EXPECT_EQ(DownloadRuleEditViewController::exportDestinationText(nullptr), "--");
    auto cloud = m_root.path() / "Vidazi Documents" / "com~apple~CloudDocs" / "Exports";
    std::filesystem::create_directories(cloud);
    auto other = m_root.path() / "Elsewhere";
    std::filesystem::create_directories(other);
    // Reads the record afresh on each call, since storeExportFolder() changes it. The copy is held
    // in a local variable so that it outlives the pointer find() gives into it.
    auto shown = [&] {
        auto action = entry("actions", 1);
        return DownloadRuleEditViewController::exportDestinationText(platform::find(action, "destinationData"));
    };
    // The "com~apple~CloudDocs" part of the path is what turns the shown text into "CloudDocs
    // (iCloud)"; the folder outside it gets the general text.
    m_editor->storeExportFolder(1, std::vector { cloud });
    EXPECT_EQ(shown(), "CloudDocs (iCloud)");
    m_editor->storeExportFolder(1, std::vector { other });
    EXPECT_EQ(shown(), localizedString("AppSelected"));
    // std::nullopt stands for a cancelled picker and leaves the folder stored just before in
    // place.
    m_editor->storeExportFolder(1, std::nullopt);
    EXPECT_EQ(shown(), localizedString("AppSelected")) << "a cancelled picker changes nothing";

    m_editor->deleteEntry("rules", 0);
    m_driver->settle();
    leave();
    auto rules = storedRules();
    const auto* conditions = platform::find(rules.at(0), "rules");
    // Checks that the key is still there and holds an array before looking into it, because the
    // rule is to keep an empty list and not drop the key.
    ASSERT_TRUE(conditions && conditions->array());
    EXPECT_TRUE(conditions->array()->empty()) << "an empty list stays stored";
}

} // namespace

namespace {

// The rule's rows put their titles in one column: the title and matching rows and the conditions
// of each kind alike.
TEST_F(DownloadRuleEditor, EveryRowsTitleStandsInTheTitleColumn)
{
    edit(std::nullopt);
    // Adds condition rows to a new rule, so that condition titles are compared along with the
    // title and matching rows. Entry 4 is the date condition.
    m_editor->appendCondition(2);
    m_editor->appendCondition(4);
    constexpr double kTitleColumn = 16; // where the standard cell puts its own title
    int checked = 0;
    for (auto& section : m_editor->sections()) {
        for (auto& cell : section.cells) {
            // Rows without a title text have nothing to line up and are passed over.
            auto* title = cell->label();
            if (!title || title->text().value_or("").empty())
                continue;
            // Gives each cell a size and lays it out at once, so the frames do not depend on
            // whether the row has been on screen.
            cell->setFrame({ {}, { 418, 44 } });
            cell->layoutIfNeeded();
            // The label's frame is relative to the content view, so both offsets are added: a
            // content view at 0 with a label at 16 passes, and so does one at 4 with a label at
            // 12.
            EXPECT_EQ(cell->contentView().frame().minX() + title->frame().minX(), kTitleColumn) << *title->text();
            ++checked;
        }
    }
    // Keeps the test from passing when the loop has skipped nearly all the rows.
    EXPECT_GE(checked, 4);
}

} // namespace
