// The item editor: rows laid out by the edit panel, shown and hidden by the record's values,
// every change handed on whole, and the button rows' actions.

#include "EditorTestSupport.h"

#include "ui/menus/PopupMenuController.h"
#include "ui/editors/CollectionDetailViewController.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Switch.h"
#include "ui/controls/ButtonCell.h"
#include "ui/controls/SwitchCell.h"
#include "ui/tables/PopupCell.h"

namespace vu::test {

namespace {

using Detail = CollectionDetailViewController;

// Opens the item editor on a panel and a record and collects in m_results each item the editor
// hands on.
class ItemEditor : public EditorTest {
protected:
    // A new editor replaces the previous one, but m_results is not emptied, so results add up over
    // several calls in one test. The list and index are needed just for rows that take their
    // actions from a list.
    Detail& open(std::optional<std::string> panel, platform::Dictionary data, std::shared_ptr<FakeList> list = nullptr,
        std::optional<int> index = std::nullopt)
    {
        m_detail = std::make_shared<Detail>(&*m_user, std::move(panel), std::move(data), std::move(list), index,
            [this](const platform::Dictionary& item) { m_results.push_back(item); });
        return show(m_detail);
    }
    std::vector<std::string> headers() { return m_driver->sectionHeaders(); }

    std::shared_ptr<Detail> m_detail;
    std::vector<platform::Dictionary> m_results;
};

// The title equals the key, so the texts returned by rows() can be read directly as the keys that
// are shown.
platform::Dictionary textRow(std::string key)
{
    return row({ { "type", 3 }, { "key", key }, { "title", key } });
}

TEST_F(ItemEditor, WithoutAPanelTheScreenIsEmpty)
{
    // The record has a value, but without a panel there is no row to show it in, and the title
    // falls back to the general one.
    open(std::nullopt, { { "a", 1 } });
    EXPECT_EQ(m_driver->title(), "Settings");
    EXPECT_TRUE(rows().empty());
}

TEST_F(ItemEditor, ASwitchShowsItsKeysOnlyWhileOn)
{
    // The key "one" stands both before and after the switch on purpose. While the switch is off,
    // the row before it stays and the later ones named in "shows" go, so a switch governs the rows
    // that follow it.
    writePanel("Edit", platform::Array { section({ textRow("one"), row({ { "type", 1 }, { "key", "on" }, { "title", "On" },
                                                                          { "shows", "one,two" } }) }),
                           section({ textRow("one"), textRow("two"), textRow("three") }) });
    auto& detail = open("Edit", { { "on", false } });
    EXPECT_EQ(rows(), (std::vector<std::string> { "one", "On", "three" }));
    // The switch is at index 1 because the first "one" is shown above it. The tap changes the
    // record, and the rows are read again after the screen has settled.
    dynamic_cast<SwitchCell&>(*detail.sections()[0].cells[1]).switchButton()->tap();
    m_driver->settle();
    EXPECT_EQ(rows(), (std::vector<std::string> { "one", "On", "one", "two", "three" }));
    ASSERT_EQ(m_results.size(), 1u);
    EXPECT_EQ(m_results[0], (platform::Dictionary { { "on", true } }));
}

TEST_F(ItemEditor, APopupHidesTheKeysOfItsChoice)
{
    // Each entry of "hides" belongs to the choice at the same index: 0 hides nothing, 1 hides "x",
    // 2 hides both. There are four values but three entries, so choice 3 has none and hides
    // nothing, and neither does -1.
    writePanel("Edit", platform::Array { section({ row({ { "type", 2 }, { "key", "mode" }, { "title", "Mode" },
                                                         { "values", platform::Array { "A", "B", "C", "D" } },
                                                         { "hides", platform::Array { "", "x", "x,y" } } }),
                           textRow("x"), textRow("y") }) });
    for (auto& [mode, shown] : std::initializer_list<std::pair<int, std::vector<std::string>>> {
             { 0, { "Mode", "x", "y" } }, { 1, { "Mode", "y" } }, { 2, { "Mode" } }, { 3, { "Mode", "x", "y" } },
             { -1, { "Mode", "x", "y" } } }) {
        open("Edit", { { "mode", mode } });
        EXPECT_EQ(rows(), shown) << mode;
    }
}

TEST_F(ItemEditor, APreventEmptySectionWithoutRowsIsLeftOut)
{
    // The two panels differ in the flag alone. In both, the switch is on and hides the one row of
    // the middle section, which leaves that section empty.
    auto panel = [](bool preventEmpty) {
        return platform::Array {
            section({ row({ { "type", 1 }, { "key", "on" }, { "title", "On" }, { "hides", "a" } }) }),
            section({ textRow("a") }, { { "header", "Kept" }, { "preventEmpty", preventEmpty } }),
            section({ textRow("b") }, { { "header", "Last" } }),
        };
    };
    writePanel("Prevent", panel(true));
    writePanel("Keep", panel(false));
    open("Prevent", { { "on", true } });
    // A section without a header counts as an empty string here, so the first entry stands for the
    // switch's section.
    EXPECT_EQ(headers(), (std::vector<std::string> { "", "Last" }));
    open("Keep", { { "on", true } });
    EXPECT_EQ(headers(), (std::vector<std::string> { "", "Kept", "Last" }));
}

TEST_F(ItemEditor, AnAddButtonAppendsTheTypedEntryToItsList)
{
    // The button's key "addHosts" leads to the list "Hosts". The record has no such list yet, so
    // the row of type 52 that would show it is left out.
    writePanel("Edit", platform::Array { section({ row({ { "type", 6 }, { "key", "addHosts" }, { "title", "Add" },
                                                         { "alertTitle", "NewHost" } }),
                           row({ { "type", 52 }, { "key", "Hosts" } }) }) });
    auto& detail = open("Edit", { { "name", "n" } });
    EXPECT_EQ(detail.sections()[0].cells.size(), 1u) << "no list yet";
    m_driver->tap(*dynamic_cast<ButtonCell&>(*detail.sections()[0].cells[0]).button());
    auto* alert = m_driver->alert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "NewHost");
    alert->textFields().front()->setText("example.org");
    m_driver->chooseAlertAction("OK");
    ASSERT_EQ(m_results.size(), 1u);
    // The list is created with its first entry, and the unrelated "name" is handed on along with
    // it.
    EXPECT_EQ(m_results[0], (platform::Dictionary { { "name", "n" }, { "Hosts", platform::Array { "example.org" } } }));
    EXPECT_EQ(detail.sections()[0].cells.size(), 2u) << "the list row shows the new entry";
}

TEST_F(ItemEditor, AListsActionsWinOverThePromptOfAnAddButton)
{
    auto list = std::make_shared<FakeList>(*m_user, 3);
    // With actions offered by the list, the button opens a menu of them. The "alertTitle" in the
    // row would otherwise have brought up the text prompt.
    list->rowActions = { { { "title", "From file" } }, { { "title", "From clipboard" } } };
    writePanel("Edit", platform::Array { section({ row({ { "type", 6 }, { "key", "addHosts" }, { "title", "Add" },
                                                         { "alertTitle", "NewHost" } }) }) });
    auto& detail = open("Edit", {}, list, 2);
    m_driver->tap(*dynamic_cast<ButtonCell&>(*detail.sections()[0].cells[0]).button());
    auto* menu = dynamic_cast<PopupMenuController*>(m_driver->presented());
    ASSERT_TRUE(menu);
    menu->tableView().userTapRow({ 0, 1 });
    m_driver->settle();
    ASSERT_EQ(list->performed.size(), 1u);
    EXPECT_EQ(list->performed[0], list->rowActions[1]);
    // The index passed on is that of the edited item, 2, and not that of the chosen menu row, 1.
    EXPECT_EQ(list->performedIndexes[0], 2);
}

TEST_F(ItemEditor, EveryChangeHandsOnTheWholeItem)
{
    writePanel("Edit", platform::Array { section({ row({ { "type", 1 }, { "key", "a" }, { "title", "A" } }),
                           row({ { "type", 1 }, { "key", "b" }, { "title", "B" } }) }) });
    auto& detail = open("Edit", { { "keep", "k" } });
    // Neither "a" nor "b" is in the record, and a missing value counts as off, so the first tap
    // turns each on.
    dynamic_cast<SwitchCell&>(*detail.sections()[0].cells[0]).switchButton()->tap();
    dynamic_cast<SwitchCell&>(*detail.sections()[0].cells[1]).switchButton()->tap();
    ASSERT_EQ(m_results.size(), 2u);
    // The second result still holds the first change and the key that has no row. The receiver can
    // therefore store the latest item as it is, without merging.
    EXPECT_EQ(m_results[1], (platform::Dictionary { { "keep", "k" }, { "a", true }, { "b", true } }));
}

} // namespace

} // namespace vu::test
