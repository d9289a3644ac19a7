// The cells of the collection editors, shown in a list screen of the table framework.

#include "EditorTestSupport.h"

#include "ui/menus/PopupMenuController.h"
#include "ui/editors/FilterCheckItemCell.h"
#include "ui/editors/FilterCheckPopupCell.h"
#include "ui/editors/LabelDescriptionCell.h"
#include "ui/editors/TextFieldPopupCell.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "ui/tables/CellNibs.h"
#include "ui/tables/TableViewController.h"

namespace vu::test {

namespace {

// A table screen with a single section made of whatever cells a test puts in. The cells have to be
// set before the screen is shown, because the section is built from them.
class CellScreen : public TableViewController {
public:
    std::vector<std::shared_ptr<TableViewCell>> cells;

protected:
    void buildSections() override { addCells(cells, addSection()); }
};

class EditorCells : public EditorTest {
protected:
    // Shows the cell alone on the shared screen and returns it as its concrete class, throwing
    // std::bad_cast if the factory made another one. The screen keeps the cell alive, so the
    // reference holds until another cell is hosted.
    template<typename Cell> Cell& host(std::shared_ptr<TableViewCell> cell)
    {
        m_screen->cells = { cell };
        show(m_screen);
        return dynamic_cast<Cell&>(*cell);
    }
    // Null when nothing is presented or when it is not a popup menu, so tests assert on it before
    // using it.
    PopupMenuController* menu() { return dynamic_cast<PopupMenuController*>(m_driver->presented()); }

    std::shared_ptr<CellScreen> m_screen = std::make_shared<CellScreen>();
    std::vector<std::pair<int, std::string>> m_reports;
};

TEST_F(EditorCells, TextFieldPopupCellShowsTheChoiceAndReportsItWithTheText)
{
    struct Case {
        int selected;
        std::optional<std::string> detail;
    };
    std::vector<std::optional<std::string>> values { "Desktop", std::nullopt, "Phone" };
    // Index 1 is a value without a title, and -1 and 3 lie just outside the three values. All
    // three show no detail instead of failing.
    for (auto& [selected, detail] : std::initializer_list<Case> { { 0, "Desktop" }, { 1, std::nullopt }, { 2, "Phone" },
             { -1, std::nullopt }, { 3, std::nullopt } }) {
        auto cell = TextFieldPopupCell::make("*.example.org/*", std::nullopt, 2, values, selected, nullptr);
        EXPECT_EQ(dynamic_cast<TextFieldPopupCell&>(*cell).detailLabel()->text(), detail) << selected;
    }

    // Starts without a choice, so the "Phone" shown later can only come from the row tapped in the
    // menu.
    auto& cell = host<TextFieldPopupCell>(TextFieldPopupCell::make("*.example.org/*", std::nullopt, 2, values, -1,
        [this](int index, const std::string& text) { m_reports.emplace_back(index, text); }));
    EXPECT_TRUE(cell.accessoryView()) << "the row opens a popup";
    m_driver->tapRow("*.example.org/*");
    ASSERT_TRUE(menu());
    EXPECT_FALSE(menu()->items()[1].title) << "a value without title is a row that cannot be chosen";
    menu()->tableView().userTapRow({ 0, 2 });
    m_driver->settle();
    EXPECT_EQ(cell.detailLabel()->text(), "Phone");

    // Setting the text from code does not end editing, so the delegate call is made by hand. Each
    // report carries both halves: the choice stays 2 while the text is now empty, and an empty
    // text is reported like any other.
    cell.textField()->setText("");
    cell.textFieldDidEndEditing(*cell.textField());
    EXPECT_EQ(m_reports, (std::vector<std::pair<int, std::string>> { { 2, "*.example.org/*" }, { 2, "" } }));

    // Released with the others, so the row no longer keeps its screen alive.
    cell.releaseHandlers();
    // Ending the editing once more would have added a third report. The count stays at two because
    // the handlers are gone.
    cell.textFieldDidEndEditing(*cell.textField());
    EXPECT_EQ(m_reports.size(), 2u);
}

TEST_F(EditorCells, FilterCheckItemCellFlipsItsMarkOnTaps)
{
    auto made = FilterCheckItemCell::make("EasyList", "12 rules", false);
    EXPECT_EQ(made->separatorInset().left, 56) << "the separator starts after the check button";
    auto& cell = host<FilterCheckItemCell>(made);
    std::vector<bool> checks;
    cell.setCheckHandler([&](bool checked) { checks.push_back(checked); });
    // The handler receives the new state and not the old one, so two taps from unchecked report
    // true and then false.
    m_driver->tap(*cell.checkButton());
    m_driver->tap(*cell.checkButton());
    EXPECT_EQ(checks, (std::vector<bool> { true, false }));
    cell.setChecked(true);
    EXPECT_TRUE(cell.checkButton()->isSelected());
    EXPECT_EQ(checks.size(), 2u) << "setting the mark reports nothing";
}

TEST_F(EditorCells, FilterCheckPopupCellReportsTheSwitchWithTheChoice)
{
    std::vector<std::pair<bool, int>> reports;
    // The switch starts on in every cell made here, so the first tap on it reports false.
    auto make = [&](std::vector<platform::Dictionary> menu, int selected) {
        return FilterCheckPopupCell::make("Images", std::move(menu), selected, "Ask", true,
            [&](bool on, int index) { reports.emplace_back(on, index); });
    };
    // Index 0 points at nothing in an empty menu, and the button then has no title.
    auto empty = make({}, 0);
    EXPECT_FALSE(dynamic_cast<FilterCheckPopupCell&>(*empty).popupButton()->title(platform::ControlState::Normal));

    auto& cell = host<FilterCheckPopupCell>(make({ { { "title", "Always" } }, { { "title", "Never" } } }, 1));
    EXPECT_EQ(cell.popupButton()->title(platform::ControlState::Normal), "Never");
    cell.checkButton()->tap();
    m_driver->tap(*cell.popupButton());
    ASSERT_TRUE(menu());
    menu()->tableView().userTapRow({ 0, 0 });
    m_driver->settle();
    EXPECT_EQ(cell.popupButton()->title(platform::ControlState::Normal), "Always");
    // Either control reports the pair as it stands. Switching off gives { false, 1 } with the
    // choice untouched, and choosing the first entry gives { false, 0 } with the switch still off.
    EXPECT_EQ(reports, (std::vector<std::pair<bool, int>> { { false, 1 }, { false, 0 } }));
}

// The editors' rows begin where the titles of the settings rows begin, whatever the kind of row.
TEST_F(EditorCells, EveryKindOfRowStartsItsTextInTheTitleColumn)
{
    struct Case {
        const char* name;
        std::shared_ptr<TableViewCell> cell;
        // Finds the view that holds the row's leading text. That is the label for two of the kinds
        // and the text field for the pattern row.
        std::function<platform::View*(TableViewCell&)> text;
    };
    auto title = [](TableViewCell& cell) -> platform::View* { return cell.label(); };
    for (auto& [name, cell, text] : std::vector<Case> {
             { "a title over its description", LabelDescriptionCell::make("Certificate", "Expires soon", 1), title },
             { "a pattern beside its choice",
                 TextFieldPopupCell::make("*.example", std::nullopt, 0, { "Always" }, 0, {}),
                 [](TableViewCell& cell) -> platform::View* { return dynamic_cast<TextFieldPopupCell&>(cell).textField(); } },
             { "a title over a choice and a switch", FilterCheckPopupCell::make("Move", {}, 0, "Ask", false, {}), title },
         }) {
        // These cells are shown in no screen, so they get a size and a layout pass by hand before
        // their frames mean anything.
        cell->setFrame({ {}, { 418, 60 } });
        cell->layoutIfNeeded();
        auto* shown = text(*cell);
        ASSERT_TRUE(shown) << name;
        // The text's frame is relative to the content view, so the two offsets are added to get
        // its place in the row. A content view at 0 needs its text at 16.
        EXPECT_EQ(cell->contentView().frame().minX() + shown->frame().minX(), 16) << name;
    }
}

TEST_F(EditorCells, DescriptionAndMissingDescriptions)
{
    auto cell = LabelDescriptionCell::make("Mine", "Mozilla/5.0 (X11)", 1);
    auto& described = dynamic_cast<LabelDescriptionCell&>(*cell);
    EXPECT_EQ(described.label()->text(), "Mine");
    EXPECT_EQ(described.detail()->numberOfLines(), 1);

    // Without its description each factory gives the plain cell of its kind.
    auto none = [] { return CellNibs::Instantiate([] { return std::shared_ptr<platform::View>(); }); };
    // The overrides make each named nib yield a null view. They are local objects that have to
    // stay alive while the factories below are called.
    CellNibs::ScopedOverride a("TextFieldPopupCell", none), b("FilterCheckItemCell", none),
        c("LabelDescriptionCell", none), d("FilterCheckPopupCell", none);
    // typeid on the object compares the exact class. A cast would also accept the richer cell
    // derived from it and so would not notice that the fallback was missed.
    EXPECT_EQ(typeid(*TextFieldPopupCell::make("", std::nullopt, 0, {}, 0, nullptr)), typeid(CollectionCell));
    EXPECT_EQ(typeid(*FilterCheckItemCell::make("", "", false)), typeid(CollectionCell));
    EXPECT_EQ(typeid(*LabelDescriptionCell::make("", "", 0)), typeid(CollectionCell));
    EXPECT_EQ(typeid(*FilterCheckPopupCell::make("", {}, 0, "", false, nullptr)), typeid(TableViewCell));
}

} // namespace

} // namespace vu::test
