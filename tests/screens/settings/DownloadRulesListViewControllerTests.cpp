/*
 * Drives the screen that lists download rules through its table, bar button and row editor. A test
 * stores rule records as one array in the admin's settings, builds the screen with open(), acts on
 * rows through the driver and then reads the settings back, so both what is shown and what is
 * stored get checked. Section 0 holds the rules and section 1 the single add row. Rules are
 * normally stored before open(); storing them afterwards leaves the shown rows out of date, which
 * one test does on purpose.
 */
#include "SettingsTestSupport.h"

#include "screens/downloads/DownloadRuleEditViewController.h"
#include "platform/ui/BarButtonItem.h"
#include "screens/settings/DownloadRulesListViewController.h"
#include "ui/controls/ButtonCell.h"

namespace vu::test {

namespace {

    // A nullopt leaves the key out altogether, while an empty string stores the key with an empty
    // value. The tests need both forms, as the screen has to treat both as having no id or no
    // title.
    platform::Dictionary rule(std::optional<std::string> id, std::optional<std::string> title)
    {
        platform::Dictionary record { { "matchAll", true } };
        if (id)
            record.insert_or_assign("id", *id);
        if (title)
            record.insert_or_assign("title", *title);
        return record;
    }

    std::string ruleText(const platform::Dictionary& record, std::string_view key)
    {
        auto* value = platform::find(record, key);
        return value && value->string() ? *value->string() : std::string("<none>");
    }

    // Counts its rebuilds: every return to a list screen rebuilds it once, and the editor's report
    // of a change once more.
    class CountingRulesList : public DownloadRulesListViewController {
    public:
        using DownloadRulesListViewController::DownloadRulesListViewController;
        void reloadSections() override
        {
            ++rebuilds;
            DownloadRulesListViewController::reloadSections();
        }
        // Tests compare this with a number saved just before the step they look at, so rebuilds
        // made while the screen opened do not count.
        int rebuilds { 0 };
    };

    class DownloadRulesList : public SettingsPanelTest {
    protected:
        ~DownloadRulesList() override { m_list.reset(); }

        // Replaces the whole stored list. An open list screen keeps its old rows until it is shown
        // again.
        void storeRules(std::vector<platform::Dictionary> rules)
        {
            platform::Array array;
            for (auto& record : rules)
                array.emplace_back(std::move(record));
            admin().settings().setValue(platform::Value(std::move(array)), "downloadsSmartFolderRules");
        }
        std::vector<platform::Dictionary> storedRules() { return admin().settings().downloadsSmartFolderRules(); }

        // May be called again within a test: the old driver goes first, then a new list is built
        // from the settings as they are now. The navigation controller gives the list a stack on
        // which its editor can open.
        DownloadRulesListViewController& open()
        {
            m_driver.reset();
            m_list = std::make_shared<CountingRulesList>(admin());
            m_navigation = std::make_shared<platform::NavigationController>(m_list);
            m_driver.emplace(m_navigation);
            return *m_list;
        }
        // Goes by the table's row count and asks for each cell by its position, so it does not
        // depend on which rows are in view.
        std::vector<std::string> ruleRows()
        {
            std::vector<std::string> titles;
            for (int row = 0; row < m_driver->table()->numberOfRows(0); ++row)
                titles.push_back(*ScreenDriver::firstText(m_driver->table()->cellForRow({ 0, row })->contentView()));
            return titles;
        }
        DownloadRuleEditViewController* editor() { return top<DownloadRuleEditViewController>(); }
        // Finds the button by its system item, so other buttons on the right and their order do
        // not matter. Null when the bar has none.
        platform::BarButtonItem* addButton()
        {
            for (auto& item : m_list->navigationItem().rightBarButtonItems()) {
                if (item->systemItem() == platform::BarButtonItem::SystemItem::Add)
                    return item.get();
            }
            return nullptr;
        }
        // Expects just that the table accepts the gesture. Whether a rule went is for the caller
        // to check, since deleting the row of a vanished rule passes here too and removes nothing.
        void deleteRow(int row)
        {
            EXPECT_TRUE(m_driver->table()->userDeleteRow({ 0, row }));
            m_driver->settle();
        }

        std::shared_ptr<CountingRulesList> m_list;
    };

} // namespace

TEST_F(DownloadRulesList, ListsTheRulesByTitleAboveTheAddRow)
{
    auto& list = open();
    EXPECT_EQ(list.optimalPreferredWidth(), 380);
    // Both sections exist even without rules; the add row's section has an empty header.
    EXPECT_EQ(m_driver->sectionHeaders(), (std::vector<std::string> { "DownloadRules", "" }));
    EXPECT_EQ(m_driver->table()->numberOfRows(0), 0) << "no rules";
    EXPECT_EQ(m_driver->table()->footerTitle(1), "DownloadRulesListDescription");
    auto* add = dynamic_cast<ButtonCell*>(m_driver->table()->cellForRow({ 1, 0 }));
    ASSERT_TRUE(add);
    EXPECT_EQ(add->button()->title(platform::ControlState::Normal), "AddDownloadRule");
    EXPECT_TRUE(addButton());

    // An empty title (b) and a missing one (c) both have to show as "Unnamed". The second open()
    // builds a screen that reads these rules.
    storeRules({ rule("a", "Videos"), rule("b", ""), rule("c", std::nullopt) });
    open();
    EXPECT_EQ(ruleRows(), (std::vector<std::string> { "Videos", "Unnamed", "Unnamed" }));
    // A rule's row opens its editor, so it shows the chevron of a row that leads further.
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(m_driver->table()->cellForRow({ 0, row })->accessoryType(), platform::TableViewCellAccessoryType::DisclosureIndicator);
}

TEST_F(DownloadRulesList, RulesWithoutAnIdGetOneSoThatEachRowActsOnItsOwnRule)
{
    storeRules({ rule(std::nullopt, "First"), rule("", "Second"), rule("kept", "Third") });
    open();
    // Read from the settings, not from the screen: opening the list is enough to write the new
    // ids, and an id that was already there stays.
    auto rules = storedRules();
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(ruleText(rules[0], "id").size(), 36u) << "a new identifier, stored";
    EXPECT_EQ(ruleText(rules[1], "id").size(), 36u);
    EXPECT_NE(ruleText(rules[0], "id"), ruleText(rules[1], "id"));
    EXPECT_EQ(ruleText(rules[2], "id"), "kept");

    m_driver->tapRow("Second");
    ASSERT_TRUE(editor());
    EXPECT_EQ(ruleText(editor()->rule(), "title"), "Second");
    m_driver->goBack();

    // Row 1 is "Second", which was stored with an empty id. Without an id of its own the deletion
    // could not tell it from "First".
    deleteRow(1);
    rules = storedRules();
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(ruleText(rules[0], "title"), "First");
    EXPECT_EQ(ruleText(rules[1], "title"), "Third");
}

TEST_F(DownloadRulesList, RowsFindTheirRuleByIdWhenUsed)
{
    storeRules({ rule("a", "Gone"), rule("b", "Moved") });
    open();
    // Another screen changes the list while this one shows it.
    storeRules({ rule("c", "New"), rule("b", "Moved") });

    // The row still shows because storing does not rebuild the open list, but its id "a" is no
    // longer in the settings.
    m_driver->tapRow("Gone");
    EXPECT_FALSE(editor()) << "a rule no longer stored opens nothing";
    // Row 0 stands for "a", while position 0 in the settings now holds "c". A deletion by position
    // would remove "New" here.
    deleteRow(0);
    EXPECT_EQ(storedRules().size(), 2u) << "and deletes nothing";

    m_driver->tapRow("Moved");
    ASSERT_TRUE(editor());
    EXPECT_EQ(ruleText(editor()->rule(), "id"), "b");
    m_driver->goBack();
    EXPECT_EQ(ruleRows(), (std::vector<std::string> { "New", "Moved" })) << "shown again, read afresh";
    deleteRow(1);
    ASSERT_EQ(storedRules().size(), 1u);
    EXPECT_EQ(ruleText(storedRules()[0], "id"), "c");
}

TEST_F(DownloadRulesList, AddingOpensANewRuleThatTheListShowsOnceStored)
{
    storeRules({ rule("a", "Videos") });
    open();
    addButton()->tap();
    m_driver->settle();
    ASSERT_TRUE(editor());
    EXPECT_NE(ruleText(editor()->rule(), "id"), "a") << "a new rule";
    // Saved once the editor is open, so the difference below counts only what the way back causes.
    int rebuilds = m_list->rebuilds;
    m_driver->goBack();
    EXPECT_EQ(m_list->rebuilds, rebuilds + 1) << "the return alone: the editor changed nothing";
    EXPECT_EQ(storedRules().size(), 1u) << "left unchanged, not stored";
    EXPECT_EQ(ruleRows(), std::vector<std::string> { "Videos" });

    // The second way to add: the button in the add row instead of the one in the bar.
    m_driver->tap(*dynamic_cast<ButtonCell&>(*m_driver->table()->cellForRow({ 1, 0 })).button());
    ASSERT_TRUE(editor());
    // One condition is enough of a change for the new rule to be stored. Its title stays unset,
    // hence the "Unnamed" row below.
    editor()->appendCondition(0);
    rebuilds = m_list->rebuilds;
    m_driver->goBack();
    EXPECT_EQ(m_list->rebuilds, rebuilds + 2) << "the return, then the editor's change";
    EXPECT_EQ(storedRules().size(), 2u);
    EXPECT_EQ(ruleRows(), (std::vector<std::string> { "Videos", "Unnamed" })) << "rebuilt with the new rule";
}

TEST_F(DownloadRulesList, AListThatIsNotOneOfRulesShowsNoneAndStaysAsStored)
{
    // The first entry is a proper record without an id, the second a plain string. The comparison
    // at the end would fail if opening the list had given the first one an id or dropped the
    // second.
    platform::Value broken(platform::Array { platform::Value(rule(std::nullopt, "A")), platform::Value("no rule") });
    admin().settings().setValue(broken, "downloadsSmartFolderRules");
    open();
    EXPECT_EQ(m_driver->table()->numberOfRows(0), 0);
    EXPECT_EQ(admin().settings().valueForKey("downloadsSmartFolderRules"), broken);
}

} // namespace vu::test
