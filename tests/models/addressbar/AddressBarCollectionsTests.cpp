// The user's search engines and universal-link rules in the collection editor, under the
// identifiers the app registers at start, with their edit panels among the app's resources.

#include "models/addressbar/AddressBarCollections.h"

#include "AddressBarTestSupport.h"
#include "models/addressbar/rules/UniversalLinksManager.h"
#include "models/addressbar/search/SearchEngines.h"
#include "ui/menus/PopupMenuController.h"
#include "ui/editors/CollectionEditorDriver.h"
#include "ui/editors/LabelDetailCell.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "ui/tables/SearchEngineCell.h"
#include "ui/controls/SwitchCell.h"
#include "users/TestTexts.h"

#include <gtest/gtest.h>

namespace vu::test {

namespace {

using platform::Dictionary;
using platform::Value;

// Joins the fixture's user, folder and manual clock with the driver that shows a collection in its
// editor. Every test finds its user ready and an editor still to be opened, so records it wants on
// disk must be written before open runs.
class AddressBarCollectionsEditor : public AddressBarTest, protected CollectionEditorDriver {
protected:
    AddressBarCollectionsEditor() { registerAddressBarCollections(); }
    // close runs while both base classes are still whole, so the editor is gone before the fixture
    // resets the user whose collections it shows.
    ~AddressBarCollectionsEditor() override { close(); }

    // Reads back what a collection saved in the user's folder. A file that gives no value, or
    // whose root is not an array, comes back as an empty list, so callers assert the size before
    // they index into it.
    platform::Array storedRecords(std::string_view fileName)
    {
        auto value = platform::readPropertyListFile(userFolder() / fileName);
        return value && value->array() ? *value->array() : platform::Array {};
    }

    // m_root belongs to a base class, so it exists before this member is built from it and
    // outlives it.
    BracketedTexts m_texts { m_root / "texts", {} };
};

// Leaves out "default" and "shortcut", so a record from here stands for an engine that is neither
// the chosen one nor reachable by a keyword, until a test inserts those keys.
Dictionary searchEngine(std::string_view title, std::string_view url, std::string_view icon)
{
    return { { "title", Value(title) }, { "url", Value(url) }, { "icon", Value(icon) } };
}

TEST_F(AddressBarCollectionsEditor, SearchEnginesAreChosenAddedEditedAndDeleted)
{
    // Every record names its icon, so no favicon is asked for.
    auto ddg = searchEngine("DuckDuckGo", "https://duckduckgo.com/?q=%@", "SE_DDG");
    // Only the middle record is marked and has a keyword, which lets its row be compared with
    // neighbours that have neither.
    ddg.insert_or_assign("default", true);
    ddg.insert_or_assign("shortcut", "d");
    writeRecords(SearchEngines::kStorageFileName,
        { searchEngine("Google", "https://www.google.com/search?q=%@", "SE_Google"), ddg,
            searchEngine("Bing", "https://www.bing.com/search?q=%@", "SE_Bing") });
    auto& engines = m_user->searchEngines();
    engines.setURLSession(m_session);

    open(*m_user, "Searches", std::nullopt, "SearchEngineEditSettings");
    EXPECT_EQ(m_driver->title(), "Searches");
    EXPECT_EQ(m_driver->visibleRowTexts(), (std::vector<std::string> { "Google", "DuckDuckGo", "Bing" }));
    // The reference is kept and read again after another row is checked, so the tap has to update
    // this same cell in place. A row of another type makes the cast throw and fails the test.
    auto& second = dynamic_cast<SearchEngineCell&>(listCell(1));
    EXPECT_EQ(second.detailLabel()->text(), "https://duckduckgo.com/?q=%@");
    EXPECT_EQ(second.shortcutLabel()->text(), "[d]");
    EXPECT_FALSE(second.shortcutLabel()->isHidden());
    EXPECT_TRUE(second.checkButton()->isSelected());
    EXPECT_TRUE(second.iconView()->image());
    auto& third = dynamic_cast<SearchEngineCell&>(listCell(2));
    EXPECT_EQ(third.shortcutLabel()->text(), "") << "no keyword, no brackets";
    EXPECT_FALSE(third.isToggle()) << "the default engine is a single choice";
    EXPECT_FALSE(third.checkButton()->isSelected());

    // Checking an engine makes it the only default, in the rows and in the list.
    third.checkButton()->tap();
    EXPECT_EQ(engines.defaultEngineIndex(), 2);
    EXPECT_FALSE(second.checkButton()->isSelected());

    // The add menu offers the factory engines and a new engine; a tap on the new one opens it
    // in the item editor, where its texts are typed.
    tapAdd();
    // The pointer form of the cast gives null when something else, or nothing, is presented, and
    // the assertion stops the test before the menu is used.
    auto* menu = dynamic_cast<PopupMenuController*>(m_driver->presented());
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->items().size(), 2u);
    EXPECT_EQ(menu->items()[1].title, "AddSearchEngine");
    // { 0, 1 } reaches the item whose title was just checked at index 1.
    menu->tableView().userTapRow({ 0, 1 });
    m_driver->settle();
    m_driver->tapRow("SearchEngine");
    ASSERT_TRUE(detail());
    EXPECT_EQ(detail()->panelId(), "SearchEngineEditSettings");
    // The indexes count the panel's text fields: 0 ends up as the title, 1 as "url" and 2 as
    // "shortcut", as the record read below confirms.
    typeInto(0, "Mojeek");
    typeInto(1, "https://www.mojeek.com/search?q=%@");
    typeInto(2, "m");
    m_driver->goBack();
    EXPECT_EQ(m_driver->visibleRowTexts(), (std::vector<std::string> { "Google", "DuckDuckGo", "Bing", "Mojeek" }));
    // The new engine goes to the end, so after three stored engines it has index 3.
    auto added = *engines.item(3);
    EXPECT_EQ(added.at("url"), Value("https://www.mojeek.com/search?q=%@"));
    EXPECT_EQ(added.at("shortcut"), Value("m"));
    EXPECT_EQ(added.at("icon"), Value("SE_Mojeek")) << "the built-in icon of its title";
    // The default is Bing by now, yet the leading "m" picks Mojeek by its keyword. The keyword is
    // dropped and only "cats" takes the place of "%@".
    EXPECT_EQ(engines.searchURL("m cats", true)->absoluteString(), "https://www.mojeek.com/search?q=cats");

    // The first call fetches the row's handler and the second runs it. With Google gone the others
    // move up: DuckDuckGo to 0, Bing to 1 and Mojeek to 2.
    listCell(0).deleteHandler()();
    EXPECT_EQ(engines.count(), 3);

    // Nothing is saved by real time passing here; the file may only be read after the manual clock
    // has moved past the save delay.
    m_clock.advance(std::chrono::seconds(3));
    auto stored = storedRecords(SearchEngines::kStorageFileName);
    ASSERT_EQ(stored.size(), 3u) << "the list is saved by its timer";
    EXPECT_EQ(stored[0]["title"], Value("DuckDuckGo"));
    // Index 1 is Bing after the deletion, so the mark set by tapping its check button has reached
    // the file.
    EXPECT_EQ(stored[1]["default"], Value(true));
    EXPECT_EQ(stored[2]["title"], Value("Mojeek"));
}

TEST_F(AddressBarCollectionsEditor, AnEngineWithoutTitleOrTemplateShowsAPlainRow)
{
    auto& engines = m_user->searchEngines();
    // The first record has no title at all, the second has a number where the template text
    // belongs.
    for (auto& record : { Dictionary { { "url", Value("https://a.example/?q=%@") } },
             Dictionary { { "title", Value("A") }, { "url", Value(7) } } }) {
        auto cell = engines.makeCell(record, 0);
        // typeid compares the exact type, so a cell of a derived class would fail here where a
        // dynamic_cast would accept it.
        EXPECT_EQ(typeid(*cell), typeid(CollectionCell));
    }
    auto shortcutless = searchEngine("A", "https://a.example/?q=%@", "SE_DDG");
    shortcutless.insert_or_assign("shortcut", "");
    // The mark is the text "1" and not a boolean, and must still select the button.
    shortcutless.insert_or_assign("default", "1");
    // The test holds the cell, as a table holds the cells it shows.
    auto made = engines.makeCell(shortcutless, 0);
    auto& cell = dynamic_cast<SearchEngineCell&>(*made);
    EXPECT_EQ(cell.shortcutLabel()->text(), "") << "an empty keyword shows no brackets";
    EXPECT_TRUE(cell.checkButton()->isSelected()) << "the mark is read as the settings read a flag";
}

TEST_F(AddressBarCollectionsEditor, UniversalLinkRulesAreAddedEditedAndDeleted)
{
    auto& rules = m_user->universalLinkManager();
    open(*m_user, "UniversalLinks", std::nullopt, "UniversalLinkEditSettings");
    EXPECT_TRUE(m_driver->visibleRowTexts().empty()) << "a new user has no rules";

    // The one add action appends the placeholder rule and opens it in the item editor.
    tapAdd();
    ASSERT_TRUE(detail());
    typeInto(0, "*.shop.example");
    // The decision is the second cell of the panel's first section, after the pattern typed above.
    // It starts switched on because the placeholder rule allows its links.
    auto& opensApp = dynamic_cast<SwitchCell&>(*detail()->sections()[0].cells.at(1));
    EXPECT_TRUE(opensApp.switchButton()->isOn());
    opensApp.switchButton()->tap();
    m_driver->goBack();
    EXPECT_EQ(m_driver->visibleRowTexts(), std::vector<std::string> { "*.shop.example" });
    EXPECT_EQ(dynamic_cast<LabelDetailCell&>(listCell(0)).detail()->text(), "UniversalLinksDisallowed");
    // Comparing whole dictionaries also proves that editing left no further keys in the rule.
    EXPECT_EQ(*rules.item(0), (Dictionary { { "filter", Value("*.shop.example") }, { "value", Value(false) } }));

    // Going back without typing keeps the second rule as the placeholder, which is why its row
    // says allowed and its pattern is found in the file later.
    tapAdd();
    m_driver->goBack();
    EXPECT_EQ(dynamic_cast<LabelDetailCell&>(listCell(1)).detail()->text(), "UniversalLinksAllowed");
    m_clock.advance(std::chrono::seconds(3));
    EXPECT_EQ(storedRecords(UniversalLinksManager::kStorageFileName).size(), 2u);

    listCell(0).deleteHandler()();
    // The deletion needs a save of its own, so the clock has to move on again before the file is
    // read.
    m_clock.advance(std::chrono::seconds(3));
    auto stored = storedRecords(UniversalLinksManager::kStorageFileName);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["filter"], Value("*.domain.com"));

    // A rule without pattern or readable decision still shows, as an empty row.
    EXPECT_EQ(typeid(*rules.makeCell({ { "filter", Value("a.example") }, { "value", Value(platform::Array {}) } }, 0)),
        typeid(CollectionCell));
    // The text "true" counts as a readable decision, unlike the array above, and gives a full row.
    EXPECT_EQ(dynamic_cast<LabelDetailCell&>(*rules.makeCell({ { "filter", Value("a.example") }, { "value", Value("true") } }, 0))
                  .detail()
                  ->text(),
        "UniversalLinksAllowed");
}

} // namespace

} // namespace vu::test
