/*
 * Opens the downloads browser for a user and operates it through its rows, bar buttons, menus and
 * prompts. open() builds the screen, its navigation stack and the driver, and the other helpers
 * work on what it left in the members, so it or an equivalent setup has to come first. Rows are
 * found by entry name in the folder's current list, which means the table must have been reloaded
 * since the list last changed. Menu entries are found by their translated titles, and the helpers
 * for taps let the screen settle before they return.
 */
#pragma once

#include "DownloadsScreenTest.h"

#include "ui/menus/PopupMenuController.h"
#include "screens/downloads/DownloadCell.h"
#include "screens/downloads/DownloadManagerViewController.h"
#include "screens/downloads/DownloadsInterface.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "support/ui/ScreenDriver.h"

#include <memory>
#include <string>
#include <vector>

namespace vu::test {

// The downloads browser of a user shown in a navigation stack of a key window, driven as a
// person would.
class DownloadsBrowserTest : public DownloadsScreenTest {
protected:
    void TearDown() override
    {
        // Driver and screen go before the base class tears down. The screen makers live outside
        // the fixture, so they are emptied here to keep one test's setting out of the next.
        m_driver.reset();
        m_screen.reset();
        downloadsScreenMakers() = {};
        DownloadsScreenTest::TearDown();
    }

    // Without a user the fixture's own is taken. It can be called again within a test; that
    // replaces the screen, so references to the earlier screen or its cells must not be used
    // afterwards.
    DownloadManagerViewController& open(User* user = nullptr, std::optional<std::string> path = std::nullopt)
    {
        // Lets go of the driver of an earlier screen before the new one is built.
        m_driver.reset();
        m_screen = std::make_shared<DownloadManagerViewController>(
            user ? user : &this->user(), std::move(path), [this] { ++m_finishedCalls; });
        m_navigation = std::make_shared<platform::NavigationController>();
        m_navigation->setViewControllers({ m_screen });
        m_driver = std::make_unique<ScreenDriver>(m_navigation);
        return *m_screen;
    }
    DownloadManagerViewController& screen() { return *m_screen; }
    void settle() { m_driver->settle(); }

    // The row is looked up in section 0, where the entries are listed. The reference belongs to
    // the table's cell, so fetch it again after a reload.
    DownloadCell& cellAt(int row)
    {
        auto* cell = dynamic_cast<DownloadCell*>(m_screen->tableView().cellForRow({ 0, row }));
        EXPECT_TRUE(cell) << "no download cell at row " << row;
        return *cell;
    }
    // An entry's place in the folder's files() is also its row. A name that is not there records a
    // failure and gives -1, which is no usable row.
    int rowOf(std::string_view name)
    {
        const auto& files = m_screen->folder()->files();
        for (std::size_t row = 0; row < files.size(); ++row) {
            if (files[row]->name() == name)
                return static_cast<int>(row);
        }
        ADD_FAILURE() << "no entry " << name;
        return -1;
    }
    void tapRow(std::string_view name)
    {
        m_screen->tableView().userTapRow({ 0, rowOf(name) });
        settle();
    }
    void longPressRow(std::string_view name)
    {
        auto& cell = cellAt(rowOf(name));
        // Goes through a copy of the list, because a recognizer's handler may change the cell's
        // recognizers while the loop still runs.
        for (const auto& recognizer : std::vector(cell.contentView().gestureRecognizers())) {
            if (recognizer->kind() == platform::GestureRecognizer::Kind::LongPress)
                recognizer->recognize({ 5, 5 }, platform::GestureRecognizer::State::Began);
        }
        settle();
    }

    // The open popup menu (one with options comes in a navigation bar of its own).
    PopupMenuController* menu() const
    {
        // With nothing presented the casts give null, so a null result means that no menu is open;
        // tests use that to check for its absence.
        auto* presented = m_driver->presented();
        if (auto* navigation = dynamic_cast<platform::NavigationController*>(presented))
            presented = navigation->topViewController();
        return dynamic_cast<PopupMenuController*>(presented);
    }
    // Selects exactly the named rows, as the person's taps on their selection buttons would.
    void selectRows(const std::vector<std::string>& names)
    {
        // Clears the earlier selection first, so the result holds just the given names. An empty
        // list of names therefore deselects everything.
        m_screen->selectAllRows("none");
        std::vector<platform::IndexPath> paths;
        for (const auto& name : names)
            paths.push_back({ 0, rowOf(name) });
        m_screen->setSelectedIndexPaths(paths);
        // The selection is set from code here, so the bar buttons are brought into line with it
        // explicitly.
        m_screen->updateNavigationItems();
        settle();
    }
    // The titles of the open popup menu; separators as "-".
    std::vector<std::string> menuTitles() const
    {
        // Separators keep their place in the list, so an index into the titles is also a row
        // number; chooseMenuEntry() depends on this. Without an open menu the list is empty.
        std::vector<std::string> titles;
        if (auto* popup = menu()) {
            for (const auto& item : popup->items())
                titles.push_back(item.title.value_or("-"));
        }
        return titles;
    }
    void chooseMenuRow(int row)
    {
        // A failed ASSERT leaves this helper but not the test that called it, so the steps after
        // the call still run.
        ASSERT_TRUE(menu()) << "no menu is open";
        menu()->tableView().userTapRow({ 0, row });
        settle();
    }
    // Takes a localization key, not the shown text, and needs the whole title to match. Titles
    // with something in front of the name, as in the folder menu, have to be searched for by the
    // test itself.
    void chooseMenuEntry(std::string_view titleKey)
    {
        auto titles = menuTitles();
        auto found = std::ranges::find(titles, localizedString(titleKey));
        ASSERT_NE(found, titles.end()) << "no menu entry " << titleKey;
        chooseMenuRow(static_cast<int>(found - titles.begin()));
    }
    void tapBarButton(const std::shared_ptr<platform::BarButtonItem>& button)
    {
        button->tap();
        settle();
    }
    // Types into the open alert's field and presses OK.
    void answerPrompt(const std::string& text)
    {
        auto* alert = m_driver->alert();
        // Both checks come before the first field is used, so a prompt that did not open fails
        // here with a message.
        ASSERT_TRUE(alert) << "no prompt";
        ASSERT_FALSE(alert->textFields().empty());
        alert->textFields().front()->setText(text);
        m_driver->chooseAlertAction(localizedString("OK"));
    }

    // The screen open() made. After a folder has been tapped, another screen lies on top of it,
    // and m_navigation knows which.
    std::shared_ptr<DownloadManagerViewController> m_screen;
    std::shared_ptr<platform::NavigationController> m_navigation;
    std::unique_ptr<ScreenDriver> m_driver;
    // Counts the calls of the screen's finished handler over the whole test; open() does not set
    // it back to 0.
    int m_finishedCalls { 0 };
};

} // namespace vu::test
