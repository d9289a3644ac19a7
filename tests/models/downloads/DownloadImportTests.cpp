// Files that reach the downloads by other roads: imports, and files handed over by other apps
// with the question what to do with them.

#include "DownloadEngineTest.h"

#include "users/ContainerFilePaths.h"
#include "browser/window/BrowserViewController.h"
#include "screens/commands/toolbar/ToolbarButton.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/web/WebEngine.h"
#include "platform/web/headless/HeadlessWebEngine.h"
#include "support/ui/ScreenDriver.h"

using namespace vu;

namespace {

// Shared ground for two kinds of test. The import tests call importFile and compare the result,
// the disk and the folder's entries. The offer tests first put a screen up with showWindow or
// showScreen, because m_screen is null until then and choices() dereferences it, and then pick an
// alert button by its localized title.
class DownloadImportTest : public vu::test::DownloadEngineTest {
protected:
    void TearDown() override
    {
        // The driver was built on the pane, so it goes first, then the pane is torn down while the
        // user and the engine still exist. The default engine is process-wide and would leak into
        // the next test if it were not cleared. The base class comes last because the pane was
        // made with its user. Tests that never call showWindow have no pane, hence the check.
        m_screen.reset();
        if (m_pane)
            m_pane->tearDown();
        m_pane.reset();
        platform::WebEngine::setDefaultEngine(nullptr);
        DownloadEngineTest::TearDown();
    }

    // A rule that labels every download, to see whether the rules ran.
    void labelEverything()
    {
        // The rule holds an action and no condition, so nothing can keep it from matching. Label 6
        // on an entry then means that the rules ran, while 0 means that they did not.
        user().settings().setValue(
            platform::Value(platform::Array { platform::Dictionary {
                { "actions", platform::Array { platform::Dictionary { { "key", "label" }, { "color", 6 } } } } } }),
            "downloadsSmartFolderRules");
    }
    std::shared_ptr<Download> entryNamed(DownloadFolder& folder, std::string_view name)
    {
        // The iterator and the end it is compared with come from two calls of files(), which works
        // because both refer to the folder's own list. A name that is not found gives null, and
        // the tests use that to prove that no entry was added.
        auto found = std::ranges::find_if(folder.files(), [&](const auto& entry) { return entry->name() == name; });
        return found == folder.files().end() ? nullptr : *found;
    }
    // A browser window on screen, whose current tab shows what it is asked to.
    platform::ViewController& showWindow()
    {
        // The engine has to be in place before the pane is made, so that its tabs load through the
        // headless one. The pane is kept in m_pane as well as in the driver, because the tests
        // read its active tab after a choice.
        platform::WebEngine::setDefaultEngine(std::make_shared<platform::HeadlessWebEngine>());
        ToolbarButton::installFactory();
        m_pane = BrowserViewController::make({ "pane-1", "session-1", &user(), false, 1 });
        m_screen = std::make_unique<test::ScreenDriver>(m_pane);
        return *m_pane;
    }
    // A bare view controller in place of a browser pane: alerts can be presented on it, but it has
    // no tab to show a file in. The returned reference lives as long as m_screen keeps its window.
    platform::ViewController& showScreen()
    {
        m_screen = std::make_unique<test::ScreenDriver>(std::make_shared<platform::ViewController>());
        return *m_screen->window().rootViewController();
    }
    // Gives the button titles in the alert's own order, so a comparison checks the order as well
    // as the set. With no alert up the list is empty, and a button without a title counts as an
    // empty string.
    std::vector<std::string> choices()
    {
        std::vector<std::string> titles;
        if (auto* alert = m_screen->alert()) {
            for (const auto& action : alert->actions())
                titles.push_back(action->title().value_or(""));
        }
        return titles;
    }

    std::shared_ptr<BrowserViewController> m_pane;
    std::unique_ptr<test::ScreenDriver> m_screen;
};

TEST_F(DownloadImportTest, AnImportTakesAFreeNameAndAddsItsEntry)
{
    labelEverything();
    // Written before the import so that the wanted name is taken. The free name puts a number
    // between stem and extension and starts at 2: report.pdf becomes report.2.pdf.
    writeFile(downloads() / "report.pdf", "first");
    auto folder = root();
    // With bytes given, the address is merely recorded and nothing is fetched from it. The null
    // folder means the root folder. Of the two flags, the first keeps the source file where it is
    // and the second asks for the rules to run.
    auto imported = manager().importFile(platform::URL::create("https://example.org/report.pdf"),
        platform::Data { 'x' }, "report.pdf", nullptr, true, true);
    ASSERT_TRUE(imported.success);
    EXPECT_EQ(imported.destination, downloads() / "report.2.pdf");
    auto entry = entryNamed(*folder, "report.2.pdf");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->url(), platform::URL::create("https://example.org/report.pdf"))
        << "a web address stays the entry's";
    EXPECT_EQ(entry->label(), 6) << "the rules ran for the root folder";
    // The file that held the name first must keep its contents: the import may not write over it.
    EXPECT_EQ(readText(downloads() / "report.pdf"), "first");

    // A file is copied or moved in; its own address is not kept.
    writeFile(m_root / "outside" / "a.txt", "a");
    imported = manager().importFile(platform::URL::fileURLWithPath((m_root / "outside" / "a.txt").string()),
        std::nullopt, "a.txt", nullptr, true, false);
    ASSERT_TRUE(imported.success);
    EXPECT_TRUE(std::filesystem::exists(m_root / "outside" / "a.txt"));
    EXPECT_FALSE(entryNamed(*folder, "a.txt")->url());
    // The same source again, now with the first flag false, so it is moved and disappears from its
    // old place. The copy made just before holds a.txt, which is why this one lands as a.2.txt.
    imported = manager().importFile(platform::URL::fileURLWithPath((m_root / "outside" / "a.txt").string()),
        std::nullopt, "a.txt", nullptr, false, false);
    EXPECT_EQ(imported.destination, downloads() / "a.2.txt");
    EXPECT_FALSE(std::filesystem::exists(m_root / "outside" / "a.txt"));
    EXPECT_EQ(entryNamed(*folder, "a.2.txt")->label(), 0) << "no rules without asking for them";

    // Into a subfolder the rules never run.
    folder->createSubfolder("Sub");
    auto sub = manager().folderForPath("Sub");
    // The flag asks for the rules and the labelling rule is still set, yet the label stays 0: the
    // target folder decides, not the flag. Bytes without an address are enough for an import.
    imported = manager().importFile(std::nullopt, platform::Data { 'y' }, "b.txt", sub, true, true);
    ASSERT_TRUE(imported.success);
    EXPECT_EQ(entryNamed(*sub, "b.txt")->label(), 0);
}

TEST_F(DownloadImportTest, AFailedImportReportsItAndAddsNoEntry)
{
    auto folder = root();
    // Taken before the failures so that the count at the end shows whether one of them left an
    // entry behind.
    auto before = folder->files().size();
    // Copying and moving a missing file are tried separately, since the flag selects a different
    // file operation and both have to fail cleanly. A failure carries a text for the person and no
    // destination, so a caller must look at success before using the destination.
    auto missing = manager().importFile(
        platform::URL::fileURLWithPath((m_root / "gone.txt").string()), std::nullopt, "gone.txt", nullptr, true, true);
    EXPECT_FALSE(missing.success);
    EXPECT_TRUE(missing.errorText);
    EXPECT_FALSE(missing.destination);
    auto moved = manager().importFile(
        platform::URL::fileURLWithPath((m_root / "gone.txt").string()), std::nullopt, "gone.txt", nullptr, false, true);
    EXPECT_FALSE(moved.success);
    // A web address without bytes is not downloaded here. There is nothing to write, so the import
    // fails with its own localized text instead of a file system error.
    auto addressOnly
        = manager().importFile(platform::URL::create("https://example.org/x"), std::nullopt, "x", nullptr, true, true);
    EXPECT_FALSE(addressOnly.success);
    EXPECT_EQ(addressOnly.errorText, localizedString("FileCouldNotBeSaved"));
    // A folder that is no directory takes no bytes.
    writeFile(downloads() / "NotAFolder", "file");
    // Opening a folder on a plain file still gives an object, with an empty list. The failure
    // shows up when z.txt has to be written beneath something that is not a directory.
    auto blocked = DownloadFolder::open(&user(), downloads() / "NotAFolder", false);
    EXPECT_FALSE(manager().importFile(std::nullopt, platform::Data { 'z' }, "z.txt", blocked, true, true).success);
    EXPECT_EQ(folder->files().size(), before);
    EXPECT_TRUE(blocked->files().empty());
}

TEST_F(DownloadImportTest, AHandedOverFileIsSavedShownOrBothAsThePersonChooses)
{
    auto& window = showWindow();
    // The answers are collected in a list instead of a single flag, so a callback that comes
    // twice, too early or not at all changes the count and is noticed.
    std::vector<bool> answers;
    auto answer = [&](bool saved) { answers.push_back(saved); };

    // A web archive can be shown, whatever the case of its extension; cancelled, nothing happens.
    writeFile(m_root / "tmp" / "page.WEBARCHIVE", "archive");
    // The second argument is the alert's title. Where it is missing, as for page.html below, the
    // file's own name is used.
    manager().offerOpenedFile(m_root / "tmp" / "page.WEBARCHIVE", "Page", window, answer);
    ASSERT_TRUE(m_screen->alert());
    EXPECT_EQ(m_screen->alert()->title(), "Page");
    EXPECT_EQ(m_screen->alert()->message(), localizedString("ImportFileOptions"));
    EXPECT_EQ(choices(),
        (std::vector<std::string> { localizedString("SaveInDownloads"), localizedString("DisplayFile"),
            localizedString("DisplayFileAndSave"), localizedString("Cancel") }));
    m_screen->chooseAlertAction(localizedString("Cancel"));
    EXPECT_EQ(answers, (std::vector<bool> { false }));
    EXPECT_TRUE(std::filesystem::exists(m_root / "tmp" / "page.WEBARCHIVE"));

    // Shown only: opened where it lies, and answered a little later, once the tab has read it.
    writeFile(m_root / "tmp" / "copy" / "page.html", "<title>Handed</title>");
    auto handed = platform::URL::fileURLWithPath((m_root / "tmp" / "copy" / "page.html").string());
    manager().offerOpenedFile(m_root / "tmp" / "copy" / "page.html", std::nullopt, window, answer);
    EXPECT_EQ(m_screen->alert()->title(), "page.html");
    m_screen->chooseAlertAction(localizedString("DisplayFile"));
    // The tab has the address at once, while the answer is still outstanding: the list keeps its
    // one entry from the cancelled offer until the clock moves.
    EXPECT_EQ(m_pane->activeTab()->url(), handed);
    EXPECT_EQ(answers.size(), 1u);
    // Both steps are needed: advancing the fake clock makes the delayed answer due, and running
    // the loop delivers it.
    m_clock.advance(platform::RunLoop::Duration(3.0));
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(answers, (std::vector<bool> { false, true }));

    // Shown and saved: the file moves into the downloads, and that is what the tab shows.
    manager().offerOpenedFile(m_root / "tmp" / "copy" / "page.html", "page.html", window, answer);
    m_screen->chooseAlertAction(localizedString("DisplayFileAndSave"));
    EXPECT_EQ(answers.back(), true);
    EXPECT_FALSE(std::filesystem::exists(m_root / "tmp" / "copy" / "page.html"));
    EXPECT_EQ(readText(downloads() / "page.html"), "<title>Handed</title>");
    // Tabs keep an address in the downloads by its place there.
    EXPECT_EQ(m_pane->activeTab()->url(),
        fileURLForCurrentContainer(platform::URL::fileURLWithPath((downloads() / "page.html").string()), &user()));

    // An archive cannot be shown: it can only be saved.
    writeFile(m_root / "tmp" / "archive.zip", "zip");
    manager().offerOpenedFile(m_root / "tmp" / "archive.zip", std::nullopt, window, answer);
    EXPECT_EQ(choices(), (std::vector<std::string> { localizedString("SaveInDownloads"), localizedString("Cancel") }));
    // Closes the alert, so none is still up when the fixture takes the screen down.
    m_screen->chooseAlertAction(localizedString("Cancel"));
}

TEST_F(DownloadImportTest, WithoutAWindowOrAFileNothingOpensButTheAnswerComes)
{
    // With no browser window behind the alert, choosing to display opens nothing. The caller still
    // waits for its answer, so it must come as if a tab had read the file.
    auto& screen = showScreen();
    std::vector<bool> answers;
    auto answer = [&](bool saved) { answers.push_back(saved); };
    writeFile(m_root / "Inbox" / "picture.png", "png");
    manager().offerOpenedFile(m_root / "Inbox" / "picture.png", std::nullopt, screen, answer);
    m_screen->chooseAlertAction(localizedString("DisplayFile"));
    // Pins the delay from both sides: after 2.9 seconds there is no answer yet, and another 0.1
    // makes the full 3.0 and brings it.
    m_clock.advance(platform::RunLoop::Duration(2.9));
    platform::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(answers.empty());
    m_clock.advance(platform::RunLoop::Duration(0.1));
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(answers, (std::vector<bool> { true }));

    // A file that went away meanwhile is not saved, the person is told, and the answer still comes.
    manager().offerOpenedFile(m_root / "Inbox" / "gone.png", std::nullopt, screen, answer);
    m_screen->chooseAlertAction(localizedString("DisplayFileAndSave"));
    EXPECT_EQ(answers, (std::vector<bool> { true, true }));
    EXPECT_FALSE(std::filesystem::exists(downloads() / "gone.png"));
    EXPECT_FALSE(entryNamed(*root(), "gone.png"));
    // This is a second alert, put up by the failed save after the offer's alert was answered. It
    // has to be closed with OK before the next offer can show its own.
    ASSERT_TRUE(m_screen->alert()) << "the failed save is said";
    EXPECT_EQ(m_screen->alert()->title(), "gone.png");
    EXPECT_TRUE(m_screen->alert()->message().has_value());
    m_screen->chooseAlertAction(localizedString("OK"));

    // Saved: the file comes into the downloads as a new entry.
    manager().offerOpenedFile(m_root / "Inbox" / "picture.png", std::nullopt, screen, answer);
    m_screen->chooseAlertAction(localizedString("SaveInDownloads"));
    EXPECT_EQ(readText(downloads() / "picture.png"), "png");
    EXPECT_TRUE(entryNamed(*root(), "picture.png"));
}

} // namespace
