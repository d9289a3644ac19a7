/*
 * Performs toolbar and page-menu commands on a pane with two tabs and checks what they changed.
 * The table tests take a snapshot before and after a command and compare the difference, written
 * as text, with the expected one, so a side effect nobody listed fails just like a missing effect.
 * The other tests follow a command further: they answer its alert, tap its menu or feed a code to
 * its scanner, then look at the stored rule, the page or the edited field. Effects can arrive
 * late, so the checks settle the pane or poll first.
 */
#include "browser/window/DispatchTestSupport.h"

#include "app/AppTabServices.h"
#include "ui/menus/PopupMenuController.h"
#include "models/siterules/DarkModeManager.h"

#include "models/addressbar/search/ReverseImageSearch.h"
#include "foundation/locale/LocalizedString.h"
#include "models/siterules/TextSizeManager.h"
#include "models/siterules/AutoClickManager.h"
#include "models/siterules/TextSizeManager.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/NavigationController.h"
#include "screens/settings/QRCodeScannerViewController.h"
#include "screens/settings/SettingsScreens.h"
#include "ui/shell/CommandScreenMakers.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/TextField.h"
#include "ui/controls/KeyboardAccessoryView.h"
#include "ui/controls/QRCodeScannerOpener.h"

#include <fmt/format.h>

namespace vu::test {

// A page menu opened over a picture inside a link: the picture's commands act on the picture
// (saved, copied, opened), the link's on the link; one over a video acts on the video.
TEST_F(BrowserWindowCommandsTest, APageMenuCommandActsOnThePictureOrTheLinkUnderThePointer)
{
    using T = ToolbarItemType;
    auto link = platform::URL::create(url("/d"));
    auto picture = platform::URL::create(slowURL("/picture.png"));
    auto video = platform::URL::create(url("/e"));
    // The expected text lists what differs as name: before -> after, with several entries parted
    // by semicolons. In the list of tabs a star marks the active one, ^ a pinned one and ~ a
    // private one, so "/b* /c -> /b /c /d*" means that a new tab opened at /d and became the
    // active one.
    struct Case {
        T command;
        std::string expected;
    };
    // The first six cases get both the link and the picture, so each shows which of the two its
    // command picks: copyAddress takes the link, savePhotoAddressClipboard the picture. The last
    // expects the video's host, port and path with vlc as the scheme.
    for (auto& test : { Case { T::savePhotoAddressClipboard, "pasteboard: - -> " + picture->absoluteString() },
             Case { T::savePhotoClipboard, "pasteboard: - -> picture" },
             Case { T::savePhotoDownloads, "downloads:  -> picture.png" },
             Case { T::openPhotoInTab, "tabs: /b* /c -> /b /c /picture.png*" },
             Case { T::copyAddress, "pasteboard: - -> " + link->absoluteString() },
             Case { T::openInTab, "tabs: /b* /c -> /b /c /d*" },
             Case { T::openInVLC, "opened:  -> vlc://" + video->host().value_or("") + ":" + std::to_string(*video->port()) + "/e" } }) {
        SCOPED_TRACE(test.command.listTitle());
        auto pane = twoTabPane();
        // The pasteboard, the opened addresses and the save folders outlive a pane. Left alone, a
        // picture copied in one case would already be in the next one's first snapshot, and the
        // difference would no longer match.
        platform::Pasteboard::general().clear();
        m_opener.opened.clear();
        emptySaveFolders();
        auto before = snapshot(*pane);
        // The video has a parameter of its own and comes without a link or a picture.
        if (test.command == T::openInVLC)
            pane->performLinkAction(test.command, std::nullopt, std::nullopt, video, std::nullopt, std::nullopt, std::nullopt);
        else
            pane->performLinkAction(test.command, link, picture, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        settle(*pane);
        // This only waits and its result is dropped; the check after it compares once more, so
        // that a failure prints the actual difference.
        runUntil([&] { return difference(before, snapshot(*pane)) == test.expected; }, 5);
        EXPECT_EQ(difference(before, snapshot(*pane)), test.expected);
    }
}

// Walks a table with one row for each command, with a new pane for each row. The order of the
// loop's steps matters: build the pane, empty the closed tabs, run the row's setUp, clear the
// records, take the snapshot, perform the command, then wait and compare. What happens before the
// snapshot is not charged to the command.
TEST_F(BrowserWindowCommandsTest, EveryCommandHasItsEffect)
{
    using T = ToolbarItemType;
    struct Row {
        ToolbarItemType command;
        // The difference as text, with placeholders such as {b} for the full address of /b, which
        // is put together at run time. Empty means that nothing the snapshot watches changes, not
        // that the command does nothing at all.
        std::string expected;
        // What a menu would pass along, such as a link's address. Left empty, the command has to
        // find its own target: openInApp, for one, then opens the current page.
        TabActionArguments arguments {};
        // Brings the pane into a state where the command can show its effect, for example with a
        // tab already closed for reopenLastClosedTab.
        std::function<void(BrowserViewController&)> setUp {};
    };
    auto other = [&](const char* path) { return platform::URL::create(url(path)); };
    // A long and wide page, scrolled down and right, in a view of 800 × 600.
    auto useDefaultMailApp = [](BrowserViewController& pane) {
        pane.user()->settings().setValue(platform::Value(true), "sharingAlwaysDefaultMailApp");
    };
    auto scrolled = [](BrowserViewController& pane) {
        auto* webView = pane.activeTab()->webView();
        webView->scrollView().setFrame({ 0, 0, 800, 600 });
        // The offset leaves room for a step in each direction, so no line or page step meets an
        // edge. The rows follow from these sizes: the bottom is 5000 - 600 = 4400; a page moves by
        // 540, nine tenths of 600, to 460 or 1540; a line moves by 44, to 956 or 1044, and
        // sideways to 56 or 144.
        webView->pageDidScroll({ 100, 1000 }, { 1600, 5000 });
    };
    auto zoomable = [](BrowserViewController& pane) {
        auto& scroll = pane.activeTab()->webView()->scrollView();
        // The limits must leave room on both sides of a scale of 1: zooming in gives 1.10, and
        // zooming out 1 / 1.1, shown as 0.91.
        scroll.setMinimumZoomScale(0.5);
        scroll.setMaximumZoomScale(3);
    };
    auto picture = platform::URL::create(slowURL("/picture.png"));
    // An address inside a "mailto:" body: ":" and "/" encoded.
    auto mailEncoded = [](std::string text) {
        // Encodes just the two characters that these addresses need, so a:1/b becomes a%3A1%2Fb.
        // An address with a space or a query would need more.
        std::string encoded;
        for (char character : text)
            encoded += character == ':' ? std::string("%3A") : character == '/' ? std::string("%2F") : std::string(1, character);
        return encoded;
    };
    // Rows stand in the order of ToolbarItemType::allCases and are paired with it by index, so a
    // new command needs its row at the same place. Where a row expects several changes, they stand
    // in the alphabetical order of their names, such as presented before scripts; several scripts
    // under one name stand in the order they ran.
    const std::vector<Row> rows {
        { T::addressField, "entry:  -> address" },
        { T::addressButton, "entry:  -> address" },
        { T::searchField, "entry:  -> search" },
        { T::searchButton, "entry:  -> search" },
        { T::inpageSearch,
            "presented:  -> PageSearchViewController; scripts:  -> // The find bar's marks where the engine cannot find by "
            "itself: selectKeywords(text) marks every selectKeywords(\"last term\")" },
        { T::tabs, "presented:  -> TabsController" },
        { T::createTab, "tabs: /b* /c -> /b /c about:blank*" },
        { T::closeTab, "closedTabs: 0 -> 1; tabs: /b* /c -> /c*" },
        { T::nextTab, "tabs: /b* /c -> /b /c*" },
        { T::previousTab, "tabs: /b* /c -> /b /c*" },
        { T::back, "tabs: /b* /c -> /d* /c" },
        { T::forward, "tabs: /d* /c -> /b* /c", {},
            [](auto& pane) {
                // The step back must be finished before the snapshot is taken, which then reads
                // /d* and has /b as the page ahead.
                pane.activeTab()->goBack();
                settle(pane);
            } },
        { T::homepage, "tabs: /b* /c -> /a* /c" },
        { T::favorites, "" },
        { T::favoritesButton, "" },
        { T::bookmarks, "" },
        { T::history, "" },
        { T::quickstarter, "tabs: /b* /c -> quickstarter:* /c" },
        { T::readingList, "" },
        { T::readNow, "" },
        { T::RSSFeeds, "" },
        { T::settings, "" },
        { T::action, "presented:  -> MenuController" },
        { T::downloads, "" },
        { T::download, "" },
        { T::downloadAs, "presented:  -> platform::AlertController" },
        { T::modules, "" },
        { T::filters, "filtersEnabled: on -> off" },
        { T::darkmode, "darkMode: off -> on" },
        { T::fullscreen, "fullscreen: off -> on" },
        { T::fullscreenMode, "fullscreen: off -> on" },
        { T::normalMode, "" },
        { T::logout, "presented:  -> platform::AlertController" },
        // A headless reload renders the committed page again without asking the network: of the
        // reload variants only their load options show.
        { T::reload, "" },
        // Stopped, the slow page never arrives.
        { T::stop, "tabs: /slow* /c -> /b* /c", {},
            [&](auto& pane) {
                // Starts a load that is answered slowly and runs the loop only until it is idle,
                // without waiting for the answer. The snapshot therefore shows /slow as the tab's
                // address, and stopping puts /b back.
                pane.activeTab()->load(*WebURL::create(slowURL("/slow")));
                platform::RunLoop::main().runUntilIdle();
            } },
        { T::brightness, "presented:  -> BrightnessViewController" },
        { T::toggleImages, "showImages: on -> off" },
        { T::openWebSite, "tabs: /b* /c -> /d* /c", { .address = other("/d") } },
        { T::openModule, "scripts:  -> document.title = 'M'; services:  -> moduleScript known", { .text = "known" } },
        { T::scrollToTop, "offset: 100,1000 -> 100,0", {}, scrolled },
        { T::scrollToBottom, "offset: 100,1000 -> 100,4400", {}, scrolled },
        { T::scrollPageUp, "offset: 100,1000 -> 100,460", {}, scrolled },
        { T::scrollPageDown, "offset: 100,1000 -> 100,1540", {}, scrolled },
        { T::fontsize, "presented:  -> FontSizeViewController" },
        { T::browserId, "presented:  -> CollectionViewController" },
        { T::print, "printed: 0 -> 1" },
        { T::privateMode, "privateMode: off -> on" },
        { T::pinTab, "tabs: /b* /c -> /b*^ /c" },
        { T::twinBrowser, "" },
        { T::scanBarcode, "" },
        { T::addToBookmarks, "" },
        { T::addToWidget, "" },
        { T::addToQuickstarter, "services:  -> addToQuickstarter" },
        { T::addToReadinglist, "" },
        { T::addTabsToBookmarks, "" },
        { T::createQRCode, "" },
        { T::createPrivateTab, "tabs: /b* /c -> /b /c about:blank*~" },
        { T::pauseMediaPlayback, "" },
        { T::fillForm, "services:  -> fillForm" },
        { T::saveForm, "services:  -> requestFormData" },
        { T::openInBrowser, "opened:  -> {b}", { .address = other("/b") } },
        // The headless engine does not say what a page is: a page or PDF save fetches the page
        // again and keeps it as it comes. Without a WebDAV server nothing is sent.
        { T::savePageWebDAV, "scripts:  -> mimeType()" },
        { T::savePageDropbox, "presented:  -> platform::AlertController; scripts:  -> mimeType()" },
        { T::savePageDownloads, "downloads:  -> B.html; scripts:  -> mimeType()" },
        { T::savePDFWebDAV, "scripts:  -> mimeType()" },
        { T::savePDFDropbox, "presented:  -> platform::AlertController; scripts:  -> mimeType()" },
        { T::savePDFDownloads, "downloads:  -> B.html; scripts:  -> mimeType()" },
        { T::saveScreenshotWebDAV, "" },
        { T::saveScreenshotDropbox, "presented:  -> platform::AlertController" },
        { T::saveScreenshotDownloads, "downloads:  -> B.jpg" },
        { T::saveScreenshotAlbum, "album:  -> Picture.jpg" },
        { T::saveScreenshotClipboard, "pasteboard: - -> picture" },
        { T::searchPhoto, "tabs: /b* /c -> /b /c {search}*" },
        { T::blockPhoto, "" },
        { T::openPhotoInTab, "tabs: /b* /c -> /b /c /d*", { .address = other("/d") } },
        { T::savePhotoDownloads, "downloads:  -> picture.png", { .address = picture } },
        { T::savePhotoDropbox, "presented:  -> platform::AlertController", { .address = picture } },
        { T::savePhotoWebDAV, "", { .address = picture } },
        { T::savePhotoClipboard, "pasteboard: - -> picture", { .address = picture } },
        { T::savePhotoAlbum, "album:  -> Picture.jpg", { .address = picture } },
        { T::savePhotoAddressClipboard, "pasteboard: - -> {b}" },
        { T::scanPhoto, "" },
        { T::openInTab, "tabs: /b* /c -> /b /c /d*~", { .address = other("/d"), .isPrivate = true } },
        { T::openInBackgroundTab, "tabs: /b* /c -> /b* /c /d", { .address = other("/d") } },
        { T::openInCurrentTab, "tabs: /b* /c -> /d* /c", { .address = other("/d"), .isPrivate = true } },
        { T::copyAddress, "pasteboard: - -> {d}", { .address = other("/d") } },
        { T::setHomepage, "presented:  -> platform::AlertController" },
        { T::addSearchEngine, "presented:  -> platform::AlertController; scripts:  -> getSearchEngines()" },
        { T::sslCertificates, "presented:  -> CertificatesChainViewController" },
        { T::twinBrowserSwap, "" },
        { T::twinBrowserHorizontal, "" },
        { T::twinBrowserH11, "" },
        { T::twinBrowserH21, "" },
        { T::twinBrowserH12, "" },
        { T::twinBrowserVertical, "" },
        { T::deleteHistory, "" },
        { T::deleteTabsHistory, "closedTabs: 1 -> 0", {}, [](auto& pane) { pane.closeTab(1, true, true, false); } },
        { T::deleteSearchHistory, "" },
        { T::deleteCache, "" },
        { T::deleteCookies, "" },
        { T::deleteWebStorage, "" },
        { T::deleteCacheCookiesStorageHistory, "" },
        { T::sharesheet, "presented:  -> PopupMenuController; scripts:  -> getTextSelection()" },
        // Without a mail program only the user's default mail app takes a page.
        { T::shareByMail, "opened:  -> mailto:?subject=B&body=%0A{b_encoded}%0A", {}, useDefaultMailApp },
        { T::shareBySMS, "" },
        { T::sourceCode, "scripts:  -> showTintedSource(\"Source Code -- B\")" },
        { T::reloadWithoutFilters, "options: filters -> no filters" },
        { T::reloadImages, "options: filters -> filters, images" },
        { T::fixedSpace, "" },
        { T::flexibleSpace, "" },
        { T::rootMenu, "" },
        { T::sharingMenu, "" },
        { T::otherMenu, "" },
        { T::saveMenu, "" },
        { T::screenshotMenu, "" },
        { T::photoMenu, "" },
        { T::menu, "" },
        { T::login, "" },
        { T::separator, "" },
        { T::separatorLine, "" },
        { T::favIconMenu, "presented:  -> MenuController" },
        { T::backHistory, "" },
        { T::reloadMenu, "presented:  -> ReloadMenuViewController" },
        { T::forwardHistory, "" },
        { T::twinMenu, "" },
        { T::twinBrowserOn, "" },
        { T::twinBrowserOff, "" },
        { T::homepageMenu, "presented:  -> BookmarkContextualMenu" },
        { T::quickstarterMenu, "presented:  -> BookmarkContextualMenu" },
        { T::reloadFromOrigin, "" },
        { T::reloadStop, "tabs: /slow* /c -> /b* /c", {},
            [&](auto& pane) {
                // The same start as for stop: while a load is under way this command has to stop
                // it, not reload.
                pane.activeTab()->load(*WebURL::create(slowURL("/slow")));
                platform::RunLoop::main().runUntilIdle();
            } },
        { T::downloadVideo, "" },
        { T::downloadVideoAs, "presented:  -> platform::AlertController" },
        { T::sharesheetPhoto, "presented:  -> PopupMenuController", { .address = picture } },
        { T::sharePhotoByMail, "", { .address = picture } },
        { T::sharePhotoBySMS, "" },
        { T::openPhotoInBackground, "tabs: /b* /c -> /b* /c /d", { .address = other("/d") } },
        { T::firefoxBookmarks, "" },
        { T::firefoxHistory, "" },
        { T::openInTwinInTab, "" },
        { T::openInTwinInBackgroundTab, "" },
        { T::tabGroups, "presented:  -> TabGroupsController" },
        { T::createTabGroup, "presented:  -> platform::AlertController" },
        { T::addToMenu, "" },
        { T::openInMenu, "" },
        { T::deleteMenu, "" },
        { T::addSiteException, "" },
        { T::fontsizeIncrease, "zoom: 100 -> 105" },
        { T::fontsizeDecrease, "zoom: 100 -> 95" },
        { T::fontsizeReset, "zoom: 120 -> 100", {}, [](auto& pane) { pane.activeTab()->setTextSize(120); } },
        { T::scrollLineUp, "offset: 100,1000 -> 100,956", {}, scrolled },
        { T::scrollLineDown, "offset: 100,1000 -> 100,1044", {}, scrolled },
        { T::focusOtherTwin, "" },
        { T::darkmodeMenu, "" },
        { T::scrollLeft, "offset: 100,1000 -> 56,1000", {}, scrolled },
        { T::scrollRight, "offset: 100,1000 -> 144,1000", {}, scrolled },
        { T::zoomIn, "scale: 1.00 -> 1.10", {}, zoomable },
        { T::zoomOut, "scale: 1.00 -> 0.91", {}, zoomable },
        { T::bookmarkList, "" },
        { T::linkList, "" },
        { T::tabsList, "" },
        { T::toggleJavaScript, "canUseJavaScript: on -> off" },
        { T::openInApp, "opened:  -> {b}" },
        { T::filterSettings, "presented:  -> CollectionViewController" },
        { T::endSession, "" },
        { T::reopenLastClosedTab, "closedTabs: 1 -> 0; tabs: /b* -> /b /c*", {},
            [](auto& pane) { pane.closeTab(1, true, true, false); } },
        { T::closeOtherTabs, "closedTabs: 0 -> 1; tabs: /b* /c -> /b*" },
        { T::openInPrivateTab, "tabs: /b* /c -> /b /c /d*~", { .address = other("/d") } },
        { T::pageInfo, "presented:  -> PageInfoViewController; scripts:  -> document.body.innerText" },
        { T::openInTabGroup, "presented:  -> platform::AlertController" },
        { T::openInBackgroundTabGroup, "presented:  -> platform::AlertController" },
        { T::textSelectionCopy, "" },
        { T::textSelectionTranslateApple, "" },
        { T::textSelectionTranslateGoogle, "" },
        { T::textSelectionShare, "" },
        { T::textSelectionSearchSelection, "" },
        { T::textSelectionDefinition, "" },
        { T::textSelectionCopyPlusURL, "" },
        { T::textSelectionQRCode, "" },
        { T::textSelectionTextMarker, "" },
        { T::textSelectionSpeechOutput, "" },
        { T::removeAllTextMarkers, "markers: kept -> none; scripts:  -> removeAllTextMarkers()", {},
            [](auto& pane) {
                // setMarkers takes a pointer to the address, so it needs a named copy that lives
                // through the call. The marker stored here is what the row reads as kept before
                // the command and as none after it.
                auto address = pane.activeTab()->url();
                pane.user()->textMarkers().setMarkers(R"([{"text":"B","color":"red"}])", &*address);
            } },
        // The element under the last touch; without a panel to choose with, the page is put back.
        { T::hidePageElements,
            "scripts:  -> setupElementsForHiding(10,20) resetElementsForHiding(2); services:  -> hideElementPanel 2", {},
            [](auto& pane) { pane.activeTab()->setTouchPoint(platform::Point { 10, 20 }); } },
        { T::showAllHiddenPageElements, "scripts:  -> showAllHiddenElements(); services:  -> removeHiddenElements" },
        { T::textSelectionSelectAll, "scripts:  -> document.execCommand('selectAll');" },
        { T::textSelectionSelectBlock, "scripts:  -> selectTextBlock()" },
        { T::sendMail, "opened:  -> mailto:?subject=B&body=%0A{b_encoded}%0A", {}, useDefaultMailApp },
        { T::addContact, "" },
        { T::showOnMap, "" },
        { T::showDirections, "" },
        { T::searchAlbumPhoto, "presented:  -> platform::PhotoPickerViewController" },
        { T::newSceneSession, "presented:  -> platform::AlertController" },
        { T::deleteSceneSession, "presented:  -> platform::AlertController" },
        // Without the element's description nothing is asked.
        { T::autoClickButton, "" },
        { T::scrollBar, "" },
        { T::showFullscreenIcons, "" },
        { T::hideFullscreenIcons, "" },
        { T::openInVLC, "opened:  -> vlc://{host}/b" },
        { T::openInCalendar, "opened:  -> webcal://{host}/b" },
        { T::openInGoodreader, "opened:  -> g{b}" },
        { T::textSelectionSelectAllCopy, "pasteboard: - -> chosen text; scripts:  -> document.execCommand('selectAll'); getTextSelection()" },
        { T::textSelectionSelectBlockCopy, "pasteboard: - -> chosen text; scripts:  -> selectTextBlock() getTextSelection()" },
        { T::tabsContextMenu, "presented:  -> PopupMenuController" },
        { T::tabsCreateMenu, "presented:  -> PopupMenuController" },
        { T::exitApp, "exit:  -> 0" },
        { T::none, "" },
    };
    // Ends the test before the first row if the table is too short or too long, since the loop
    // indexes allCases with the row's number.
    ASSERT_EQ(rows.size(), ToolbarItemType::allCases().size());
    // Leaves the host and port for the rows that expect another scheme in front of them. The
    // prefix is cut by its length alone, so url has to return addresses that begin with it;
    // pop_back then drops the closing slash.
    auto host = url("/").substr(std::string_view("http://").size());
    host.pop_back();
    // The reverse image search of the page, as the search engines' table gives it.
    auto page = other("/b");
    // Takes a pointer, hence the named variable above. As the expected value comes from
    // imageSearchURL itself, the searchPhoto row checks that the command opens that address in a
    // new tab, not how the address is made up.
    auto searchAddress = imageSearchURL(&*page)->absoluteString();
    for (std::size_t index = 0; index < rows.size(); ++index) {
        auto& row = rows[index];
        ASSERT_EQ(row.command, ToolbarItemType::allCases()[index]) << "rows follow the commands' order";
        SCOPED_TRACE(row.command.listTitle());
        // Each row starts from the standard text size: a size a row stored for the site is its own.
        user().textSizes().removeAllItems();
        auto pane = twoTabPane();
        // After the pane is built and before setUp, so that closedTabs starts at 0 and a tab
        // closed by setUp counts as exactly 1.
        user().tabsHistory().removeAllItems();
        if (row.setUp)
            row.setUp(*pane);
        // These records collect from row to row. Clearing them after setUp also drops what
        // building the pane and setUp added, so that only the command's own calls, scripts and
        // opened addresses are left to compare.
        m_services.calls.clear();
        m_opener.opened.clear();
        m_exits.clear();
        m_clientScripts.clear();
        platform::Pasteboard::general().clear();
        emptySaveFolders();
        auto before = snapshot(*pane);
        pane->performAction(row.command, row.arguments);
        // The options a command gives the load it starts last only until that load ends, and a
        // reload sent again with the privacy headers starts 50 ms later, while the loop runs:
        // they are read as the command leaves them.
        auto options = snapshot(*pane)["options"];
        // The state as it is now, except that options keeps the value read right after the
        // command. The wait and the final check both use it, so they judge by the same rule.
        auto observed = [&] {
            auto state = snapshot(*pane);
            // Writing options into a snapshot that has none would add an entry, and with it a
            // difference that the command did not make.
            if (state.contains("options"))
                state["options"] = options;
            return state;
        };
        settle(*pane);
        // The pattern comes from the table, so fmt cannot check it at compile time and needs
        // fmt::runtime. Arguments are matched by name and unused ones are ignored; a brace meant
        // literally in a row would have to be doubled.
        auto expected = fmt::format(fmt::runtime(row.expected), fmt::arg("b", url("/b")),
            fmt::arg("b_encoded", mailEncoded(url("/b"))), fmt::arg("picture_encoded", mailEncoded(slowURL("/picture.png"))),
            fmt::arg("d", url("/d")), fmt::arg("host", host), fmt::arg("search", searchAddress));
        // Some effects follow a fetch: they come when its answer has arrived.
        runUntil([&] { return difference(before, observed()) == expected; }, 5);
        // A row that expects no change passes the wait at once if there is none. One whose effect
        // never comes ends up here after the time limit, and the state is read again so that the
        // failure shows it.
        auto after = observed();
        EXPECT_EQ(difference(before, after), expected) << "command " << row.command.rawValue();
        // Closed first, so that the pane is torn down with nothing presented over it.
        if (auto* presented = pane->presentedViewController())
            presented->dismiss(false);
        pane->tearDown();
    }
}

// The command asks in an alert whether the click should be kept for the page or for its whole
// domain. Each round taps one of the three actions and reads the stored rule back; Cancel must
// leave the list empty.
TEST_F(BrowserWindowCommandsTest, AnAutoClickButtonIsKeptForThePageOrItsDomainAsThePersonChooses)
{
    const std::string button = "BUTTON§§§Accept";
    struct Case {
        int answer; // 0 the page, 1 the domain, 2 Cancel
        // The filter that the stored rule must carry, or nothing where no rule may be stored.
        std::optional<std::string> pattern;
    };
    auto page = *platform::URL::create(url("/b"));
    const Case cases[] = {
        { 0, "*://" + *page.host() + "/b" },
        { 1, "*://" + *page.host() + "/*" },
        { 2, std::nullopt },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.answer);
        // A rule left from the round before would upset the counts of 0 and 1 below.
        user().autoClick().removeAllItems();
        auto pane = twoTabPane();
        pane->performAction(ToolbarItemType::autoClickButton, { .text = button });
        // Also null when something other than an alert is presented, hence the assertion before
        // its use.
        auto* alert = dynamic_cast<platform::AlertController*>(pane->presentedViewController());
        ASSERT_NE(alert, nullptr);
        ASSERT_EQ(alert->actions().size(), 3u) << "page, domain and Cancel";
        // The answer is an index into the alert's actions, so this relies on the order page,
        // domain, Cancel.
        alert->tapAction(*alert->actions()[test.answer]);
        settle(*pane);
        if (!test.pattern) {
            EXPECT_EQ(user().autoClick().count(), 0);
        } else {
            ASSERT_EQ(user().autoClick().count(), 1);
            auto rule = *user().autoClick().item(0);
            EXPECT_EQ(*rule["filter"].string(), *test.pattern);
            // The value must be a list whose first entry is the button's text, unchanged. The
            // assertion keeps the next line from dereferencing a value of another kind.
            ASSERT_TRUE(rule["value"].array());
            EXPECT_EQ(*(*rule["value"].array())[0].string(), button);
        }
        pane->tearDown();
    }
}

// Gives all sites one look, opens the menu, picks another and checks three results: darkening is
// switched on, the choice holds for this page's site while another keeps the old look, and the
// open tab changes at once.
TEST_F(BrowserWindowCommandsTest, TheDarkModeMenuMarksThePagesLookAndStoresTheChosenOneForItsSite)
{
    // The user's own dark modes, as the app answers the menu.
    AppTabServices services;
    // Set before the pane is built, so that its tabs can be answered by these services from the
    // start.
    TabServices::setCurrent(&services);
    auto pane = twoTabPane();
    auto page = *pane->activeTab()->url();
    // The filter leaves scheme, host and path open, so mode 4 is the page's look when the menu
    // opens and entry 4 has to be the marked one.
    user().darkModes().appendItem({ { "filter", "*://*" }, { "mode", 4 } });
    pane->performAction(ToolbarItemType::darkmodeMenu, {});
    auto* navigation = dynamic_cast<platform::NavigationController*>(pane->presentedViewController());
    // The menu may be presented inside a navigation controller or by itself, and both are
    // accepted. If neither holds one, the cast gives null and the next assertion ends the test.
    auto* menu = dynamic_cast<PopupMenuController*>(navigation ? navigation->topViewController() : pane->presentedViewController());
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->items().size(), 7u);
    EXPECT_EQ(menu->items()[4].title, localizedString("Sepia"));
    EXPECT_EQ(menu->selection(), PopupMenuController::Selection(4)) << "the look that applies to the page";
    // Section 0, row 2: the row's number is also the mode's number, which is why mode 2 is
    // expected for the page below.
    menu->tableView().userTapRow({ 0, 2 });
    settle(*pane);
    EXPECT_TRUE(settings().darkMode()) << "choosing a look switches darkening on";
    EXPECT_EQ(user().darkModes().modeForURL(page), 2);
    // The general rule must survive the choice, so an address on another host still gets 4.
    EXPECT_EQ(user().darkModes().modeForURL(*platform::URL::create("https://other.example/")), 4);
    // The look reaches the page as a script, so one script holding this filter among those
    // recorded is enough.
    EXPECT_NE(std::ranges::find_if(m_clientScripts, [](auto& script) { return script.find("invert(100%)") != std::string::npos; }),
        m_clientScripts.end())
        << "the tab shows the new look at once";
    pane->tearDown();
}

// The command takes a picture's address and shows the scanner screen with the text found in it.
// The tab moves only after the screen's open action, which the test calls itself.
TEST_F(BrowserWindowCommandsTest, ScanningAPagesQRPictureOpensTheAddressItHolds)
{
    installSettingsScreens();
    auto pane = twoTabPane();
    pane->performAction(ToolbarItemType::scanPhoto, { .address = platform::URL::create(slowURL("/code.png")) });
    QRCodeScannerViewController* scanner = nullptr;
    // The picture has to arrive first, so the presented screen is looked up again on each turn.
    // The lambda leaves what it found in scanner, which is valid only while that screen is
    // presented.
    ASSERT_TRUE(runUntil([&] {
        settle(*pane);
        auto* presented = pane->presentedViewController();
        if (auto* navigation = dynamic_cast<platform::NavigationController*>(presented))
            presented = navigation->topViewController();
        scanner = dynamic_cast<QRCodeScannerViewController*>(presented);
        return scanner != nullptr;
    }, 5));
    EXPECT_EQ(scanner->resultText(), url("/d"));
    scanner->openAction();
    EXPECT_TRUE(runUntil([&] { return pane->activeTab()->url() && pane->activeTab()->url()->absoluteString() == url("/d"); }, 5));
    // These hooks are not part of the pane and would stay in place for the tests that follow, so
    // they are emptied here.
    commandScreenMakers() = {};
    qrCodeScannerOpener() = {};
    BrowserTabView::setPrintRendererMaker({});
    pane->tearDown();
}

// The keyboard bar's QR key and the form-fill panel's scan button open the app's scanner over the
// pane; what it reads goes into the edited field or into the page's focused field.
TEST_F(BrowserWindowCommandsTest, TheKeyboardBarAndTheFormFillPanelInsertWhatTheScannerReads)
{
    // Installs the real screens before a key can ask for one; the resets at the end of the test
    // take them out again.
    installSettingsScreens();
    auto pane = twoTabPane();
    // Settles first, since presenting may need a turn of the loop, then looks inside a navigation
    // controller if there is one. Gives null when nothing is presented or the screen is no
    // scanner, so callers assert before they use it.
    auto presentedScanner = [&]() -> QRCodeScannerViewController* {
        settle(*pane);
        auto* presented = pane->presentedViewController();
        if (auto* navigation = dynamic_cast<platform::NavigationController*>(presented))
            presented = navigation->topViewController();
        return dynamic_cast<QRCodeScannerViewController*>(presented);
    };
    struct Case {
        const char* code;
        const char* text;
    };
    // Both rounds start from a field that holds "before". The first code is taken as an address
    // and completed with a scheme; the second is not one and goes in unchanged.
    const Case cases[] = {
        { "www.example.org/a", "https://www.example.org/a" }, // an address replaces the whole text
        { "two words", "beforetwo words" }, // a text goes in at the caret
    };
    for (const auto& test : cases) {
        auto field = std::make_shared<platform::TextField>();
        field->setText("before");
        // Position 6 and length 0 put the caret right behind the six letters of "before", so plain
        // text is added at the end. An address ignores the caret.
        field->setSelectedRange({ 6, 0 });
        auto bar = KeyboardAccessoryView::make({ "#qrcode#" }, field);
        pane->view().addSubview(field);
        pane->view().addSubview(bar);
        // The cast to a reference throws if the view with this tag is not a button, which ends the
        // test here. The bar was made with a single key, so tag 1 is that key.
        auto& key = dynamic_cast<platform::Button&>(*bar->viewWithTag(1));
        bar->keyTapped(key);
        auto* scanner = presentedScanner();
        ASSERT_NE(scanner, nullptr) << test.code;
        // The edited field is the app's own, so this scanner may take the keyboard; the one opened
        // for a field of the page, further down, must not.
        EXPECT_TRUE(scanner->canBecomeFirstResponder());
        auto* popover = pane->presentedViewController()->popoverPresentationController();
        ASSERT_NE(popover, nullptr);
        EXPECT_EQ(popover->sourceView(), &key);
        // Hands the text over as if the camera had recognized a code; openAction then confirms it
        // as a person would.
        scanner->didOutputMachineReadableCodes({ test.code });
        scanner->openAction();
        settle(*pane);
        EXPECT_EQ(field->text(), test.text) << test.code;
        // The scanner must have closed by itself, or the next round would find the old one still
        // presented.
        EXPECT_EQ(pane->presentedViewController(), nullptr);
        // The rounds share one pane, so each takes its views out again and the next starts without
        // an old bar or field in it.
        bar->removeFromSuperview();
        field->removeFromSuperview();
    }

    auto button = std::make_shared<platform::Button>();
    pane->view().addSubview(button);
    // The check further down compares the complete list of scripts, so those run up to now must be
    // gone.
    m_clientScripts.clear();
    // Index 0 has to open the scanner, with the button passed along as its source. Here no text
    // field of the app is involved; the result goes to the page.
    pane->performFormFillButton(0, button.get());
    auto* scanner = presentedScanner();
    ASSERT_NE(scanner, nullptr);
    EXPECT_FALSE(scanner->canBecomeFirstResponder()) << "the page's field keeps the keyboard";
    // The quotes are the edge case: put into the script as they are, they would end its string
    // literal too early.
    scanner->didOutputMachineReadableCodes({ "www.example.org \"quoted\"" });
    EXPECT_EQ(scanner->openButton().currentTitle(), "Insert");
    scanner->openAction();
    settle(*pane);
    // The text goes in as it was read, with the quotes escaped and no scheme added, and becomes
    // the whole value of the element that has the focus.
    EXPECT_EQ(m_clientScripts, std::vector<std::string> { "document.activeElement.value = \"www.example.org \\\"quoted\\\"\"" });
    // Emptied as in the scan test, so that the screens installed at the top do not reach other
    // tests.
    qrCodeScannerOpener() = {};
    commandScreenMakers() = {};
    BrowserTabView::setPrintRendererMaker({});
    pane->tearDown();
}

} // namespace vu::test
