// What the start's installs give a person: the commands and the settings rows open their screens
// on the user's own lists, the toolbars show their commands and a link preview shows its page,
// each with the app's objects as the start installs them.
#include "AppWiringTest.h"

#include "screens/accounts/FirefoxBookmarksViewController.h"
#include "screens/accounts/FirefoxHistoryViewController.h"
#include "screens/bookmarks/ReadingListViewController.h"
#include "browser/window/BrowserViewController.h"
#include "screens/commands/editor/ListConfigurationViewController.h"
#include "screens/commands/menus/CommandPanels.h"
#include "commands/ToolbarItemType.h"
#include "screens/downloads/DownloadManagerViewController.h"
#include "screens/filters/WebStorageViewController.h"
#include "ui/editors/CollectionViewController.h"
#include "foundation/locale/LocalizedString.h"
#include "models/loading/PageFacts.h"
#include "screens/loading/PageInfoViewController.h"
#include "platform/net/support/TestCertificates.h"
#include "platform/security/Certificate.h"
#include "platform/security/Trust.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/DocumentPickerViewController.h"
#include "platform/ui/NavigationController.h"
#include "screens/settings/CertificatesChainViewController.h"
#include "screens/settings/HistoryViewController.h"
#include "screens/settings/SettingsViewController.h"
#include "screens/siterules/ModulesViewController.h"
#include "screens/startpage/QuickstarterViewController.h"
#include "support/ui/ScreenDriver.h"
#include "screens/tabs/BrowserPreviewController.h"
#include "ui/controls/BrowserToolbar.h"

#include <functional>

namespace vu::test {

namespace {

    template <typename Screen> bool AppServicesShows(platform::ViewController* screen)
    {
        return dynamic_cast<Screen*>(screen) != nullptr;
    }

    // A secure page as the page information sheet reads it.
    class AppServicesSecurePage final : public PageFacts {
    public:
        explicit AppServicesSecurePage(std::shared_ptr<platform::Trust> trust)
            : m_trust(std::move(trust))
        {
        }
        std::string title() const override { return "Secure"; }
        std::string urlText() const override { return "https://127.0.0.1/"; }
        bool hasWebView() const override { return true; }
        std::shared_ptr<platform::Trust> serverTrust() const override { return m_trust; }
        void collectPageInfo(std::function<void(platform::Dictionary)>) override { }
        void summarizePage(std::function<void(std::optional<std::string>)>) override { }

    private:
        std::shared_ptr<platform::Trust> m_trust;
    };

    // Taps the panel's last row of that text: the rows that clear data come first under the
    // same names as the lists they clear.
    void AppServicesTapLastRow(ScreenDriver& driver, std::string_view text)
    {
        std::optional<platform::IndexPath> found;
        auto* table = driver.table();
        ASSERT_TRUE(table);
        for (auto indexPath : table->indexPathsForVisibleRows()) {
            if (ScreenDriver::firstText(table->cellForRow(indexPath)->contentView()) == text)
                found = indexPath;
        }
        ASSERT_TRUE(found) << "no row " << text;
        table->userTapRow(*found);
        driver.settle();
    }

} // namespace

using AppServicesWiringTest = AppWiringTest;

TEST_F(AppServicesWiringTest, EachCommandOfALaterPartOpensItsScreen)
{
    using T = ToolbarItemType;
    auto& ann = addCustomUser();
    struct Case {
        T command;
        std::function<bool(platform::ViewController*)> isExpected;
    };
    for (auto& test : { Case { T::readingList, AppServicesShows<ReadingListViewController> },
             Case { T::history, AppServicesShows<HistoryViewController> },
             Case { T::downloads, AppServicesShows<DownloadManagerViewController> },
             Case { T::modules, AppServicesShows<ModulesViewController> },
             Case { T::firefoxBookmarks, AppServicesShows<FirefoxBookmarksViewController> },
             Case { T::firefoxHistory, AppServicesShows<FirefoxHistoryViewController> } }) {
        SCOPED_TRACE(test.command.listTitle());
        auto screen = test.command.panelController({ .user = ann, .openURLHandler = [](const WebURL&) { } });
        EXPECT_TRUE(test.isExpected(screen.get()));
    }
}

// The bookmarks screen lists the start page among its folders when the user asks for it.
TEST_F(AppServicesWiringTest, TheBookmarksScreenOpensTheStartPage)
{
    auto& ann = addCustomUser();
    ann.settings().setValue(true, "addQuickstarterToBookmarks");
    auto bookmarks = ToolbarItemType(ToolbarItemType::bookmarks).panelController({ .user = ann, .openURLHandler = [](const WebURL&) { } });
    ASSERT_TRUE(bookmarks);
    ScreenDriver driver(std::make_shared<platform::NavigationController>(bookmarks));
    driver.tapRow(localizedString("Quickstarter"));
    EXPECT_TRUE(AppServicesShows<QuickstarterViewController>(&driver.currentScreen()));
}

// Rows of the settings that open another part's screen: the toolbar editors, the website data,
// and the collection editor with each of its lists (an empty editor has none).
TEST_F(AppServicesWiringTest, SettingsRowsOpenTheScreensOfTheOtherParts)
{
    auto& admin = manager().adminUser();
    struct Case {
        std::string panel, row;
        std::function<bool(platform::ViewController*)> isExpected;
        std::size_t lists { 0 };
    };
    auto collection = AppServicesShows<CollectionViewController>;
    for (auto& test : { Case { "AppearanceSettings", "ToolbarItemsLarge", AppServicesShows<ListConfigurationViewController> },
             Case { "PrivacySettings", "Cookies", AppServicesShows<WebStorageViewController> },
             Case { "DownloadSettings", "Downloads", AppServicesShows<DownloadManagerViewController> },
             Case { "AddressSettings", "SearchEngines", collection, 1 },
             Case { "PrivacySettings", "Certificates", collection, 1 },
             Case { "PrivacySettings", "ServerTrust", collection, 1 },
             Case { "SiteRulesSettings", "SiteSpecificBrowserId", collection, 1 },
             Case { "GeneralSettings", "WidgetPages", collection, 1 },
             Case { "FilterSettings", "Filters", collection, 3 },
             Case { "KeyboardSettings", "KeyboardCommands", collection, 1 } }) {
        SCOPED_TRACE(test.panel + " " + test.row);
        auto panel = std::make_shared<SettingsViewController>(
            &admin, std::string("scene"), test.panel, std::nullopt, false, nullptr);
        // Tall enough to show every row of the panel.
        ScreenDriver driver(std::make_shared<platform::NavigationController>(panel), { 1024, 8000 });
        AppServicesTapLastRow(driver, localizedString(test.row));
        auto* shown = &driver.currentScreen();
        EXPECT_TRUE(test.isExpected(shown));
        if (auto* editor = dynamic_cast<CollectionViewController*>(shown))
            EXPECT_EQ(editor->storages().size(), test.lists) << "the lists the editor shows";
    }
}

// Certificates are added from files the person picks in the app's document picker.
TEST_F(AppServicesWiringTest, AddingACertificateOpensTheDocumentPicker)
{
    auto& admin = manager().adminUser();
    auto panel = std::make_shared<SettingsViewController>(
        &admin, std::string("scene"), std::string("PrivacySettings"), std::nullopt, false, nullptr);
    ScreenDriver driver(std::make_shared<platform::NavigationController>(panel), { 1024, 8000 });
    driver.tapRow(localizedString("Certificates"));
    auto* editor = dynamic_cast<CollectionViewController*>(&driver.currentScreen());
    ASSERT_TRUE(editor);
    for (auto& button : editor->navigationItem().rightBarButtonItems()) {
        if (button->actionName() == "addAction:")
            button->tap();
    }
    driver.settle();
    EXPECT_TRUE(dynamic_cast<platform::DocumentPickerViewController*>(driver.presented()));
}

// A window's toolbars show the user's commands as buttons.
TEST_F(AppServicesWiringTest, AWindowsToolbarsShowTheUsersCommandsAsButtons)
{
    auto& admin = manager().adminUser();
    auto pane = BrowserViewController::make({ "pane-1", "session-1", &admin, false, 1 });
    ScreenDriver screen { pane };
    pane->view().setFrame({ 0, 0, 1000, 700 });
    screen.settle();
    pane->view().layoutIfNeeded();
    auto* toolbar = pane->topToolbar();
    ASSERT_TRUE(toolbar);
    EXPECT_FALSE(toolbar->buttons().empty());
    pane->tearDown();
}

// The page information's certificates row shows the chain of the page's connection.
TEST_F(AppServicesWiringTest, ThePageInformationOpensTheCertificateChain)
{
    TestCertificates kit(m_root / "certificates");
    auto page = std::make_shared<AppServicesSecurePage>(platform::Trust::create(
        { *platform::Certificate::fromPEM(kit.serverPEM), *platform::Certificate::fromPEM(kit.caPEM) }, "127.0.0.1"));
    ScreenDriver driver(std::make_shared<platform::NavigationController>(std::make_shared<PageInfoViewController>(page)));
    driver.tapRow(localizedString("Certificates"));
    auto* chain = dynamic_cast<CertificatesChainViewController*>(&driver.currentScreen());
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->chain().size(), 2u);
}

// A link's preview shows the page in a tab of its own.
TEST_F(AppServicesWiringTest, ALinkPreviewShowsThePageInATabOfItsOwn)
{
    auto& admin = manager().adminUser();
    auto root = std::make_shared<platform::ViewController>();
    ScreenDriver screen { root };
    auto preview = std::make_shared<BrowserPreviewController>(*platform::URL::create("about:blank"), false, &admin);
    root->present(preview, false);
    screen.settle();
    EXPECT_TRUE(preview->browser()) << "a tab shows the page";
    preview->dismiss(false);
    screen.settle();
}

} // namespace vu::test
