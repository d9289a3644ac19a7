/*
 * Drives the bookmark editor screen through its controls, then checks what reached the bookmark
 * store. The fixture builds a small tree, presents an editor over a bare root screen and works it
 * with taps and typing; dismissing the root is the usual way out, and edits are saved on that
 * path. Some checks read the editor's working node and others the stored one, which tells edits
 * held by the screen from edits written out. Menus and table changes may take effect late, so the
 * helpers that tap or present settle the driver before anything is read. The later tests cover
 * smart folders, whose rules hold a list of checks shown as table rows.
 */
#include "models/bookmarks/BookmarksTestSupport.h"

#include "models/bookmarks/BookmarkItems.h"
#include "models/bookmarks/Bookmarks.h"
#include "screens/bookmarks/BookmarksEditViewController.h"
#include "ui/menus/PopupMenuController.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/Date.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "support/ui/ScreenDriver.h"
#include "ui/controls/ButtonCell.h"
#include "ui/controls/LabelTextFieldCell.h"
#include "ui/controls/NumberInputCell.h"
#include "ui/controls/NumberInputController.h"
#include "ui/controls/SwitchCell.h"
#include "ui/tables/FilterOperatorCell.h"
#include "ui/tables/FilterPopupDateCell.h"
#include "ui/tables/FilterPopupDaysCell.h"
#include "ui/tables/FilterPopupPopupCell.h"
#include "ui/tables/FilterPopupTextfieldCell.h"
#include "ui/tables/PopupCell.h"
#include "ui/tables/ViewControllerPresentation.h"

#include <cctype>

namespace vu::test {

namespace {

    using platform::Value;

    // Holds one editor at a time together with the root it is presented on and the driver that
    // works both. Opening another editor replaces all three, while the bookmark store and
    // m_finished carry on through the test.
    class BookmarkEditorTest : public BookmarksTest {
    protected:
        BookmarkEditorTest()
        {
            // The tests rely on this order and nesting: the root "0" holds b1, f1, s and f3; f1
            // contains f2, so a move has a subtree to exclude; f3 starts empty, so whatever
            // appears in it was put there by the test. The folder "s" counts as smart because its
            // node has a "rules" entry.
            bookmarks().setItems({ Value(folder("0", "Bookmarks",
                { bookmark("b1", "Page", "https://page.example/"), folder("f1", "Work", { folder("f2", "Inner", {}) }),
                    with(folder("s", "Smart", {}), "rules", Value(platform::Dictionary {})), folder("f3", "Later", {}) })) });
        }
        // The driver goes before the root and the editor, which it refers to while it lives.
        ~BookmarkEditorTest() override { m_driver.reset(); }

        Bookmarks& bookmarks() { return user().bookmarks(); }
        // Presents an editor for the node and waits until it is on screen. The node is taken by
        // value, so a test can pass the same dictionary twice. The folder id names the folder the
        // node is in or, for a new bookmark, the one it will be added to.
        BookmarksEditViewController& open(platform::Dictionary node, std::optional<std::string> folderId)
        {
            // The old driver is released while its root still exists; the next line replaces that
            // root.
            m_driver.reset();
            m_root = std::make_shared<platform::ViewController>();
            m_driver = std::make_unique<ScreenDriver>(m_root);
            // The callback adds to m_finished and nothing resets it, so a test that opens several
            // editors sees the sum.
            m_editor = std::make_shared<BookmarksEditViewController>(user(), std::move(node), std::move(folderId), [this] { ++m_finished; });
            presentAsPopover(*m_editor, m_root->view().sharedView(), *m_root);
            m_driver->settle();
            return *m_editor;
        }
        // The id must exist in the store, since the result of the lookup is used unchecked. The
        // default folder "0" fits the direct children of the root; a nested item such as f2 needs
        // its own parent passed.
        BookmarksEditViewController& openStored(const std::string& id, std::optional<std::string> folderId = "0")
        {
            return open(bookmarks().findItem(id)->node, std::move(folderId));
        }
        // Closes the editor from below, without touching Save or Cancel. This is how the tests of
        // stored items get their edits written, including a text field that still has the focus.
        void leave()
        {
            m_root->dismiss(false);
            m_driver->settle();
        }
        // Looks in section 0, where a bookmark has its title in row 0 and its address in row 1.
        // The row must be a LabelTextFieldCell. The field is looked up again on each call, so no
        // reference is kept across a table rebuild.
        platform::TextField& field(int row)
        {
            return *std::dynamic_pointer_cast<LabelTextFieldCell>(m_editor->cellAt({ 0, row }))->textField();
        }
        // Replaces the text instead of adding to it: the field is emptied first, and giving up the
        // focus ends the edit as a user leaving the field would.
        void type(int row, std::string text)
        {
            field(row).setText("");
            m_driver->typeText(field(row), text);
            field(row).resignFirstResponder();
            m_driver->settle();
        }
        // Chooses a row of the popup cell at the position.
        void choose(platform::IndexPath cell, int choice)
        {
            m_driver->table()->userTapRow(cell);
            m_driver->settle();
            auto* menu = dynamic_cast<PopupMenuController*>(&m_driver->currentScreen());
            // A failed assertion returns from this helper alone; the calling test is marked as
            // failed but keeps running.
            ASSERT_TRUE(menu);
            menu->tableView().userTapRow({ 0, choice });
            m_driver->settle();
        }
        // Reads the titles in the location menu without choosing one. The location is the last
        // section whatever the kind of node, hence the index counted from the end. If no menu
        // opens the list is empty, and the caller's comparison then fails.
        std::vector<std::string> locationChoices()
        {
            m_driver->table()->userTapRow({ static_cast<int>(m_editor->sections().size()) - 1, 0 });
            m_driver->settle();
            std::vector<std::string> titles;
            if (auto* menu = dynamic_cast<PopupMenuController*>(&m_driver->currentScreen())) {
                for (const auto& item : menu->items())
                    titles.push_back(item.title.value_or(""));
                // Closing the menu leaves the location unchanged and the editor on top for the
                // next step.
                menu->dismiss(false);
                m_driver->settle();
            }
            return titles;
        }

        // Picks a row of the popup menu a button opens.
        void pick(platform::Button& button, int choice)
        {
            m_driver->tap(button);
            m_driver->settle();
            auto* menu = dynamic_cast<PopupMenuController*>(&m_driver->currentScreen());
            ASSERT_TRUE(menu);
            menu->tableView().userTapRow({ 0, choice });
            m_driver->settle();
        }
        // Sets the text and reports the end of editing straight to the cell, bypassing the driver.
        // That lets a test make a cell report even when its row is about to leave the table.
        // Nothing is settled here.
        void typeInto(FilterPopupTextfieldCell& cell, std::string text)
        {
            cell.textField()->setText(std::move(text));
            cell.textFieldDidEndEditing(*cell.textField());
        }
        // Opens the smart folder "s" with the rules stored.
        BookmarksEditViewController& openSmartFolder(Value rules)
        {
            bookmarks().updateItem(with(bookmarks().findItem("s")->node, "rules", std::move(rules)), "0", std::nullopt);
            return openStored("s");
        }
        // Fetches a row as the cell type the test expects; a mismatch is reported with its
        // position. Call it again after adding or deleting a rule, because the rebuilt table may
        // hold other cells.
        template <typename Cell> Cell& ruleRow(int section, int row)
        {
            auto* cell = dynamic_cast<Cell*>(m_editor->cellAt({ section, row }).get());
            EXPECT_TRUE(cell) << "section " << section << " row " << row;
            return *cell;
        }
        // Reads what was saved, in contrast to editor.bookmark(), which shows the edits before the
        // editor is left.
        Value storedRules() { return *platform::find(bookmarks().findItem("s")->node, "rules"); }

        std::shared_ptr<platform::ViewController> m_root;
        std::shared_ptr<BookmarksEditViewController> m_editor;
        std::unique_ptr<ScreenDriver> m_driver;
        int m_finished { 0 };
    };

    // Covers both halves of the rule: leaving an untouched editor still runs the finish callback
    // but reports no modification, while changed fields reach the store under the same id.
    TEST_F(BookmarkEditorTest, AStoredBookmarkIsWrittenOnlyWhenChanged)
    {
        auto date = Value(123.0);
        bookmarks().updateItem(with(bookmarks().findItem("b1")->node, "date", date), "0", std::nullopt);
        auto& editor = openStored("b1");
        EXPECT_EQ(m_driver->title(), localizedString("Bookmark"));
        EXPECT_FALSE(editor.navigationItem().leftBarButtonItems().size()) << "no Cancel for a stored bookmark";
        leave();
        EXPECT_EQ(m_finished, 1);
        // The reference is still valid after the dismissal because m_editor keeps the editor alive
        // until the next open.
        EXPECT_FALSE(editor.isModified());

        openStored("b1");
        type(0, "Renamed");
        type(1, "https://renamed.example/");
        leave();
        auto node = bookmarks().findItem("b1");
        EXPECT_EQ(nodeText(node->node, "title"), "Renamed");
        EXPECT_EQ(nodeText(node->node, "url"), "https://renamed.example/");
        // The renamed bookmark must still be the first child; removing it and adding it again at
        // the end would fail here.
        EXPECT_EQ(childIds(bookmarks().findItem("0")->node).front(), "b1") << "in place";
    }

    TEST_F(BookmarkEditorTest, ATitleStillBeingTypedIsSaved)
    {
        openStored("b1");
        // The field keeps the focus and is not emptied, so " more" lands after "Page" and
        // dismissal has to collect the unfinished text.
        m_driver->typeText(field(0), " more");
        leave();
        EXPECT_EQ(nodeText(bookmarks().findItem("b1")->node, "title"), "Page more");
    }

    TEST_F(BookmarkEditorTest, ANewBookmarkIsAddedOnSaveAndNotOnCancel)
    {
        auto page = platform::Dictionary { { "url", Value("https://new.example/") }, { "title", Value("New") } };
        // The page has no id, and the editor treats it as new. It is not in the store until Save.
        auto& editor = open(page, "f3");
        EXPECT_TRUE(editor.isNew());
        // The button that adds the bookmark reads Save, not Done.
        ASSERT_EQ(editor.navigationItem().rightBarButtonItems().size(), 1u);
        EXPECT_EQ(editor.navigationItem().rightBarButtonItems().front()->systemItem(), platform::BarButtonItem::SystemItem::Save);
        m_driver->tapBarButton(localizedString("Cancel"));
        EXPECT_TRUE(childIds(bookmarks().findItem("f3")->node).empty());
        EXPECT_EQ(m_finished, 1) << "told also after Cancel";

        open(page, "f3");
        m_driver->tapBarButton(localizedString("Save"));
        // The page had no id to look up, so the new one is taken from f3. That folder was empty,
        // also after the cancelled attempt, so exactly one child is expected.
        auto added = childIds(bookmarks().findItem("f3")->node);
        ASSERT_EQ(added.size(), 1u);
        EXPECT_EQ(nodeText(bookmarks().findItem(added[0])->node, "url"), "https://new.example/");
        EXPECT_EQ(nodeText(bookmarks().findItem(added[0])->node, "title"), "New");
    }

    TEST_F(BookmarkEditorTest, TheLocationMovesTheNodeAndNeverOffersItsOwnSubtree)
    {
        // f1 is the folder to move because it has both siblings and a child. Of the tree, just the
        // root and f3 remain as targets; the two leading spaces in "  Later" show its depth below
        // the root.
        auto& editor = openStored("f1");
        EXPECT_EQ(m_driver->title(), localizedString("Folder"));
        auto choices = locationChoices();
        EXPECT_EQ(choices, (std::vector<std::string> { "Bookmarks", "  Later" })) << "not itself, its subfolders or a smart folder";
        auto location = platform::IndexPath { static_cast<int>(editor.sections().size()) - 1, 0 };
        // Row 1 is f3 and row 0 the root, where f1 already lives. Choosing the way back must clear
        // the destination, otherwise leaving would count as a move and could change f1's place
        // among its siblings.
        choose(location, 1);
        choose(location, 0);
        EXPECT_FALSE(editor.destinationId()) << "back to its own folder";
        leave();
        EXPECT_EQ(childIds(bookmarks().findItem("0")->node), (std::vector<std::string> { "b1", "f1", "s", "f3" }));

        auto& again = openStored("f1");
        // The same choice without the return: f1 now ends up as the sole child of f3.
        choose({ static_cast<int>(again.sections().size()) - 1, 0 }, 1);
        leave();
        EXPECT_EQ(childIds(bookmarks().findItem("f3")->node), std::vector<std::string> { "f1" });
    }

    TEST_F(BookmarkEditorTest, TheFavouritesSwitchMakesTheFolderTheFavourites)
    {
        openStored("f3");
        // For a plain folder, section 2 starts with the favourites switch; a smart folder has its
        // rules there instead.
        auto* options = dynamic_cast<SwitchCell*>(m_editor->cellAt({ 2, 0 }).get());
        ASSERT_TRUE(options);
        m_driver->tap(*options->switchButton());
        leave();
        EXPECT_EQ(bookmarks().favoritesFolderId(), "f3");
    }

    TEST_F(BookmarkEditorTest, TheLabelIsStoredWhenChosen)
    {
        openStored("b1");
        // Section 1 holds the label popup. The row number is the label number, so choosing row 3
        // stores label 3.
        choose({ 1, 0 }, 3);
        leave();
        EXPECT_EQ(bookmarkLabel(bookmarks().findItem("b1")->node), 3);
    }

    // Section positions in the editor of a smart folder. The rules section has the maximum count
    // in row 0 and the match-all or match-one popup in row 1; the checks follow with one row for
    // each check that can be shown, then the button that adds one.
    constexpr int kRulesSection = 2;
    constexpr int kChecksSection = 3;
    constexpr int kAddRuleSection = 4;

    // Builds one check as it is stored. Values are text even when they stand for numbers, as in
    // "14" days. A missing operator or value leaves its entry out entirely, which differs from an
    // empty text when records are compared.
    Value ruleCheck(std::string key, std::optional<std::string> op, std::optional<std::string> value = std::nullopt)
    {
        platform::Dictionary record { { "key", Value(std::move(key)) } };
        if (op)
            record.emplace("operator", Value(std::move(*op)));
        if (value)
            record.emplace("value", Value(std::move(*value)));
        return Value(std::move(record));
    }

    // Wraps checks with a fixed maxCount of 5 and AND set. Since the expected records are built
    // the same way, comparing them also proves that editing a check leaves these two entries
    // alone.
    Value rulesRecord(platform::Array checks)
    {
        return Value(platform::Dictionary { { "maxCount", Value(std::int64_t { 5 }) }, { "AND", Value(true) },
            { "checks", Value(std::move(checks)) } });
    }

    TEST_F(BookmarkEditorTest, EachRuleRowStoresItsEditInItsCheck)
    {
        // One round trip: the stored check, the edit made on its row, and the check expected in
        // the store after leaving.
        struct Case {
            const char* name;
            Value stored;
            std::function<void(TableViewCell&)> edit;
            Value expected;
        };
        auto operatorOf = [](TableViewCell& cell) -> platform::Button& {
            return *dynamic_cast<FilterOperatorCell&>(cell).operatorButton();
        };
        // Edits should replace just the part they touch. The folder row changes "=" to "!=" and
        // keeps the value "keep", which it does not show. In the last case "weird" is not among
        // the operators, so the row stands at the first one, and typing "y" stores "=" along with
        // the text.
        const Case cases[] {
            { "folder: No, the value left alone", ruleCheck("folder", "=", "keep"),
                [&](TableViewCell&) {
                    choose({ kChecksSection, 0 }, 1);
                },
                ruleCheck("folder", "!=", "keep") },
            { "label: operator and colour", ruleCheck("label", "=", "2"),
                [&](TableViewCell& cell) {
                    pick(operatorOf(cell), 1);
                    // The first menu turns "=" into "!="; the second picks colour 5, stored as the
                    // text "5".
                    pick(*dynamic_cast<FilterPopupPopupCell&>(cell).detailButton(), 5);
                },
                ruleCheck("label", "!=", "5") },
            { "creation: more than", ruleCheck("creation", "lastXDays", "14"),
                [&](TableViewCell& cell) { pick(operatorOf(cell), 1); }, ruleCheck("creation", "moreThanXDays", "14") },
            { "date: whole seconds", ruleCheck("date", "sinceDate", "1000"),
                [&](TableViewCell& cell) {
                    // The fraction is rounded, not cut off: 86400.6 becomes "86401".
                    dynamic_cast<FilterPopupDateCell&>(cell).datePicker()->userSetDate(
                        platform::Date::fromTimeIntervalSinceReferenceDate(86400.6));
                },
                ruleCheck("date", "sinceDate", "86401") },
            { "url: text and operator", ruleCheck("url", "prefix", "https://a"),
                [&](TableViewCell& cell) {
                    typeInto(dynamic_cast<FilterPopupTextfieldCell&>(cell), "https://b");
                    // Entry 9 of the address operators is "!contains". The text was changed just
                    // before, so this also shows that the second edit keeps the first.
                    pick(operatorOf(cell), 9);
                },
                ruleCheck("url", "!contains", "https://b") },
            { "title: an unknown operator becomes the first", ruleCheck("title", "weird", "x"),
                [&](TableViewCell& cell) { typeInto(dynamic_cast<FilterPopupTextfieldCell&>(cell), "y"); },
                ruleCheck("title", "=", "y") },
        };
        for (const auto& testCase : cases) {
            SCOPED_TRACE(testCase.name);
            // The rules are overwritten for each case, so no case sees the edits of the one
            // before, although all share one store.
            auto& editor = openSmartFolder(rulesRecord({ testCase.stored }));
            EXPECT_EQ(editor.sections().at(kChecksSection).cells.size(), 1u);
            testCase.edit(*editor.cellAt({ kChecksSection, 0 }));
            EXPECT_TRUE(editor.isModified());
            leave();
            EXPECT_EQ(storedRules(), rulesRecord({ testCase.expected }));
        }
    }

    // Rows and checks do not share indexes here. Checks 2 (an unknown key) and 4 (no operator) get
    // no row, so rows 0 to 3 stand for checks 0, 1, 3 and 5. Edits and deletions must reach the
    // right check, and the hidden ones must survive them.
    TEST_F(BookmarkEditorTest, RuleRowsShowTheirCheckAndKeepTheOnesTheyCannotShow)
    {
        auto& editor = openSmartFolder(rulesRecord({ ruleCheck("date", "beforeDate", "7200"),
            ruleCheck("creation", "olderThan", "3"), ruleCheck("visits", ">", "3"), ruleCheck("label", "=", "x"),
            ruleCheck("folder", std::nullopt), ruleCheck("url", "suffix", ".pdf") }));
        EXPECT_EQ(ruleRow<NumberInputCell>(kRulesSection, 0).value(), 5);
        EXPECT_EQ(ruleRow<PopupCell>(kRulesSection, 1).selectedIndex(), 0) << "AND shows MatchAll";
        ASSERT_EQ(editor.sections().at(kChecksSection).cells.size(), 4u)
            << "no rows for an unknown key or a missing operator";
        EXPECT_EQ(ruleRow<FilterPopupDateCell>(kChecksSection, 0).selectedOperatorIndex(), 1)
            << "beforeDate shows UntilDate";
        EXPECT_EQ(ruleRow<FilterPopupDateCell>(kChecksSection, 0).datePicker()->date().timeIntervalSinceReferenceDate(),
            7200);
        EXPECT_EQ(ruleRow<FilterPopupDaysCell>(kChecksSection, 1).selectedOperatorIndex(), 1)
            << "not lastXDays shows MoreThan";
        EXPECT_EQ(ruleRow<FilterPopupDaysCell>(kChecksSection, 1).days(), 3);
        EXPECT_EQ(ruleRow<FilterPopupPopupCell>(kChecksSection, 2).selectedDetailIndex(), 0)
            << "a label that is no number shows none";
        auto& url = ruleRow<FilterPopupTextfieldCell>(kChecksSection, 3);
        // Compares the operator's displayed text, so the check does not depend on where "suffix"
        // stands in the list.
        EXPECT_EQ(url.operatorValues().at(static_cast<std::size_t>(url.selectedOperatorIndex())),
            localizedString("EndsWith"));
        EXPECT_EQ(url.textField()->text(), ".pdf");

        // The label row follows the check without a row: deleting it removes the label check.
        editor.cellAt({ kChecksSection, 2 })->deleteHandler()();
        // The table is rebuilt late; without this wait the deleted row would still be counted.
        m_driver->settle();
        ASSERT_EQ(editor.sections().at(kChecksSection).cells.size(), 3u);
        // The address row has moved from row 3 to row 2, and its check from index 5 to index 4.
        // The new text must follow both shifts.
        typeInto(ruleRow<FilterPopupTextfieldCell>(kChecksSection, 2), ".txt");
        // The editor is still open, so this is its working copy. The hidden "visits" and "folder"
        // checks are still there, in their old order.
        EXPECT_EQ(*platform::find(editor.bookmark(), "rules"),
            rulesRecord({ ruleCheck("date", "beforeDate", "7200"), ruleCheck("creation", "olderThan", "3"),
                ruleCheck("visits", ">", "3"), ruleCheck("folder", std::nullopt),
                ruleCheck("url", "suffix", ".txt") }));

        // Until the deferred rebuild the deleted last row still shows; what it reports changes nothing.
        auto last = std::dynamic_pointer_cast<FilterPopupTextfieldCell>(editor.cellAt({ kChecksSection, 2 }));
        last->deleteHandler()();
        // The shared pointer keeps the cell usable after its deletion. Its check was the fifth of
        // five, so its old index 4 now lies past the end of the four that remain; the late text
        // must neither bring it back nor land in another check.
        typeInto(*last, ".zip");
        m_driver->settle();
        leave();
        EXPECT_EQ(storedRules(),
            rulesRecord({ ruleCheck("date", "beforeDate", "7200"), ruleCheck("creation", "olderThan", "3"),
                ruleCheck("visits", ">", "3"), ruleCheck("folder", std::nullopt) }));
    }

    // Starts from rules that are a text instead of a dictionary. The screen falls back to a count
    // of 0, match-one and no checks, but showing those defaults must not write them.
    TEST_F(BookmarkEditorTest, MistypedRulesShowEmptyAndAreWrittenOnlyAsEdited)
    {
        auto& editor = openSmartFolder(Value("broken"));
        EXPECT_EQ(ruleRow<NumberInputCell>(kRulesSection, 0).value(), 0);
        EXPECT_EQ(ruleRow<PopupCell>(kRulesSection, 1).selectedIndex(), 1) << "MatchOne";
        EXPECT_TRUE(editor.sections().at(kChecksSection).cells.empty());
        // The count is edited on a keypad screen of its own, and Return hands the number back to
        // the editor.
        m_driver->table()->userTapRow({ kRulesSection, 0 });
        m_driver->settle();
        auto* keypad = dynamic_cast<NumberInputController*>(&m_driver->currentScreen());
        ASSERT_TRUE(keypad);
        m_driver->typeText(*keypad->textField(), "3");
        keypad->textField()->userPressReturn();
        m_driver->settle();
        // The first edit replaces the text with a dictionary that has maxCount alone. "AND" and
        // "checks" stay out until they are edited too.
        EXPECT_EQ(*platform::find(editor.bookmark(), "rules"),
            Value(platform::Dictionary { { "maxCount", Value(std::int64_t { 3 }) } }));

        // Entry 3 adds the folder check, which has an operator but no value.
        pick(*ruleRow<ButtonCell>(kAddRuleSection, 0).button(), 3);
        EXPECT_EQ(editor.sections().at(kChecksSection).cells.size(), 1u) << "the table is rebuilt at once";
        // Choosing match-all stores AND as true; up to here the record had no such entry.
        choose({ kRulesSection, 1 }, 0);
        leave();
        EXPECT_EQ(storedRules(),
            Value(platform::Dictionary { { "maxCount", Value(std::int64_t { 3 }) }, { "AND", Value(true) },
                { "checks", Value(platform::Array { ruleCheck("folder", "=") }) } }));

        // A file's checks without a key, or with one that is no text, get no row.
        auto& keyless = openSmartFolder(rulesRecord({ Value(platform::Dictionary { { "operator", Value("=") } }),
            Value(platform::Dictionary { { "key", Value(5) }, { "operator", Value("=") } }) }));
        EXPECT_TRUE(keyless.sections().at(kChecksSection).cells.empty());
    }

    // A text key shown as itself reads as one word of joined capitalised parts ("LessThan").
    bool looksLikeAKey(std::string_view text)
    {
        // A space means the text is a phrase, however it is capitalised.
        if (text.find(' ') != std::string_view::npos)
            return false;
        // Looks for a small letter followed by a capital, starting at 1 because each step looks
        // back one character. "LessThan" matches at "sT"; "Address" has no such pair, and an empty
        // text never enters the loop.
        for (std::size_t index = 1; index < text.size(); ++index) {
            // The casts are needed because the character functions are undefined for negative
            // values, which bytes of non-English text can be where char is signed.
            if (std::islower(static_cast<unsigned char>(text[index - 1])) && std::isupper(static_cast<unsigned char>(text[index])))
                return true;
        }
        return false;
    }

    // Gathers the operator names, the row labels and the entries of the add menu for all six kinds
    // of check, then looks for texts that were never turned into words.
    TEST_F(BookmarkEditorTest, EveryRuleRowAndTheAddRuleMenuSayTheirChoicesInWords)
    {
        auto& editor = openSmartFolder(rulesRecord({ ruleCheck("url", "match", "*"), ruleCheck("title", "!contains", "x"),
            ruleCheck("label", "=", "1"), ruleCheck("folder", "="), ruleCheck("creation", "lastXDays", "14"),
            ruleCheck("date", "sinceDate", "7200") }));
        ASSERT_EQ(editor.sections().at(kChecksSection).cells.size(), 6u);
        EXPECT_EQ(ruleRow<FilterPopupDaysCell>(kChecksSection, 4).operatorValues(), (std::vector<std::string> { "less than", "more than" }));
        std::vector<std::string> shown;
        for (auto& cell : editor.sections().at(kChecksSection).cells) {
            // Rows without an operator menu contribute just their label.
            if (auto* row = dynamic_cast<FilterOperatorCell*>(cell.get()))
                std::ranges::copy(row->operatorValues(), std::back_inserter(shown));
            if (cell->label() && cell->label()->text())
                shown.push_back(*cell->label()->text());
        }
        m_driver->tap(*ruleRow<ButtonCell>(kAddRuleSection, 0).button());
        auto* menu = dynamic_cast<PopupMenuController*>(&m_driver->currentScreen());
        ASSERT_TRUE(menu);
        for (const auto& item : menu->items())
            shown.push_back(item.title.value_or(""));
        // Guards the loop below, which would pass without checking anything if the collection came
        // out empty.
        EXPECT_GT(shown.size(), 20u);
        for (const auto& text : shown)
            EXPECT_FALSE(looksLikeAKey(text)) << "\"" << text << "\" is a key shown as itself";
    }

    TEST_F(BookmarkEditorTest, AddRuleAppendsTheChosenKindOfCheck)
    {
        // The rules start as an empty dictionary, so the first added check also has to create the
        // "checks" list.
        auto& editor = openSmartFolder(Value(platform::Dictionary {}));
        m_driver->tap(*ruleRow<ButtonCell>(kAddRuleSection, 0).button());
        auto* menu = dynamic_cast<PopupMenuController*>(&m_driver->currentScreen());
        ASSERT_TRUE(menu);
        std::vector<std::string> kinds;
        for (const auto& item : menu->items())
            kinds.push_back(item.title.value_or(""));
        EXPECT_EQ(kinds, (std::vector<std::string> { "Address", "Title", "Label", "Is a folder", "Added in the last days",
                             "Added since a date" }));
        menu->dismiss(false);
        m_driver->settle();
        // Entries are picked in menu order, so check n in the list belongs to title n above. The
        // button is fetched anew each time because adding a rule rebuilds the table.
        for (int entry = 0; entry < 6; ++entry)
            pick(*ruleRow<ButtonCell>(kAddRuleSection, 0).button(), entry);
        auto* checks = platform::find(*platform::find(editor.bookmark(), "rules")->dictionary(), "checks");
        // Stops the test unless there are six checks, since the lines below index them directly.
        ASSERT_TRUE(checks && checks->array() && checks->array()->size() == 6);
        const auto& added = *checks->array();
        // These are the starting values of each kind: text checks match "*", the label is "1", the
        // folder check has no value and the day count is 14.
        EXPECT_EQ(added[0], ruleCheck("url", "match", "*"));
        EXPECT_EQ(added[1], ruleCheck("title", "match", "*"));
        EXPECT_EQ(added[2], ruleCheck("label", "=", "1"));
        EXPECT_EQ(added[3], ruleCheck("folder", "="));
        EXPECT_EQ(added[4], ruleCheck("creation", "lastXDays", "14"));
        auto since = *platform::find(*added[5].dictionary(), "value")->string();
        EXPECT_EQ(*platform::find(*added[5].dictionary(), "operator")->string(), "sinceDate");
        EXPECT_NE(since.find('.'), std::string::npos) << "the double's own text, fraction included";
        // The default date lies 14 days back: 14 × 86,400 = 1,209,600 seconds. One second of
        // tolerance covers the time that passes between adding the rule and reading the clock
        // here.
        EXPECT_NEAR(std::stod(since), platform::Date::now().timeIntervalSinceReferenceDate() - 1'209'600, 1.0);

        // Its date changed afterwards is stored in whole seconds.
        ruleRow<FilterPopupDateCell>(kChecksSection, 5)
            .datePicker()
            ->userSetDate(platform::Date::fromTimeIntervalSinceReferenceDate(1000.25));
        leave();
        auto stored = *platform::find(*storedRules().dictionary(), "checks")->array();
        // 1000.25 is stored as "1000". The fraction disappears with an edit in the date picker,
        // while the starting value above keeps its own.
        EXPECT_EQ(stored.at(5), ruleCheck("date", "sinceDate", "1000"));
    }

} // namespace

} // namespace vu::test
