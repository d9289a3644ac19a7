/*
 * Drives the bookmark editor through a popover on a test screen and checks what ends up in the
 * user's bookmark tree. The fixture seeds one root folder, opens an editor on a node, then types
 * into its cells or picks popup rows, and the tests read the tree back by id once the popover is
 * gone. Changes to a stored node are looked up after leave(), while a new bookmark is kept or
 * dropped through the Save and Cancel buttons. The helpers share the root controller, the editor
 * and the screen driver, so an editor has to be opened before any of them types, chooses or
 * leaves.
 */
#include "bookmarks/BookmarksTestSupport.h"

#include "bookmarks/BookmarkItems.h"
#include "bookmarks/Bookmarks.h"
#include "bookmarks/BookmarksEditViewController.h"
#include "commands/menus/PopupMenuController.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "support/ui/ScreenDriver.h"
#include "ui/controls/LabelTextFieldCell.h"
#include "ui/controls/SwitchCell.h"
#include "ui/tables/PopupCell.h"
#include "ui/tables/ViewControllerPresentation.h"

namespace vu::test {

namespace {

    using platform::Value;

    class BookmarkEditorTest : public BookmarksTest {
    protected:
        BookmarkEditorTest()
        {
            // The tree has a case for each rule of the location list: a folder with a subfolder,
            // one made smart by its "rules" key, and an empty plain folder. The child order b1,
            // f1, s, f3 is compared literally further down.
            bookmarks().setItems({ Value(folder("0", "Bookmarks",
                { bookmark("b1", "Page", "https://page.example/"), folder("f1", "Work", { folder("f2", "Inner", {}) }),
                    with(folder("s", "Smart", {}), "rules", Value(platform::Dictionary {})), folder("f3", "Later", {}) })) });
        }
        ~BookmarkEditorTest() override { m_driver.reset(); }

        Bookmarks& bookmarks() { return user().bookmarks(); }
        BookmarksEditViewController& open(platform::Dictionary node, std::optional<std::string> folderId)
        {
            // A test may open several editors in turn, so the old driver lets go of its root
            // before that root is replaced.
            m_driver.reset();
            m_root = std::make_shared<platform::ViewController>();
            m_driver = std::make_unique<ScreenDriver>(m_root);
            // The fixture keeps its own reference, so the editor can still be questioned after its
            // popover is dismissed, until the next open() replaces it.
            m_editor = std::make_shared<BookmarksEditViewController>(user(), std::move(node), std::move(folderId), [this] { ++m_finished; });
            presentAsPopover(*m_editor, m_root->view().sharedView(), *m_root);
            m_driver->settle();
            return *m_editor;
        }
        // The id must exist, as the result is dereferenced at once. The default folder suits
        // direct children of "0"; for f2 the caller would have to pass "f1".
        BookmarksEditViewController& openStored(const std::string& id, std::optional<std::string> folderId = "0")
        {
            return open(bookmarks().findItem(id)->node, std::move(folderId));
        }
        // Closing is what makes the editor store its changes, and settling afterwards lets that
        // finish before the tree is read.
        void leave()
        {
            m_root->dismiss(false);
            m_driver->settle();
        }
        // Works for rows of section 0 that hold a text field: row 0 is the title and, for a
        // bookmark, row 1 the address.
        platform::TextField& field(int row)
        {
            return *std::dynamic_pointer_cast<LabelTextFieldCell>(m_editor->cellAt({ 0, row }))->textField();
        }
        void type(int row, std::string text)
        {
            // typeText adds to the text already there, so the field is emptied first. Giving up
            // first responder then ends the edit before the next field is used.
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
            // The tap must have brought up the popup's menu. A failed ASSERT returns from this
            // helper alone, and the calling test carries on.
            auto* menu = dynamic_cast<PopupMenuController*>(&m_driver->currentScreen());
            ASSERT_TRUE(menu);
            menu->tableView().userTapRow({ 0, choice });
            m_driver->settle();
        }
        std::vector<std::string> locationChoices()
        {
            // The location cell sits in the last section, whose number depends on the kind of
            // node, so it is counted from the end.
            m_driver->table()->userTapRow({ static_cast<int>(m_editor->sections().size()) - 1, 0 });
            m_driver->settle();
            std::vector<std::string> titles;
            if (auto* menu = dynamic_cast<PopupMenuController*>(&m_driver->currentScreen())) {
                for (const auto& item : menu->items())
                    titles.push_back(item.title.value_or(""));
                // The menu is closed without a choice, so listing the locations does not change
                // the destination. An empty result also covers a menu that never opened.
                menu->dismiss(false);
                m_driver->settle();
            }
            return titles;
        }

        std::shared_ptr<platform::ViewController> m_root;
        std::shared_ptr<BookmarksEditViewController> m_editor;
        std::unique_ptr<ScreenDriver> m_driver;
        // Counts the finish callbacks of all editors opened in one test; open() does not set it
        // back.
        int m_finished { 0 };
    };

    TEST_F(BookmarkEditorTest, AStoredBookmarkIsWrittenOnlyWhenChanged)
    {
        auto date = Value(123.0);
        bookmarks().updateItem(with(bookmarks().findItem("b1")->node, "date", date), "0", std::nullopt);
        auto& editor = openStored("b1");
        EXPECT_EQ(m_driver->title(), localizedString("Bookmark"));
        EXPECT_FALSE(editor.navigationItem().leftBarButtonItems().size()) << "no Cancel for a stored bookmark";
        leave();
        EXPECT_EQ(m_finished, 1);
        EXPECT_FALSE(editor.isModified());

        // Opening again replaces m_editor, so the reference taken above is not used from here on.
        openStored("b1");
        type(0, "Renamed");
        type(1, "https://renamed.example/");
        leave();
        auto node = bookmarks().findItem("b1");
        EXPECT_EQ(nodeText(node->node, "title"), "Renamed");
        EXPECT_EQ(nodeText(node->node, "url"), "https://renamed.example/");
        EXPECT_EQ(childIds(bookmarks().findItem("0")->node).front(), "b1") << "in place";
    }

    TEST_F(BookmarkEditorTest, ATitleStillBeingTypedIsSaved)
    {
        openStored("b1");
        // The field is neither cleared nor resigned, so the edit is still open when the popover
        // goes, and closing has to collect "Page" plus " more".
        m_driver->typeText(field(0), " more");
        leave();
        EXPECT_EQ(nodeText(bookmarks().findItem("b1")->node, "title"), "Page more");
    }

    TEST_F(BookmarkEditorTest, ANewBookmarkIsAddedOnSaveAndNotOnCancel)
    {
        // The node carries no id, which is why the saved bookmark is found through the children of
        // f3 instead.
        auto page = platform::Dictionary { { "url", Value("https://new.example/") }, { "title", Value("New") } };
        auto& editor = open(page, "f3");
        EXPECT_TRUE(editor.isNew());
        m_driver->tapBarButton(localizedString("Cancel"));
        EXPECT_TRUE(childIds(bookmarks().findItem("f3")->node).empty());
        EXPECT_EQ(m_finished, 1) << "told also after Cancel";

        open(page, "f3");
        m_driver->tapBarButton(localizedString("Save"));
        auto added = childIds(bookmarks().findItem("f3")->node);
        ASSERT_EQ(added.size(), 1u);
        EXPECT_EQ(nodeText(bookmarks().findItem(added[0])->node, "url"), "https://new.example/");
        EXPECT_EQ(nodeText(bookmarks().findItem(added[0])->node, "title"), "New");
    }

    TEST_F(BookmarkEditorTest, TheLocationMovesTheNodeAndNeverOffersItsOwnSubtree)
    {
        auto& editor = openStored("f1");
        EXPECT_EQ(m_driver->title(), localizedString("Folder"));
        auto choices = locationChoices();
        // Of the folders 0, f1, f2, s and f3 two remain. "Later" is indented by two spaces because
        // it lies one level below the root.
        EXPECT_EQ(choices, (std::vector<std::string> { "Bookmarks", "  Later" })) << "not itself, its subfolders or a smart folder";
        auto location = platform::IndexPath { static_cast<int>(editor.sections().size()) - 1, 0 };
        // Row 1 is "Later" and row 0 the root, so the location goes away and comes back. The
        // destination is empty again, and f1 keeps its second place among the children.
        choose(location, 1);
        choose(location, 0);
        EXPECT_FALSE(editor.destinationId()) << "back to its own folder";
        leave();
        EXPECT_EQ(childIds(bookmarks().findItem("0")->node), (std::vector<std::string> { "b1", "f1", "s", "f3" }));

        auto& again = openStored("f1");
        choose({ static_cast<int>(again.sections().size()) - 1, 0 }, 1);
        leave();
        EXPECT_EQ(childIds(bookmarks().findItem("f3")->node), std::vector<std::string> { "f1" });
    }

    TEST_F(BookmarkEditorTest, TheFavouritesSwitchMakesTheFolderTheFavourites)
    {
        openStored("f3");
        // In a folder's editor the favourites switch is the first row of section 2.
        auto* options = dynamic_cast<SwitchCell*>(m_editor->cellAt({ 2, 0 }).get());
        ASSERT_TRUE(options);
        m_driver->tap(*options->switchButton());
        leave();
        EXPECT_EQ(bookmarks().favoritesFolderId(), "f3");
    }

    TEST_F(BookmarkEditorTest, TheLabelIsStoredWhenChosen)
    {
        openStored("b1");
        // Row 3 of the label popup is stored as label number 3.
        choose({ 1, 0 }, 3);
        leave();
        EXPECT_EQ(bookmarkLabel(bookmarks().findItem("b1")->node), 3);
    }

} // namespace

} // namespace vu::test
