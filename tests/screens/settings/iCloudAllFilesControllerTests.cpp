/*
 * Checks the screen that lists the files of a user's iCloud container: how a file name decides its
 * group, title and rank, how groups and rows are ordered, and what deleting a row does. A test
 * first writes files into the container and starts the manager's query, and only then calls
 * open(), which loads the list and shows it. Settings that affect the list have to be in place
 * before that too. The expectations are read from the screen's sections, from the driven table and
 * from the container itself.
 */
#include "users/icloud/iCloudTestSupport.h"

#include "models/addressbar/rules/UniversalLinksManager.h"
#include "models/addressbar/search/SearchEngines.h"
#include "models/bookmarks/Bookmarks.h"
#include "models/bookmarks/ReadingList.h"
#include "models/filters/CookieFilterManager.h"
#include "models/filters/FilterManager.h"
#include "models/filters/URLRewriteManager.h"
#include "ui/editors/LabelDescriptionCell.h"
#include "models/siterules/TextSizeManager.h"
#include "platform/ui/Label.h"
#include "foundation/storage/DateText.h"
#include "platform/ui/NavigationController.h"
#include "screens/settings/iCloudAllFilesController.h"
#include "models/siterules/CustomScriptsManager.h"
#include "models/siterules/DarkModeManager.h"
#include "models/siterules/ModulesManager.h"
#include "models/startpage/Quickstarter.h"
#include "support/ui/ScreenDriver.h"
#include "models/tabs/store/TabSession.h"
#include "users/TestTexts.h"

namespace vu::test {

namespace {

    // The file names the synced stores write, in the order the table lists them.
    const std::vector<std::string_view> kStoreFileNames { Settings::kICloudFileName, TextSizeManager::kICloudFileName,
        DarkModeManager::kICloudFileName, SearchEngines::kDefaultFileName, Bookmarks::kFileName, Quickstarter::kFileName,
        FilterManager::kICloudFileName, CookieFilterManager::kICloudFileName, ReadingList::kFileName,
        ModulesManager::kICloudFileName, CustomScriptsManager::kICloudFileName, URLRewriteManager::kICloudFileName,
        UniversalLinksManager::kICloudFileName };

    // Provides one user, that user's manager and a screen that open() makes anew. The manager gets
    // an empty list of stores, so the files in the container are just those a test has written.
    class iCloudAllFiles : public iCloudTest {
    protected:
        iCloudAllFiles()
            : m_user(makeUser("u1"))
            , m_manager(iCloudManager::forUser(m_user))
        {
            // Only the list is looked at: no store takes part in passes.
            m_manager.setSyncStoresProvider([] { return std::vector<iCloudSyncProtocol*> {}; });
        }
        // The driver is let go while the screen, the user and the base fixture are still alive,
        // since it shows a screen that holds a pointer to the user.
        ~iCloudAllFiles() override { m_driver.reset(); }

        // The old driver is released before the screen it shows is replaced. Files are loaded
        // before the new screen is shown, so the table has its rows from the start. The returned
        // reference is good until the next open().
        iCloudAllFilesController& open()
        {
            m_driver.reset();
            m_screen = std::make_shared<iCloudAllFilesController>(&m_user);
            m_screen->loadFiles();
            m_driver.emplace(std::make_shared<platform::NavigationController>(m_screen));
            return *m_screen;
        }
        // The rows of a section, shown or not.
        std::vector<std::string> rowNames(std::size_t section)
        {
            std::vector<std::string> names;
            // Reads the screen's own sections, not the visible table. A label without text gives
            // an empty name, so the number of names still equals the number of rows.
            for (auto& cell : m_screen->sections().at(section).cells)
                names.push_back(cell->label()->text().value_or(""));
            return names;
        }
        // Gives nullptr when the cell is of another type, so callers check the result before they
        // use it.
        LabelDescriptionCell* row(std::size_t section, std::size_t row)
        {
            return dynamic_cast<LabelDescriptionCell*>(m_screen->sections().at(section).cells.at(row).get());
        }

        BracketedTexts m_texts { m_root / "resources", {} };
        // Has to stay declared before m_manager, whose initializer uses it.
        User& m_user;
        iCloudManager& m_manager;
        std::shared_ptr<iCloudAllFilesController> m_screen;
        std::optional<ScreenDriver> m_driver;
    };

    // What a file name should be turned into. `prio` is the rank for sorting: a profile's own file
    // has the Admin rank plus 100, so Bookmarks is 1 for Admin and 101 for u1. Shared tabs have
    // 200 and unrecognized files 300.
    struct ClassificationCase {
        std::string fileName;
        std::string group;
        std::string name;
        std::int64_t prio;
    };

} // namespace

TEST_F(iCloudAllFiles, ClassifiesEachFileByItsName)
{
    // The profile's name may itself contain an underscore, as in "Ann_Smith". Without a second
    // underscore the rest of the name serves as the profile, hence "Profile: Modules.plist".
    // "MainSettingsBookmarks" counts as Settings although it also contains "Bookmarks". Case
    // matters, so "bookmarks.plist" is a legacy file, and so is a name with a profile prefix but
    // unknown content. The tabs extension wins over both prefix and content.
    const ClassificationCase cases[] = {
        { "_$_u1_Bookmarks.html", "Profile: u1", "Bookmarks", 101 },
        { "Bookmarks.html", "Profile: Admin", "Bookmarks", 1 },
        { "_$_Ann_Smith_WebFilters.plist", "Profile: Ann_Smith", "Filters", 120 },
        { "_$_Modules.plist", "Profile: Modules.plist", "Modules", 131 },
        { "MainSettingsBookmarks", "Profile: Admin", "Settings", 10 },
        { "CookieFilters.plist", "Profile: Admin", "CookieFilters", 21 },
        { "bookmarks.plist", "LegacyFile", "bookmarks.plist", 300 },
        { "_$_u1_Notes.plist", "LegacyFile", "_$_u1_Notes.plist", 300 },
        { "Phone (Pixel).VuredUvarazTabs", "Tabs", "Phone (Pixel)", 200 },
        { "_$_Ann_Bookmarks.VuredUvarazTabs", "Tabs", "_$_Ann_Bookmarks", 200 },
    };
    for (const auto& file : cases) {
        SCOPED_TRACE(file.fileName);
        auto [group, record] = iCloudAllFilesController::classifyFile(file.fileName, 42.5);
        EXPECT_EQ(group, file.group);
        // The whole record is compared, so an additional key would fail too. "file" keeps the full
        // file name beside the shortened title, and the date is passed through unchanged.
        EXPECT_EQ(record, (platform::Dictionary { { "name", file.name }, { "file", file.fileName },
                              { "date", 42.5 }, { "prio", file.prio } }));
    }
}

TEST_F(iCloudAllFiles, GroupsTheContainersFilesByProfileInTheOrderOfTheirContent)
{
    auto prefix = m_manager.userFilePrefix();
    ASSERT_EQ(prefix, "_$_Ann_");
    for (auto name : kStoreFileNames) {
        writeCloudFile(prefix + std::string(name), "x", 100);
        // Admin gets no bookmarks file, so the two profiles differ: Ann has 13 rows and Admin 12,
        // starting with the second entry of contentOrder.
        if (name != Bookmarks::kFileName)
            writeCloudFile(name, "x", 200);
    }
    m_user.settings().setValue(platform::Value("Phone"), "deviceName");
    auto sharedTabs = m_user.tabSession().sharedTabsFileName();
    writeCloudFile(m_manager.userFilePrefix() + sharedTabs, "x", 300);
    writeCloudFile("bookmarks.plist", "x", 400);
    startQuery(m_manager);

    auto& screen = open();
    // The headers follow the ranks: Admin's files are below 100, Ann's start at 101, then come 200
    // for tabs and 300 for legacy files.
    EXPECT_EQ(m_driver->sectionHeaders(),
        (std::vector<std::string> { "Profile: Admin", "Profile: Ann", "Tabs", "LegacyFile" }));
    const std::vector<std::string> contentOrder { "Bookmarks", "Quickstarter", "ReadingList", "Settings", "TextSizes",
        "DarkModes", "CustomScripts", "URLRewrites", "UniversalLinks", "Filters", "CookieFilters", "SearchEngines",
        "Modules" };
    EXPECT_EQ(rowNames(1), contentOrder);
    EXPECT_EQ(rowNames(0), std::vector(contentOrder.begin() + 1, contentOrder.end()));
    // 21 is the rank of CookieFilters and not the lowest one in the group, as Settings has 10. The
    // group's value therefore says nothing about its first row.
    EXPECT_EQ(screen.fileGroups()[0]["prio"], platform::Value(21)) << "the prio of the group's first file found";
    // A tabs file loses its extension in the list but keeps the profile prefix, because it is
    // grouped under "Tabs" and not under its profile.
    auto device = sharedTabs.substr(0, sharedTabs.size() - std::string_view(".VuredUvarazTabs").size());
    EXPECT_EQ(rowNames(2), std::vector<std::string> { m_manager.userFilePrefix() + device });
    EXPECT_EQ(rowNames(3), std::vector<std::string> { "bookmarks.plist" });
    EXPECT_EQ(m_driver->table()->footerTitle(3), "LegacyFileDescription");
    EXPECT_FALSE(m_driver->table()->footerTitle(0));

    auto* legacy = row(3, 0);
    ASSERT_TRUE(legacy);
    // The detail shows the file's own date, the 400 given to writeCloudFile() above.
    EXPECT_EQ(legacy->detail()->text(), shortDateTimeText(referenceDate(400)));
    EXPECT_EQ(legacy->selectionStyle(), platform::TableViewCellSelectionStyle::None);
}

TEST_F(iCloudAllFiles, DeletingARowDeletesThatFileFromTheContainer)
{
    writeCloudFile("Bookmarks.html", "x", 100);
    writeCloudFile("MainSettings.plist", "x", 100);
    startQuery(m_manager);
    open();
    // Bookmarks with rank 1 comes before Settings with rank 10, which makes row 1 the file
    // "MainSettings.plist".
    ASSERT_EQ(rowNames(0), (std::vector<std::string> { "Bookmarks", "Settings" }));
    EXPECT_TRUE(m_driver->table()->userDeleteRow({ 0, 1 }));
    // Lets the deletion finish before the container is read.
    settle();
    EXPECT_FALSE(cloudText("MainSettings.plist"));
    EXPECT_TRUE(cloudText("Bookmarks.html"));
    // The row is gone without another open(), so the screen on display has updated its own list.
    EXPECT_EQ(rowNames(0), std::vector<std::string> { "Bookmarks" });
}

TEST_F(iCloudAllFiles, WithICloudOffOrWithoutAUserTheListIsEmpty)
{
    // With a file in the container, the empty table below can be put down to the setting and not
    // to an empty container.
    writeCloudFile("Bookmarks.html", "x", 100);
    m_user.settings().setValue(platform::Value(false), "iCloudEnabled");
    startQuery(m_manager);
    open();
    EXPECT_EQ(m_driver->table()->numberOfSections(), 0);

    // A screen without a user must accept loadFiles() and end up with no groups.
    iCloudAllFilesController userless(nullptr);
    userless.loadFiles();
    EXPECT_EQ(userless.fileGroups().size(), 0u);
}

} // namespace vu::test
