/*
 * Turns a command value into what the interface shows for it: localized titles, icon names, an
 * image, a minimum width, and whether it opens further choices or can act on a link or image
 * address. Titles and icon names come from one constant table whose rows are found by arithmetic
 * on the raw value, so row order is part of the lookup and is checked while compiling. The tab
 * counter bypasses the table and builds longer lists, one entry per tab count. The remaining
 * answers are switches over the command, with a default for commands not listed. Nothing here
 * depends on a pane or tab, and the only data built at run time and kept is the list of commands.
 */
#include "commands/ToolbarItemType.h"

#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

namespace vu {

namespace {

// What a command shows: up to two title keys and up to two icon names. No title key means
// the command has no title of its own; no icon name means it shares the fallback icons.
// The tab counter and the translation commands build their lists in code.
struct Description {
    // The lookup goes by position and doesn't read this field. It serves the compile-time order
    // check and supplies the values of allCases().
    ToolbarItemType::Case type;
    // An unused slot stays an empty view, which titles() skips. The views point at string
    // literals, so they stay valid for the life of the program.
    std::array<std::string_view, 2> titleKeys;
    // A second name is either the icon of another state, as with pin and pin.slash for pinTab, or
    // a substitute for a missing first symbol, as with photo behind photo.badge.plus. The number
    // of icons need not match the number of titles: toggleImages has one title and two icons,
    // toggleJavaScript two titles and one icon.
    std::array<std::string_view, 2> iconNames;
};

// Rows must stand in the order of the raw values, without gaps: 0 to 170, then 8000 to 8032, then
// exitApp and none, which makes 171 + 33 + 2 = 206. The titles of tabs and of the two translation
// commands are not read from here, nor are the icons of tabs; the icons of the translation
// commands are.
constexpr std::array<Description, 206> kDescriptions { {
    { ToolbarItemType::addressField, { "AddressField" }, { "rectangle.and.pencil.and.ellipsis" } },
    { ToolbarItemType::addressButton, { "AddressButton" }, { "network" } },
    { ToolbarItemType::searchField, { "SearchField" }, { "rectangle.and.pencil.and.ellipsis" } },
    { ToolbarItemType::searchButton, { "SearchButton" }, { "magnifyingglass" } },
    { ToolbarItemType::inpageSearch, { "InPageSearch" }, { "doc.text.magnifyingglass" } },
    { ToolbarItemType::tabs, { "Tabs" }, { "square" } },
    { ToolbarItemType::createTab, { "NewTab" }, { "plus.square.on.square" } },
    { ToolbarItemType::closeTab, { "CloseTab" }, { "xmark.square" } },
    { ToolbarItemType::nextTab, { "NextTab" }, { "greaterthan.square" } },
    { ToolbarItemType::previousTab, { "PreviousTab" }, { "lessthan.square" } },
    { ToolbarItemType::back, { "Back" }, { "chevron.backward" } },
    { ToolbarItemType::forward, { "Forward" }, { "chevron.forward" } },
    { ToolbarItemType::homepage, { "Homepage" }, { "house" } },
    { ToolbarItemType::favorites, { "Favorites" }, { "star" } },
    { ToolbarItemType::favoritesButton, { "FavoritesButton" }, { "star" } },
    { ToolbarItemType::bookmarks, { "Bookmarks" }, { "book" } },
    { ToolbarItemType::history, { "History" }, { "clock" } },
    { ToolbarItemType::quickstarter, { "Quickstarter" }, { "square.grid.3x3" } },
    { ToolbarItemType::readingList, { "ReadingList" }, { "eyeglasses" } },
    { ToolbarItemType::readNow, { "ReadNow" }, { "binoculars" } },
    { ToolbarItemType::RSSFeeds, { "RSSFeeds" }, { "wave.3.forward" } },
    { ToolbarItemType::settings, { "Settings" }, { "gearshape" } },
    { ToolbarItemType::action, { "ActionMenu" }, { "square.and.arrow.up" } },
    { ToolbarItemType::downloads, { "Downloads" }, { "arrow.down.circle", "arrow.down.circle.progress" } },
    { ToolbarItemType::download, { "Download" }, { "arrow.down.circle" } },
    { ToolbarItemType::downloadAs, { "DownloadAs" }, { "arrow.down.circle" } },
    { ToolbarItemType::modules, { "Modules" }, { "puzzlepiece" } },
    { ToolbarItemType::filters, { "FiltersOff", "FiltersOn" }, { "xmark.shield", "checkmark.shield" } },
    { ToolbarItemType::darkmode, { "DarkModeOff", "DarkModeOn" }, { "moon", "moon.fill" } },
    { ToolbarItemType::fullscreen, { "EnableFullscreen", "DisableFullscreen" }, { "arrow.up.left.and.arrow.down.right", "arrow.down.right.and.arrow.up.left" } },
    { ToolbarItemType::fullscreenMode, { "FullscreenMode" }, { "arrow.up.left.and.arrow.down.right" } },
    { ToolbarItemType::normalMode, { "NormalMode" }, { "arrow.down.right.and.arrow.up.left" } },
    { ToolbarItemType::logout, { "Logout" }, { "person.2" } },
    { ToolbarItemType::reload, { "Reload" }, { "arrow.counterclockwise" } },
    { ToolbarItemType::stop, { "Stop" }, { "xmark.app" } },
    { ToolbarItemType::brightness, { "Brightness" }, { "sun.max" } },
    { ToolbarItemType::toggleImages, { "ToggleImages" }, { "photo.on.rectangle", "rectangle.on.rectangle.slash" } },
    { ToolbarItemType::openWebSite, { "OpenWebSite" }, { "globe" } },
    { ToolbarItemType::openModule, { "OpenModule" }, { "puzzlepiece" } },
    { ToolbarItemType::scrollToTop, { "ScrollToTop" }, { "arrow.up.to.line" } },
    { ToolbarItemType::scrollToBottom, { "ScrollToBottom" }, { "arrow.down.to.line" } },
    { ToolbarItemType::scrollPageUp, { "ScrollPageUp" }, { "arrow.up" } },
    { ToolbarItemType::scrollPageDown, { "ScrollPageDown" }, { "arrow.down" } },
    { ToolbarItemType::fontsize, { "TextSize" }, { "textformat.size" } },
    { ToolbarItemType::browserId, { "BrowserId" }, { "square.and.at.rectangle" } },
    { ToolbarItemType::print, { "Print" }, { "printer" } },
    { ToolbarItemType::privateMode, { "PrivateModeOn", "PrivateModeOff" }, { "hand.raised", "hand.raised.slash" } },
    { ToolbarItemType::pinTab, { "PinTab", "UnpinTab" }, { "pin", "pin.slash" } },
    { ToolbarItemType::twinBrowser, { "TwinModeOn", "TwinModeOff" }, { "square.split.2x1", "square.slash" } },
    { ToolbarItemType::scanBarcode, { "QRCodeScanner" }, { "qrcode.viewfinder" } },
    { ToolbarItemType::addToBookmarks, { "AddToBookmarks" }, { "plus.circle" } },
    { ToolbarItemType::addToWidget, { "AddToWidget" }, { "plus.circle" } },
    { ToolbarItemType::addToQuickstarter, { "AddToQuickstarter" }, { "plus.circle" } },
    { ToolbarItemType::addToReadinglist, { "AddToReadinglist" }, { "plus.circle" } },
    { ToolbarItemType::addTabsToBookmarks, { "AddTabsToBookmarks" }, { "plus.circle" } },
    { ToolbarItemType::createQRCode, { "CreateQRCode" }, { "qrcode" } },
    { ToolbarItemType::createPrivateTab, { "NewPrivateTab" }, { "plus.square.fill.on.square.fill" } },
    { ToolbarItemType::pauseMediaPlayback, { "PauseMediaPlayback" }, { "pause.circle" } },
    { ToolbarItemType::fillForm, { "FillForm" }, { "rectangle.and.pencil.and.ellipsis" } },
    { ToolbarItemType::saveForm, { "SaveForm" }, { "plus.square" } },
    { ToolbarItemType::openInBrowser, { "OpenInBrowser" }, { "safari" } },
    { ToolbarItemType::savePageWebDAV, { "SavePageWebDAV" }, { "arrow.up.doc" } },
    { ToolbarItemType::savePageDropbox, { "SavePageDropbox" }, { "arrow.up.doc" } },
    { ToolbarItemType::savePageDownloads, { "SavePageDownloads" }, { "doc.badge.plus" } },
    { ToolbarItemType::savePDFWebDAV, { "SavePDFWebDAV" }, { "arrow.up.doc" } },
    { ToolbarItemType::savePDFDropbox, { "SavePDFDropbox" }, { "arrow.up.doc" } },
    { ToolbarItemType::savePDFDownloads, { "SavePDFDownloads" }, { "doc.badge.plus" } },
    { ToolbarItemType::saveScreenshotWebDAV, { "SaveScreenshotWebDAV" }, { "photo.badge.arrow.down", "photo" } },
    { ToolbarItemType::saveScreenshotDropbox, { "SaveScreenshotDropbox" }, { "photo.badge.arrow.down", "photo" } },
    { ToolbarItemType::saveScreenshotDownloads, { "SaveScreenshotDownloads" }, { "photo.badge.plus", "photo" } },
    { ToolbarItemType::saveScreenshotAlbum, { "SaveScreenshotAlbum" }, { "photo.badge.checkmark", "photo" } },
    { ToolbarItemType::saveScreenshotClipboard, { "SaveScreenshotClipboard" }, { "photo.on.rectangle" } },
    { ToolbarItemType::searchPhoto, { "SearchPhoto" }, { "magnifyingglass" } },
    { ToolbarItemType::blockPhoto, { "BlockPhoto" }, { "xmark.shield" } },
    { ToolbarItemType::openPhotoInTab, { "OpenPhotoInTab" }, { "square.on.square.dashed" } },
    { ToolbarItemType::savePhotoDownloads, { "SavePhotoDownloads" }, { "photo.badge.plus", "photo" } },
    { ToolbarItemType::savePhotoDropbox, { "SavePhotoDropbox" }, { "photo.badge.arrow.down", "photo" } },
    { ToolbarItemType::savePhotoWebDAV, { "SavePhotoWebDAV" }, { "photo.badge.arrow.down", "photo" } },
    { ToolbarItemType::savePhotoClipboard, { "SavePhotoClipboard" }, { "doc.on.clipboard" } },
    { ToolbarItemType::savePhotoAlbum, { "SavePhotoAlbum" }, { "photo.badge.checkmark", "photo" } },
    { ToolbarItemType::savePhotoAddressClipboard, { "SavePhotoAddressClipboard" }, { "doc.on.clipboard" } },
    { ToolbarItemType::scanPhoto, { "ScanPhoto" }, { "qrcode.viewfinder" } },
    { ToolbarItemType::openInTab, { "OpenInTab" }, { "square.on.square" } },
    { ToolbarItemType::openInBackgroundTab, { "OpenInBackgroundTab" }, { "square.on.square" } },
    { ToolbarItemType::openInCurrentTab, { "OpenInCurrentTab" }, { "square" } },
    { ToolbarItemType::copyAddress, { "CopyAddress" }, { "doc.on.clipboard" } },
    { ToolbarItemType::setHomepage, { "SetHomepage" }, { "house.circle" } },
    { ToolbarItemType::addSearchEngine, { "AddSearchEngine" }, { "magnifyingglass.circle" } },
    { ToolbarItemType::sslCertificates, { "Certificates" }, { "lock" } },
    { ToolbarItemType::twinBrowserSwap, { "TwinModeSwap" }, { "square.split.2x1" } },
    { ToolbarItemType::twinBrowserHorizontal, { "TwinModeHorizontal" }, { "square.split.2x1" } },
    { ToolbarItemType::twinBrowserH11, { "TwinModeHorizontal11" }, { "square.split.2x1" } },
    { ToolbarItemType::twinBrowserH21, { "TwinModeHorizontal21" }, { "square.split.2x1" } },
    { ToolbarItemType::twinBrowserH12, { "TwinModeHorizontal12" }, { "square.split.2x1" } },
    { ToolbarItemType::twinBrowserVertical, { "TwinModeVertical" }, { "square.split.1x2" } },
    { ToolbarItemType::deleteHistory, { "DeleteHistory" }, { "trash.circle" } },
    { ToolbarItemType::deleteTabsHistory, { "DeleteTabsHistory" }, { "trash.circle" } },
    { ToolbarItemType::deleteSearchHistory, { "DeleteSearchHistory" }, { "trash.circle" } },
    { ToolbarItemType::deleteCache, { "DeleteCache" }, { "trash.circle" } },
    { ToolbarItemType::deleteCookies, { "DeleteCookies" }, { "trash.circle" } },
    { ToolbarItemType::deleteWebStorage, { "DeleteWebStorage" }, { "trash.circle" } },
    { ToolbarItemType::deleteCacheCookiesStorageHistory, { "DeleteCacheCookiesStorageHistory" }, { "trash.circle" } },
    { ToolbarItemType::sharesheet, { "Sharesheet" }, { "square.and.arrow.up.fill" } },
    { ToolbarItemType::shareByMail, { "ShareByMail" }, { "envelope" } },
    { ToolbarItemType::shareBySMS, { "ShareBySMS" }, { "text.bubble" } },
    { ToolbarItemType::sourceCode, { "SourceCode" }, { "doc.plaintext" } },
    { ToolbarItemType::reloadWithoutFilters, { "ReloadWithoutFilters" }, { "shield.slash" } },
    { ToolbarItemType::reloadImages, { "ReloadImages" }, { "photo" } },
    { ToolbarItemType::fixedSpace, { "FixedSpace" }, { "square.dashed" } },
    { ToolbarItemType::flexibleSpace, { "FlexibleSpace" }, { "arrow.left.and.right.square" } },
    { ToolbarItemType::rootMenu, { "RootMenu" }, { "filemenu.and.selection" } },
    { ToolbarItemType::sharingMenu, { "Sharing" }, { "filemenu.and.selection" } },
    { ToolbarItemType::otherMenu, { "Other…" }, { "filemenu.and.selection" } },
    { ToolbarItemType::saveMenu, { "Save" }, { "filemenu.and.selection" } },
    { ToolbarItemType::screenshotMenu, { "Screenshot…" }, { "filemenu.and.selection" } },
    { ToolbarItemType::photoMenu, { "Photo" }, { "filemenu.and.selection" } },
    { ToolbarItemType::menu, { "Menu" }, { "ellipsis.circle" } },
    { ToolbarItemType::login, { "Login" }, { "person.2" } },
    { ToolbarItemType::separator, {}, { "square.dotted", "square.dashed" } },
    { ToolbarItemType::separatorLine, { "SeparatorLine" }, { "minus" } },
    { ToolbarItemType::favIconMenu, { "FavIconMenu" }, { "square.dotted", "square.dashed" } },
    { ToolbarItemType::backHistory, {}, { "square.dotted", "square.dashed" } },
    { ToolbarItemType::reloadMenu, {}, { "square.dotted", "square.dashed" } },
    { ToolbarItemType::forwardHistory, {}, { "square.dotted", "square.dashed" } },
    { ToolbarItemType::twinMenu, {}, { "square.dotted", "square.dashed" } },
    { ToolbarItemType::twinBrowserOn, { "TwinModeOn" }, { "square.split.2x1" } },
    { ToolbarItemType::twinBrowserOff, { "TwinModeOff" }, { "square.slash" } },
    { ToolbarItemType::homepageMenu, {}, { "square.dotted", "square.dashed" } },
    { ToolbarItemType::quickstarterMenu, {}, { "square.dotted", "square.dashed" } },
    { ToolbarItemType::reloadFromOrigin, { "ReloadFromOrigin" }, { "arrow.counterclockwise" } },
    { ToolbarItemType::reloadStop, {}, { "square.dotted", "square.dashed" } },
    { ToolbarItemType::downloadVideo, { "DownloadVideo" }, { "arrow.down.circle" } },
    { ToolbarItemType::downloadVideoAs, { "DownloadVideoAs" }, { "arrow.down.circle" } },
    { ToolbarItemType::sharesheetPhoto, { "SharesheetPhoto" }, { "square.and.arrow.up.fill" } },
    { ToolbarItemType::sharePhotoByMail, { "SharePhotoByMail" }, { "envelope" } },
    { ToolbarItemType::sharePhotoBySMS, { "SharePhotoBySMS" }, { "text.bubble" } },
    { ToolbarItemType::openPhotoInBackground, { "OpenPhotoInBackgroundTab" }, { "square.on.square.dashed" } },
    { ToolbarItemType::firefoxBookmarks, {}, { "square.dotted", "square.dashed" } },
    { ToolbarItemType::firefoxHistory, {}, { "square.dotted", "square.dashed" } },
    { ToolbarItemType::openInTwinInTab, { "OpenInTwinInTab" }, { "square.on.square" } },
    { ToolbarItemType::openInTwinInBackgroundTab, { "OpenInTwinInBackgroundTab" }, { "square.on.square" } },
    { ToolbarItemType::tabGroups, { "TabGroups" }, { "square.stack" } },
    { ToolbarItemType::createTabGroup, { "AddGroupFromTabs" }, { "plus.square.on.square" } },
    { ToolbarItemType::addToMenu, { "AddTo" }, { "filemenu.and.selection" } },
    { ToolbarItemType::openInMenu, { "OpenIn" }, { "filemenu.and.selection" } },
    { ToolbarItemType::deleteMenu, { "Delete…" }, { "filemenu.and.selection" } },
    { ToolbarItemType::addSiteException, { "AddSiteException" }, { "xmark.shield" } },
    { ToolbarItemType::fontsizeIncrease, { "IncreaseFontSize" }, { "textformat.size" } },
    { ToolbarItemType::fontsizeDecrease, { "DecreaseFontSize" }, { "textformat.size" } },
    { ToolbarItemType::fontsizeReset, { "ResetFontSize" }, { "textformat.size" } },
    { ToolbarItemType::scrollLineUp, { "ScrollLineUp" }, { "arrow.up" } },
    { ToolbarItemType::scrollLineDown, { "ScrollLineDown" }, { "arrow.down" } },
    { ToolbarItemType::focusOtherTwin, { "ChangeTwinFocus" }, { "square.and.line.vertical.and.square" } },
    { ToolbarItemType::darkmodeMenu, {}, { "square.dotted", "square.dashed" } },
    { ToolbarItemType::scrollLeft, { "ScrollLeft" }, { "arrow.left" } },
    { ToolbarItemType::scrollRight, { "ScrollRight" }, { "arrow.right" } },
    { ToolbarItemType::zoomIn, { "ZoomIn" }, { "plus.magnifyingglass" } },
    { ToolbarItemType::zoomOut, { "ZoomOut" }, { "minus.magnifyingglass" } },
    { ToolbarItemType::bookmarkList, {}, { "square.dotted", "square.dashed" } },
    { ToolbarItemType::linkList, {}, { "square.dotted", "square.dashed" } },
    { ToolbarItemType::tabsList, {}, { "square.dotted", "square.dashed" } },
    { ToolbarItemType::toggleJavaScript, { "JavaScriptOn", "JavaScriptOff" }, { "curlybraces.square" } },
    { ToolbarItemType::openInApp, { "OpenInApp" }, { "app.badge" } },
    { ToolbarItemType::filterSettings, {}, { "square.dotted", "square.dashed" } },
    { ToolbarItemType::endSession, { "EndSession" }, { "rectangle.portrait.and.arrow.right" } },
    { ToolbarItemType::reopenLastClosedTab, { "ReopenLastClosedTab" }, { "square.dashed" } },
    { ToolbarItemType::closeOtherTabs, { "CloseOtherTabs" }, { "xmark.square" } },
    { ToolbarItemType::openInPrivateTab, { "OpenInPrivateTab" }, { "square.filled.on.square" } },
    { ToolbarItemType::pageInfo, { "PageInfo" }, { "info.circle" } },
    { ToolbarItemType::openInTabGroup, { "OpenInTabGroup" }, { "square.stack.fill" } },
    { ToolbarItemType::openInBackgroundTabGroup, { "OpenInBackgroundTabGroup" }, { "square.stack" } },
    { ToolbarItemType::textSelectionCopy, { "Copy" }, { "document.on.clipboard", "doc.on.clipboard" } },
    { ToolbarItemType::textSelectionTranslateApple, { "Translate" }, { "translate", "bubble.left.and.exclamationmark.bubble.right" } },
    { ToolbarItemType::textSelectionTranslateGoogle, { "Translate" }, { "bubble.left.and.text.bubble.right", "bubble.left.and.bubble.right" } },
    { ToolbarItemType::textSelectionShare, { "Sharing" }, { "square.and.arrow.up" } },
    { ToolbarItemType::textSelectionSearchSelection, { "SearchSelection" }, { "text.magnifyingglass" } },
    { ToolbarItemType::textSelectionDefinition, { "Definition" }, { "text.book.closed" } },
    { ToolbarItemType::textSelectionCopyPlusURL, { "CopyWithAddress" }, { "arrow.right.page.on.clipboard", "doc.badge.plus" } },
    { ToolbarItemType::textSelectionQRCode, { "QRCode" }, { "qrcode" } },
    { ToolbarItemType::textSelectionTextMarker, { "TextMarkers" }, { "highlighter" } },
    { ToolbarItemType::textSelectionSpeechOutput, { "SpeechOutput" }, { "waveform" } },
    { ToolbarItemType::removeAllTextMarkers, { "RemoveTextMarkers", "RemoveTextMarker" }, { "eraser.line.dashed", "pencil.slash" } },
    { ToolbarItemType::hidePageElements, { "HidePageElements", "Hide" }, { "eye.slash" } },
    { ToolbarItemType::showAllHiddenPageElements, { "ShowHiddenPageElements" }, { "eye" } },
    { ToolbarItemType::textSelectionSelectAll, { "SelectAll" }, { "squareshape.dotted.squareshape", "rectangle.dashed" } },
    { ToolbarItemType::textSelectionSelectBlock, { "SelectBlock" }, { "squareshape.squareshape.dotted", "square.dashed" } },
    { ToolbarItemType::sendMail, { "SendMail" }, { "envelope" } },
    { ToolbarItemType::addContact, { "AddContact" }, { "person.text.rectangle" } },
    { ToolbarItemType::showOnMap, { "ShowOnMap" }, { "map" } },
    { ToolbarItemType::showDirections, { "ShowDirections" }, { "arrow.triangle.turn.up.right.diamond" } },
    { ToolbarItemType::searchAlbumPhoto, { "SearchAlbumPhoto" }, { "sparkle.magnifyingglass" } },
    { ToolbarItemType::newSceneSession, { "CreateSceneSession" }, { "macwindow.badge.plus" } },
    { ToolbarItemType::deleteSceneSession, { "DeleteSceneSession" }, { "rectangle.slash" } },
    { ToolbarItemType::autoClickButton, { "AutoClickButton" }, { "cursorarrow.click" } },
    { ToolbarItemType::scrollBar, { "Scrollbar" }, { "arrow.up.and.down" } },
    { ToolbarItemType::showFullscreenIcons, { "ShowFullscreenIcons" }, { "circle", "circle.slash" } },
    { ToolbarItemType::hideFullscreenIcons, { "HideFullscreenIcons" }, { "circle", "circle.slash" } },
    { ToolbarItemType::openInVLC, { "OpenInVLC" }, { "v.square" } },
    { ToolbarItemType::openInCalendar, { "OpenInCalendar" }, { "calendar" } },
    { ToolbarItemType::openInGoodreader, { "OpenInGoodReader" }, { "g.square" } },
    { ToolbarItemType::textSelectionSelectAllCopy, { "SelectAllCopy" }, { "doc.badge.plus" } },
    { ToolbarItemType::textSelectionSelectBlockCopy, { "SelectBlockCopy" }, { "doc.fill.badge.plus" } },
    { ToolbarItemType::tabsContextMenu, { "Tabs" }, { "square" } },
    { ToolbarItemType::tabsCreateMenu, { "NewTab" }, { "plus.square.on.square" } },
    { ToolbarItemType::exitApp, { "ExitApp" }, { "figure.walk.motion" } },
    { ToolbarItemType::none, { "None" }, { "square.dotted", "square.dashed" } },
} };

// End of the first run of raw values, where the number is also the row. A command appended to that
// run must become the new end here, and the range tests in fromRawValue() and
// toolbarItemRawValues() name the same case.
constexpr int kLastIndexedRawValue = ToolbarItemType::openInBackgroundTabGroup;
// The second run starts at 8000, far above the end of the first, so its numbers have to be shifted
// down to reach their rows.
constexpr int kFirstTextSelectionRawValue = ToolbarItemType::textSelectionCopy;
// The run goes on past the text selection commands: its last case is tabsCreateMenu, 8032.
constexpr int kLastTextSelectionRawValue = ToolbarItemType::tabsCreateMenu;
// Shared by titles() and iconNames() so that both give the tab counter 52 entries and one state
// number picks a matching title and icon.
constexpr int kMaximumTabCountTitle = 50;

// Maps a raw value to its table row without searching. The value must belong to a command: a
// number between the two runs, such as 200, would give a negative result that becomes a huge index
// in the cast. fromRawValue() turns such numbers away before they become a command.
constexpr std::size_t descriptionIndex(int rawValue)
{
    // In the first run the raw value is the row, so openInBackgroundTabGroup, 170, is row 170.
    if (rawValue <= kLastIndexedRawValue)
        return static_cast<std::size_t>(rawValue);
    // The second run follows the first directly: 8000 gives 170 + 1 + 8000 - 8000 = 171, and 8032
    // gives 203.
    if (rawValue <= kLastTextSelectionRawValue)
        return static_cast<std::size_t>(kLastIndexedRawValue + 1 + rawValue - kFirstTextSelectionRawValue);
    // The two last rows are counted from the end of the table, so they keep fitting when either
    // run grows: exitApp is row 204 and none is row 205. The order of these two rows is therefore
    // fixed as well.
    return rawValue == ToolbarItemType::exitApp ? kDescriptions.size() - 2 : kDescriptions.size() - 1;
}

// Checks that looking up each row's own command leads back to that row. This also rules out
// duplicates, since two rows with the same command can't both stand at its one index.
constexpr bool descriptionsFollowTheRawValues()
{
    // Goes through the whole declared size, so a row left out is found too: the array would then
    // end in a zero-filled row, whose type is addressField with index 0 instead of 205.
    for (std::size_t index = 0; index < kDescriptions.size(); ++index) {
        // The case converts to its raw value here, so the check runs the same arithmetic as the
        // lookup at run time.
        if (descriptionIndex(kDescriptions[index].type) != index)
            return false;
    }
    return true;
}
// Stops the build when a row is misplaced or missing. Without it a single shifted row would give
// the commands after it each other's titles and icons, with no error at run time.
static_assert(descriptionsFollowTheRawValues(), "the command table must list the commands in declaration order");

// Returns a reference into the constant table, so callers may keep the views they read from it.
// The index isn't tested against the table size; that rests on the value being a declared command.
const Description& descriptionOf(ToolbarItemType type)
{
    return kDescriptions[descriptionIndex(type.rawValue())];
}

} // namespace

// The span looks into a vector that lives until the program ends, so callers may hold on to it.
// The order is that of the table, which the compile-time check ties to the raw values.
std::span<const ToolbarItemType> ToolbarItemType::allCases()
{
    // Built on the first call and kept; the language makes this initialization happen once even
    // when several threads call at the same time.
    static const std::vector<ToolbarItemType> cases = [] {
        std::vector<ToolbarItemType> cases;
        cases.reserve(kDescriptions.size());
        // Taken from the table instead of a second list, so a command added there appears here by
        // itself.
        for (auto& description : kDescriptions)
            cases.emplace_back(description.type);
        return cases;
    }();
    return cases;
}

// The position of an entry matters, because a state number is used to pick one. Texts are looked
// up again on each call, so the result follows the lookup passed in.
std::vector<std::string> ToolbarItemType::titles(const LocalizedTextLookup& localized) const
{
    switch (m_case) {
    case tabs: {
        // Entry n names n open tabs; the last one stands for more than the counter shows.
        auto title = localized("Tabs");
        // Entry 0 is the bare name, which also serves as the title when no tab count applies. It
        // shifts the counted titles so that the count equals the index.
        std::vector<std::string> titles { title };
        // Starts at 1 because entry 0 is already there: with the English text, entry 7 reads "Tabs
        // 7".
        for (int count = 1; count <= kMaximumTabCountTitle; ++count)
            titles.push_back(fmt::format("{} {}", title, count));
        // Entry 51, "Tabs >50", the 52nd and last.
        titles.push_back(fmt::format("{} >{}", title, kMaximumTabCountTitle));
        return titles;
    }
    // Both translation commands use the same text key, so the service name is appended to tell
    // them apart in a list. The suffix isn't localized.
    case textSelectionTranslateApple:
        return { localized("Translate") + " (Apple)" };
    case textSelectionTranslateGoogle:
        return { localized("Translate") + " (Google)" };
    default:
        break;
    }
    // The ordinary case: one title per filled key, in table order. filters gives the text of
    // FiltersOff as entry 0 and that of FiltersOn as entry 1.
    std::vector<std::string> titles;
    for (auto key : descriptionOf(*this).titleKeys) {
        // Skips unused slots; otherwise a command with one title would appear to have a second,
        // blank state.
        if (!key.empty())
            titles.push_back(localized(key));
    }
    // Rows without a key, such as separator or backHistory, still get one empty text. listTitle()
    // takes the front entry without testing, which would be undefined behaviour on an empty
    // vector.
    if (titles.empty())
        titles.emplace_back();
    return titles;
}

// Prefers a neutral name over the title of one state: filters is listed under the text of Filters,
// not under that of FiltersOff.
std::string ToolbarItemType::listTitle(const LocalizedTextLookup& localized) const
{
    // The key isn't reserved for commands with two titles: searchButton has one title in the table
    // but is listed as WebSearch. For tabs it also avoids building 52 titles to use one.
    if (auto key = listTitleKey())
        return localized(*key);
    // No key of its own, so the first title stands in; titles() gives at least one entry.
    return titles(localized).front();
}

// Gives names only and doesn't test whether an image exists for them; icon() does that. The order
// has to be kept, since states and fallbacks both go by it.
std::vector<std::string> ToolbarItemType::iconNames() const
{
    if (m_case == tabs) {
        // One symbol per tab count, the plain square for none and one tab.
        std::vector<std::string> names { "square", "square" };
        // The two plain squares fill entries 0 and 1, so counting from 2 again makes the index
        // equal the tab count: entry 12 is "12.square".
        for (int count = 2; count <= kMaximumTabCountTitle; ++count)
            names.push_back(fmt::format("{}.square", count));
        // Entry 51, for more than 50 tabs. It lines up with the "Tabs >50" title.
        names.emplace_back("dot.square");
        return names;
    }
    std::vector<std::string> names;
    // Copies the filled slots into strings; a row with one icon gives one entry, so no blank name
    // is taken for a state or a fallback.
    for (auto name : descriptionOf(*this).iconNames) {
        if (!name.empty())
            names.emplace_back(name);
    }
    // Keeps the result non-empty for a row that lists no icon, using the same pair that rows such
    // as separator name themselves.
    if (names.empty())
        names = { "square.dotted", "square.dashed" };
    return names;
}

// Shows the command without regard to its state: the first name wins, so filters gives
// xmark.shield when that image exists. Both sources are tried for one name before the next, so an
// app image for the first name comes before a system symbol for the second.
std::shared_ptr<platform::Image> ToolbarItemType::icon() const
{
    // The list is a temporary, but the loop itself keeps it alive until it ends, so the references
    // to its names stay valid.
    for (auto& name : iconNames()) {
        if (name.empty())
            continue;
        // A name the system has no symbol for is one of the app's own images.
        if (auto image = platform::Image::systemImage(name))
            return image;
        if (auto image = platform::Image::named(name))
            return image;
    }
    // None of the names led to an image; callers have to be ready for a null pointer.
    return nullptr;
}

// Submenus are decided by isSubmenu(), so a new one needs no entry here. The switch adds commands
// that are not submenus but keep the indicator too.
bool ToolbarItemType::showsDisclosure() const
{
    if (isSubmenu())
        return true;
    switch (m_case) {
    // Only the list command is named: favoritesButton is a separate case and falls to the default.
    case favorites:
    case bookmarks:
    case history:
    case quickstarter:
    case readingList:
    case modules:
    case browserId:
    case createQRCode:
    case sslCertificates:
    case addSiteException:
    case pageInfo:
        return true;
    // A command added later ends up here without a compiler warning, because the default covers
    // cases not listed. The same holds for the two address tests below.
    default:
        return false;
    }
}

// Independent of acceptsImageURL(): a command may pass both tests, one or neither. sharesheet,
// openInApp, hidePageElements and openInGoodreader pass both.
bool ToolbarItemType::acceptsLinkURL() const
{
    switch (m_case) {
    case readNow:
    case download:
    case downloadAs:
    case addToBookmarks:
    case addToWidget:
    case addToQuickstarter:
    case addToReadinglist:
    case createQRCode:
    case openInBrowser:
    case openInTab:
    case openInBackgroundTab:
    case openInCurrentTab:
    case copyAddress:
    case sharesheet:
    // Mail and SMS have separate commands for photos, sharePhotoByMail and sharePhotoBySMS, which
    // are listed only under image addresses.
    case shareByMail:
    case shareBySMS:
    case openInTwinInTab:
    case openInTwinInBackgroundTab:
    case addSiteException:
    case openInApp:
    case openInPrivateTab:
    case openInTabGroup:
    case openInBackgroundTabGroup:
    case hidePageElements:
    case sendMail:
    case addContact:
    case showOnMap:
    case showDirections:
    case openInVLC:
    case openInCalendar:
    case openInGoodreader:
        return true;
    default:
        return false;
    }
}

// Many of these commands have a counterpart for links under another case, such as openPhotoInTab
// beside openInTab, so adding one to a menu for both kinds of address means looking at both
// switches.
bool ToolbarItemType::acceptsImageURL() const
{
    switch (m_case) {
    case searchPhoto:
    case blockPhoto:
    case openPhotoInTab:
    case savePhotoDownloads:
    case savePhotoDropbox:
    case savePhotoWebDAV:
    case savePhotoClipboard:
    case savePhotoAlbum:
    case savePhotoAddressClipboard:
    case scanPhoto:
    // Accepted for images as well as links, although sharesheetPhoto exists beside it and takes
    // images only.
    case sharesheet:
    case sharesheetPhoto:
    case sharePhotoByMail:
    case sharePhotoBySMS:
    case openPhotoInBackground:
    case openInApp:
    case hidePageElements:
    case openInGoodreader:
        return true;
    default:
        return false;
    }
}

// Widths are multiples of one unit derived from the body font. The font is asked on each call, so
// a width stored by a caller doesn't follow a later change of text size.
double ToolbarItemType::minimumWidth() const
{
    // In points. It limits the search field alone; the address field keeps growing with the text.
    constexpr double kMaximumSearchFieldWidth = 220;
    // With a body size of 17 points the unit is 1.9 * 17 = 32.3 points.
    double unit = 1.9 * platform::Font::preferredFont(platform::Font::TextStyle::Body).pointSize;
    switch (m_case) {
    case addressField:
    case favorites:
        // Three units, 96.9 points at a body size of 17.
        return 3 * unit;
    case searchField:
        // At 17 points this is 5 * 32.3 = 161.5, below the limit. At 24 points it would be 228, so
        // the limit of 220 applies and large text doesn't let the field crowd out its neighbours.
        return std::min(5 * unit, kMaximumSearchFieldWidth);
    case flexibleSpace:
        // A flexible space may shrink to nothing when the other elements need the room.
        return 0;
    default:
        return unit;
    }
}

// The reverse of shortcutName(), found by trying each command, so the names are kept in one place.
// The comparison is exact, including upper and lower case. Names differ from case names: "Home"
// gives homepage and "Fullscreen" gives fullscreenMode, not fullscreen.
std::optional<ToolbarItemType> ToolbarItemType::fromShortcutName(std::optional<std::string_view> name)
{
    // A missing name is answered first, because the loop below reads the value without testing for
    // it.
    if (!name)
        return std::nullopt;
    for (auto type : allCases()) {
        // A command without a shortcut has an empty optional, which doesn't equal any text, not
        // even an empty one, so such commands can't match by accident. The shortcut names are
        // distinct; if two commands shared one, the earlier in declaration order would win.
        if (type.shortcutName() == *name)
            return type;
    }
    // An unknown name gives nothing instead of ToolbarItemType::none, which is a command value of
    // its own.
    return std::nullopt;
}

} // namespace vu
