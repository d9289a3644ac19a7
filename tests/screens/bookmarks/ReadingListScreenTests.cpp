/*
 * Tests the reading list screen and its effect on the two stored folders, unread and read. New
 * entries are appended to the end of a folder, while the screen shows the end on top, so a row and
 * its stored index run in opposite directions; the rows and stored helpers give the two sides for
 * comparison. Each call of present builds a new popover over a new root, and opened addresses are
 * recorded along with whether the popover was still up. One test holds back the workers to look at
 * the screen before a long list has loaded.
 */
#include "models/bookmarks/BookmarksTestSupport.h"

#include "foundation/url/WebURL.h"
#include "models/bookmarks/BookmarkItems.h"
#include "models/bookmarks/ReadingList.h"
#include "screens/bookmarks/ReadingListViewController.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ItemProvider.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TypeIdentifier.h"
#include "support/BusyWorkers.h"
#include "support/ui/ScreenDriver.h"
#include "ui/tables/ReadingListCell.h"
#include "ui/tables/TableViewCell.h"
#include "ui/tables/ViewControllerPresentation.h"

#include <algorithm>
#include <cctype>
#include <fmt/format.h>

namespace vu::test {

namespace {

    using Folder = ReadingList::Folder;

    std::string lowerCasedHost(std::string text)
    {
        // The character is taken as unsigned because tolower is undefined for negative values
        // other than EOF, which a plain char can hold.
        std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    }

    class ReadingListScreenTest : public BookmarksTest {
    protected:
        ~ReadingListScreenTest() override { m_driver.reset(); }

        ReadingList& list() { return user().readingList(); }
        void add(std::string title, Folder folder = Folder::unread)
        {
            list().addPage({ .url = "https://" + lowerCasedHost(title) + ".example/", .title = title, .folder = folder,
                .position = list().itemCount(folder), .lookUp = false });
        }
        // Titles in stored order, oldest first: the reverse of what rows returns for the same
        // folder.
        std::vector<std::string> stored(Folder folder)
        {
            std::vector<std::string> titles;
            for (int index = 0; index < list().itemCount(folder); ++index)
                titles.emplace_back(nodeText(*list().itemAt(index, folder), "title"));
            return titles;
        }
        ReadingListViewController& present(ReadingListViewController::AddPageHandler addPage = {})
        {
            // The previous driver goes before its root is replaced, which allows a test to present
            // the screen a second time and see what was remembered.
            m_driver.reset();
            m_root = std::make_shared<platform::ViewController>();
            m_driver = std::make_unique<ScreenDriver>(m_root);
            m_screen = std::make_shared<ReadingListViewController>(user(), std::move(addPage), [this](const WebURL& url) {
                m_openedWhilePresented.push_back(m_driver->presented() != nullptr);
                m_opened.push_back(url.absoluteString());
            });
            presentAsPopover(*m_screen, m_root->view().sharedView(), *m_root);
            m_driver->settle();
            return *m_screen;
        }
        // Row texts with every lazy cell made.
        std::vector<std::string> rows()
        {
            std::vector<std::string> texts;
            int count = m_driver->table()->numberOfRows(0);
            for (int row = 0; row < count; ++row) {
                // Asking for the cell turns a placeholder into a real one. A missing cell or label
                // gives an empty text, so the result keeps one entry per row.
                auto cell = m_screen->cellAt({ 0, row });
                texts.push_back(cell && cell->label() ? cell->label()->text().value_or("") : "");
            }
            return texts;
        }

        std::shared_ptr<platform::ViewController> m_root;
        std::shared_ptr<ReadingListViewController> m_screen;
        std::unique_ptr<ScreenDriver> m_driver;
        std::vector<std::string> m_opened;
        std::vector<bool> m_openedWhilePresented;
    };

    TEST_F(ReadingListScreenTest, TheNewestEntryIsOnTopAndRowsMapBackToTheFolder)
    {
        for (auto title : { "A", "B", "C" })
            add(title);
        user().settings().setValue(platform::Value(true), "supportDragForBookmarks");
        present();
        EXPECT_EQ(rows(), (std::vector<std::string> { "C", "B", "A" }));

        auto drag = m_driver->table()->userBeginDrag({ 0, 0 });
        ASSERT_TRUE(drag);
        std::string carried;
        drag->items()[0].itemProvider->loadDataRepresentation(platform::kTypeURL, [&](auto data) { carried.assign(data->begin(), data->end()); });
        // Row 0 carries the address of C, which is stored at index 2: with three entries, row r
        // stands for index 2 - r.
        EXPECT_EQ(carried, "https://c.example/");

        m_screen->setEditing(true, false);
        // Moving the top row to the bottom turns the rows C, B, A into B, A, C. The folder must
        // then hold the reverse, C, A, B, so both the source and the target row have to be
        // converted.
        ASSERT_TRUE(m_driver->table()->userMoveRow({ 0, 0 }, { 0, 2 }));
        m_driver->settle();
        EXPECT_EQ(stored(Folder::unread), (std::vector<std::string> { "C", "A", "B" }));
        EXPECT_EQ(rows(), (std::vector<std::string> { "B", "A", "C" }));

        // Row 1 is now A, in the middle of both orders, so deleting it leaves C, B in the folder.
        ASSERT_TRUE(m_driver->table()->userDeleteRow({ 0, 1 }));
        m_driver->settle();
        EXPECT_EQ(stored(Folder::unread), (std::vector<std::string> { "C", "B" }));
    }

    // A long list is read on a worker at its first use: the screen shows at once, and its rows
    // once the list is in.
    TEST_F(ReadingListScreenTest, AListStillReadShowsItsEntriesOnceItIsIn)
    {
        // Stored at once: three thousand pages added one by one copy the folder each time, which
        // took the sanitized builds longer than the suite may take.
        platform::Array records;
        // The padding of 80 characters in each title alone brings the file to more than 240,000
        // bytes. The size check below makes sure that this is enough for loading on a worker.
        for (int index = 0; index < 3000; ++index) {
            records.emplace_back(platform::Dictionary { { "url", fmt::format("https://entry{}.example/", index) },
                { "id", fmt::format("entry{}", index) }, { "date", platform::Date::now().timeIntervalSinceReferenceDate() },
                { "title", fmt::format("Entry{} {}", index, std::string(80, 'x')) } });
        }
        list().ensureFolders();
        list().setFolderItems(std::move(records), Folder::unread);
        // The records must be on disk before their file is measured and before the user is created
        // anew from the same folder.
        list().flush();
        ASSERT_GE(std::filesystem::file_size(*user().folder() / ReadingList::kStorageFileName), ItemsCollection::kWorkerLoadSize);
        // The same person's folder opened anew, as at the next start.
        m_users.front() = std::make_unique<User>("ann", true, UserType::custom, "Ann");

        // Holding the workers keeps the load from finishing early, so the checks for no rows and
        // an unloaded list do not depend on timing.
        BusyWorkers workers;
        present();
        EXPECT_EQ(m_driver->table()->numberOfRows(0), 0);
        EXPECT_FALSE(list().isLoaded()) << "nothing waited for it";
        workers.release();
        settle();
        m_driver->settle();
        EXPECT_EQ(m_driver->table()->numberOfRows(0), 3000);
        // The space after the number makes the match exact, and this last stored record belongs on
        // the top row.
        EXPECT_TRUE(rows().front().starts_with("Entry2999 ")) << "the newest on top";
    }

    TEST_F(ReadingListScreenTest, LongFoldersMakeTheirCellsOnDemandAndEmptyOnesShowNothing)
    {
        auto& screen = present();
        EXPECT_TRUE(screen.sections().empty()) << "no section at all";
        for (auto title : { "A", "B", "C" })
            add(title);
        // The entries were added after the screen was presented, so the test rebuilds the sections
        // itself before looking at them.
        m_screen->reloadSections();
        ASSERT_EQ(screen.sections().size(), 1u);
        EXPECT_FALSE(screen.hasPlaceholderTimer()) << "three entries are made at once";
        for (int index = 0; index < 60; ++index)
            add("E" + std::to_string(index));
        m_screen->reloadSections();
        // Three earlier entries and sixty new ones. The cell list has its full length at once,
        // though not every element holds a cell yet.
        ASSERT_EQ(screen.sections()[0].cells.size(), 63u);
        EXPECT_FALSE(screen.sections()[0].cells.back()) << "a placeholder until asked for";
        EXPECT_EQ(rows().front(), "E59");
        // The last row is the oldest entry and was the placeholder checked above; the rows helper
        // has made its cell by now.
        EXPECT_EQ(rows().back(), "A");
    }

    TEST_F(ReadingListScreenTest, TappingAnEntryMarksItReadClosesAndOpens)
    {
        add("A");
        add("R", Folder::read);
        present();
        m_driver->tapRow("A");
        EXPECT_EQ(m_opened, std::vector<std::string> { "https://a.example/" });
        EXPECT_EQ(m_openedWhilePresented, std::vector<bool> { false });
        // The tapped entry is appended to the read folder behind R, so it counts as the newest
        // there.
        EXPECT_EQ(stored(Folder::read), (std::vector<std::string> { "R", "A" }));

        present().typeAction(1);
        m_driver->settle();
        m_driver->tapRow("R");
        // Had R been moved to the end again, the order would now be A, R.
        EXPECT_EQ(stored(Folder::read), (std::vector<std::string> { "R", "A" })) << "a read entry stays where it is";
    }

    TEST_F(ReadingListScreenTest, RowsShowTheMarkOfTheirFolderAndTheSummary)
    {
        // No folder is named here, and the entry has to turn up among the unread ones.
        list().addPage({ .url = "https://a.example/", .title = "A", .summary = "Short summary", .lookUp = false });
        add("R", Folder::read);
        auto& screen = present();
        auto unread = std::dynamic_pointer_cast<ReadingListCell>(screen.cellAt({ 0, 0 }));
        ASSERT_TRUE(unread);
        EXPECT_EQ(unread->summaryLabel()->text(), "Short summary");
        // The filled symbol marks an unread entry, and the plain one below a read entry.
        EXPECT_EQ(unread->iconView()->image()->name(), "bookmark.fill");

        screen.typeAction(1);
        m_driver->settle();
        auto read = std::dynamic_pointer_cast<ReadingListCell>(screen.cellAt({ 0, 0 }));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->label()->text(), "R");
        EXPECT_EQ(read->summaryLabel()->text().value_or(""), "");
        EXPECT_EQ(read->iconView()->image()->name(), "bookmark");
    }

    TEST_F(ReadingListScreenTest, TheSwitchIsRememberedAndKeepsTheSearch)
    {
        add("Apple");
        add("Banana");
        add("Apricot", Folder::read);
        add("Cherry", Folder::read);
        auto& screen = present();
        // The lower-case text finds Apple, and after the switch Apricot, so case does not matter.
        // Banana and Cherry do not contain it, which shows that the filter stays on in either
        // folder.
        m_driver->search("ap");
        EXPECT_EQ(m_driver->visibleRowTexts(), std::vector<std::string> { "Apple" });
        screen.typeSwitch()->userSelectSegment(1);
        m_driver->settle();
        EXPECT_EQ(m_driver->visibleRowTexts(), std::vector<std::string> { "Apricot" });
        EXPECT_EQ(user().settings().valueForKey("readingListBookmarkType"), platform::Value(std::int64_t { 1 }));
        // Nothing is selected on the new screen; the folder comes from the stored setting.
        EXPECT_EQ(present().readType(), Folder::read) << "a later screen opens on the read folder";
    }

    TEST_F(ReadingListScreenTest, DropsAndTheAddButtonAddEntries)
    {
        add("A");
        add("B");
        user().settings().setValue(platform::Value(true), "supportDragForBookmarks");
        int asked = 0;
        // The handler adds the page itself and returns true. The screen then has to show the new
        // entry, as the last check expects, without the test reloading it.
        present([&] {
            ++asked;
            add("Current");
            return true;
        });
        EXPECT_TRUE(m_driver->dropOnTable({ platform::ItemProvider::withURL("https://dropped.example/") }, platform::IndexPath { 0, 0 }));
        m_driver->settle();
        // Row 0 corresponds to the end of the folder. The dropped address brings no title, so its
        // host is shown.
        EXPECT_EQ(rows().front(), "dropped.example") << "dropped at the top: the newest entry";
        m_driver->tapBarButton("Add");
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(rows().front(), "Current");
    }

} // namespace

} // namespace vu::test
