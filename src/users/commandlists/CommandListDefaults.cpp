/*
 * Maps text keys to built-in command lists: what a toolbar or menu holds by default, and what its
 * editor may offer. The commands sit in constant arrays; a lookup compares the key, picks an array
 * and has listOf() build a fresh list from it. defaultItems() answers for list keys and passes the
 * three menu keys on to defaultMenuItems(), which chooses by submenu, while paletteItems() has a
 * set of keys of its own. Nothing here holds changeable state, and a key without a match yields an
 * empty list rather than an error.
 */
#include "users/commandlists/CommandListDefaults.h"

#include <span>

namespace vu {

namespace {

using T = ToolbarItemType;

// Factory lists.

constexpr ToolbarItemType kTextSelectionMenu[] {
    // Each command of a factory list also appears in the palette for that list, separator lines
    // and spaces included. Keep it so when adding one here, or a user who removes the command
    // finds nothing in the palette to put it back with.
    T::textSelectionCopy, T::textSelectionTranslateApple, T::textSelectionDefinition, T::textSelectionShare,
    T::textSelectionSearchSelection, T::textSelectionTextMarker, T::hidePageElements,
};

constexpr ToolbarItemType kQuickActionMenu[] {
    T::searchButton, T::homepage, T::bookmarks, T::createTab,
};

constexpr ToolbarItemType kActionMenuRoot[] {
    // The six submenu commands at the end each need a case in actionMenuGroup(); a submenu placed
    // here without one would have an empty factory group.
    T::addToBookmarks, T::addToQuickstarter, T::separatorLine, T::privateMode, T::pinTab, T::print, T::twinBrowser,
    T::readNow, T::separatorLine, T::fillForm, T::saveForm, T::separatorLine, T::pauseMediaPlayback, T::separatorLine,
    T::sharingMenu, T::screenshotMenu, T::saveMenu, T::addToMenu, T::deleteMenu, T::otherMenu,
};

constexpr ToolbarItemType kActionMenuSharing[] {
    // The same three commands as in kContextualMenuSharing but in another order, so one array
    // cannot serve both menus.
    T::sharesheet, T::shareBySMS, T::shareByMail,
};

constexpr ToolbarItemType kActionMenuOther[] {
    T::scanBarcode, T::createQRCode, T::separatorLine, T::sourceCode, T::copyAddress, T::openInBrowser,
    T::separatorLine, T::setHomepage, T::addSearchEngine,
};

constexpr ToolbarItemType kActionMenuSave[] {
    T::savePDFDownloads, T::savePageDownloads, T::separatorLine, T::savePDFDropbox, T::savePageDropbox,
    T::separatorLine, T::savePDFWebDAV, T::savePageWebDAV,
};

constexpr ToolbarItemType kActionMenuScreenshot[] {
    T::saveScreenshotAlbum, T::saveScreenshotClipboard, T::saveScreenshotDownloads, T::saveScreenshotDropbox,
    T::saveScreenshotWebDAV,
};

constexpr ToolbarItemType kActionMenuAddTo[] {
    // Bookmarks and quickstarter are left out because kActionMenuRoot already shows them at its
    // top level. The contextual menu's root does not, so kContextualMenuAddTo lists them itself.
    T::addToWidget, T::addToReadinglist, T::addTabsToBookmarks,
};

constexpr ToolbarItemType kActionMenuDelete[] {
    T::deleteTabsHistory, T::deleteSearchHistory, T::deleteHistory, T::deleteCache, T::deleteCookies,
    T::deleteWebStorage, T::deleteCacheCookiesStorageHistory,
};

constexpr ToolbarItemType kFaviconMenuRoot[] {
    // The favicon menu has this one group and names no submenus, which is why defaultMenuItems()
    // answers only rootMenu for it.
    T::addToBookmarks, T::addToQuickstarter, T::separatorLine, T::sharesheet, T::copyAddress, T::scanBarcode,
    T::separatorLine, T::removeAllTextMarkers, T::showAllHiddenPageElements, T::pageInfo, T::sslCertificates,
};

constexpr ToolbarItemType kContextualMenuRoot[] {
    // The four submenu commands at the end are the ones contextualMenuGroup() has groups for,
    // besides the root itself.
    T::openInTab, T::openInBackgroundTab, T::openInCurrentTab, T::openInPrivateTab, T::separatorLine, T::openInTabGroup,
    T::openInBackgroundTabGroup, T::separatorLine, T::download, T::copyAddress, T::separatorLine, T::photoMenu,
    T::sharingMenu, T::addToMenu, T::otherMenu,
};

constexpr ToolbarItemType kContextualMenuSharing[] {
    T::sharesheet, T::shareByMail, T::shareBySMS,
};

constexpr ToolbarItemType kContextualMenuOther[] {
    T::createQRCode, T::openInBrowser, T::separatorLine, T::addSiteException, T::hidePageElements,
};

constexpr ToolbarItemType kContextualMenuPhoto[] {
    // Holds only part of the photo commands: sharing a photo by sheet, mail or SMS is offered in
    // kContextualMenuPalette but is in no factory group.
    T::openPhotoInTab, T::openPhotoInBackground, T::searchPhoto, T::blockPhoto, T::scanPhoto, T::separatorLine,
    T::savePhotoDownloads, T::savePhotoDropbox, T::savePhotoWebDAV, T::savePhotoClipboard, T::savePhotoAlbum,
    T::savePhotoAddressClipboard,
};

constexpr ToolbarItemType kContextualMenuAddTo[] {
    T::addToBookmarks, T::addToQuickstarter, T::addToReadinglist,
};

constexpr ToolbarItemType kTopFullscreenToolbar[] {
    T::back, T::forward, T::flexibleSpace, T::addressButton,
};

constexpr ToolbarItemType kBottomFullscreenToolbar[] {
    T::bookmarks, T::action, T::tabs, T::fullscreen,
};

constexpr ToolbarItemType kTopToolbarLarge[] {
    // The layouts split the commands differently between top and bottom. Bookmarks, action and
    // tabs stand here in the large layout but in kBottomToolbarSmall in the small one, and
    // inpageSearch goes the other way, from kBottomToolbarLarge to kTopToolbarSmall. Change the
    // four arrays together, or a command may show twice in a layout or drop out of it.
    T::bookmarks, T::action, T::tabs, T::back, T::forward, T::addressField, T::logout,
};

constexpr ToolbarItemType kTopToolbarSmall[] {
    T::back, T::forward, T::addressField, T::inpageSearch,
};

constexpr ToolbarItemType kBottomToolbarLarge[] {
    T::quickstarter, T::favorites, T::readNow, T::modules, T::fullscreen, T::downloads, T::fontsize, T::inpageSearch,
    T::filters, T::settings,
};

constexpr ToolbarItemType kBottomToolbarSmall[] {
    T::bookmarks, T::action, T::tabs, T::downloads, T::modules, T::fullscreen, T::filters, T::settings,
};

constexpr ToolbarItemType kKioskTopFullscreenToolbar[] {
    // Stands in for kTopFullscreenToolbar under the kiosk profile, with endSession where the
    // address button would be. That command appears only here and in kKioskPalette.
    T::back, T::forward, T::flexibleSpace, T::endSession,
};

constexpr ToolbarItemType kKioskBottomFullscreenToolbar[] {
    T::inpageSearch, T::flexibleSpace, T::homepage,
};

// Palettes: `separator` marks a break between groups of related commands.

constexpr ToolbarItemType kTextSelectionPalette[] {
    T::textSelectionCopy, T::textSelectionCopyPlusURL, T::textSelectionSelectAll, T::textSelectionSelectBlock,
    T::textSelectionSelectAllCopy, T::textSelectionSelectBlockCopy, T::separator, T::textSelectionTranslateApple,
    T::textSelectionTranslateGoogle, T::separator, T::textSelectionShare, T::textSelectionSearchSelection, T::separator,
    T::textSelectionDefinition, T::textSelectionSpeechOutput, T::separator, T::textSelectionQRCode,
    T::textSelectionTextMarker, T::separator, T::hidePageElements,
};

constexpr ToolbarItemType kQuickActionPalette[] {
    T::homepage, T::quickstarter, T::bookmarks, T::favorites, T::history, T::separator, T::tabs, T::createTab,
    T::separator, T::fullscreenMode, T::normalMode, T::separator, T::searchButton, T::scanBarcode, T::settings,
    T::login,
};

constexpr ToolbarItemType kActionMenuPalette[] {
    // `separator` and `separatorLine` are different commands: the first only divides this palette
    // into groups, the second is an entry that can be placed in a menu, as the factory menus do.
    // It therefore comes last, as a choice in a group of its own.
    T::addToBookmarks, T::addToWidget, T::addToQuickstarter, T::addTabsToBookmarks, T::addToReadinglist, T::separator,
    T::quickstarter, T::bookmarks, T::history, T::favorites, T::readingList, T::readNow, T::homepage, T::setHomepage,
    T::separator, T::createTab, T::createPrivateTab, T::pinTab, T::createTabGroup, T::separator, T::twinBrowser,
    T::twinBrowserSwap, T::twinBrowserHorizontal, T::twinBrowserH11, T::twinBrowserH21, T::twinBrowserH12,
    T::twinBrowserVertical, T::separator, T::newSceneSession, T::deleteSceneSession, T::separator, T::scanBarcode,
    T::createQRCode, T::separator, T::savePageWebDAV, T::savePageDropbox, T::savePageDownloads, T::separator,
    T::savePDFWebDAV, T::savePDFDropbox, T::savePDFDownloads, T::separator, T::saveScreenshotWebDAV,
    T::saveScreenshotDropbox, T::saveScreenshotDownloads, T::saveScreenshotAlbum, T::saveScreenshotClipboard,
    T::separator, T::deleteHistory, T::deleteTabsHistory, T::deleteSearchHistory, T::deleteCache, T::deleteCookies,
    T::deleteWebStorage, T::deleteCacheCookiesStorageHistory, T::separator, T::fillForm, T::saveForm, T::separator,
    T::browserId, T::filters, T::addSiteException, T::modules, T::privateMode, T::separator, T::logout, T::fullscreen,
    T::darkmode, T::fontsize, T::pageInfo, T::sslCertificates, T::RSSFeeds, T::sourceCode, T::separator, T::scrollToTop,
    T::scrollToBottom, T::scrollPageUp, T::scrollPageDown, T::separator, T::searchButton, T::inpageSearch,
    T::addSearchEngine, T::searchAlbumPhoto, T::separator, T::sharesheet, T::shareBySMS, T::shareByMail, T::separator,
    T::pauseMediaPlayback, T::copyAddress, T::print, T::openInBrowser, T::toggleImages, T::toggleJavaScript,
    T::removeAllTextMarkers, T::showAllHiddenPageElements, T::separator, T::addToMenu, T::sharingMenu, T::saveMenu,
    T::screenshotMenu, T::deleteMenu, T::otherMenu, T::separator, T::separatorLine,
};

constexpr ToolbarItemType kContextualMenuPalette[] {
    // Offers openInMenu although contextualMenuGroup() has no case for it, so that submenu starts
    // out empty and shows only what is put into it.
    T::openInTab, T::openInBackgroundTab, T::openInCurrentTab, T::openInPrivateTab, T::separator, T::openInTabGroup,
    T::openInBackgroundTabGroup, T::separator, T::openInTwinInTab, T::openInTwinInBackgroundTab, T::separator,
    T::openInApp, T::separator, T::addToBookmarks, T::addToQuickstarter, T::addToReadinglist, T::addToWidget,
    T::readNow, T::separator, T::download, T::downloadAs, T::downloadVideo, T::downloadVideoAs, T::separator,
    T::sharesheet, T::shareByMail, T::shareBySMS, T::separator, T::copyAddress, T::createQRCode, T::openInBrowser,
    T::addSiteException, T::hidePageElements, T::separator, T::openPhotoInTab, T::openPhotoInBackground, T::searchPhoto,
    T::blockPhoto, T::scanPhoto, T::separator, T::savePhotoDownloads, T::savePhotoDropbox, T::savePhotoWebDAV,
    T::savePhotoClipboard, T::savePhotoAlbum, T::savePhotoAddressClipboard, T::separator, T::sharesheetPhoto,
    T::sharePhotoByMail, T::sharePhotoBySMS, T::separator, T::photoMenu, T::sharingMenu, T::addToMenu, T::openInMenu,
    T::otherMenu, T::separator, T::separatorLine,
};

constexpr ToolbarItemType kToolbarPalette[] {
    T::back, T::forward, T::reload, T::stop, T::separator, T::addressField, T::addressButton, T::separator,
    T::searchField, T::searchButton, T::inpageSearch, T::searchAlbumPhoto, T::separator, T::bookmarks, T::history,
    T::quickstarter, T::favorites, T::favoritesButton, T::readingList, T::readNow, T::homepage, T::separator, T::tabs,
    T::tabGroups, T::createTab, T::createPrivateTab, T::closeTab, T::nextTab, T::previousTab, T::pinTab, T::separator,
    T::newSceneSession, T::deleteSceneSession, T::separator, T::sharesheet, T::shareByMail, T::shareBySMS, T::separator,
    T::action, T::settings, T::downloads, T::sourceCode, T::RSSFeeds, T::pageInfo, T::sslCertificates, T::separator,
    T::filters, T::darkmode, T::fullscreen, T::brightness, T::fontsize, T::privateMode, T::separator, T::print,
    T::logout, T::modules, T::browserId, T::twinBrowser, T::separator, T::toggleImages, T::pauseMediaPlayback,
    T::separator, T::fillForm, T::saveForm, T::separator, T::scanBarcode, T::createQRCode, T::separator, T::scrollToTop,
    T::scrollToBottom, T::scrollPageUp, T::scrollPageDown, T::separator, T::fixedSpace, T::flexibleSpace,
};

constexpr ToolbarItemType kFullscreenPalette[] {
    // Follows kToolbarPalette group by group, with these differences: addressField, searchField,
    // searchAlbumPhoto and favorites are missing, while showFullscreenIcons and
    // hideFullscreenIcons are added. A new command meant for both kinds of toolbar has to be
    // entered in both arrays.
    T::back, T::forward, T::reload, T::stop, T::separator, T::addressButton, T::searchButton, T::inpageSearch,
    T::separator, T::bookmarks, T::history, T::quickstarter, T::favoritesButton, T::readingList, T::readNow,
    T::homepage, T::separator, T::tabs, T::tabGroups, T::createTab, T::createPrivateTab, T::closeTab, T::nextTab,
    T::previousTab, T::pinTab, T::separator, T::newSceneSession, T::deleteSceneSession, T::separator, T::sharesheet,
    T::shareByMail, T::shareBySMS, T::separator, T::action, T::settings, T::downloads, T::sourceCode, T::RSSFeeds,
    T::pageInfo, T::sslCertificates, T::separator, T::filters, T::darkmode, T::fullscreen, T::brightness, T::fontsize,
    T::privateMode, T::separator, T::print, T::logout, T::modules, T::browserId, T::twinBrowser, T::separator,
    T::toggleImages, T::pauseMediaPlayback, T::separator, T::fillForm, T::saveForm, T::separator, T::scanBarcode,
    T::createQRCode, T::separator, T::scrollToTop, T::scrollToBottom, T::scrollPageUp, T::scrollPageDown, T::separator,
    T::showFullscreenIcons, T::hideFullscreenIcons, T::separator, T::fixedSpace, T::flexibleSpace,
};

constexpr ToolbarItemType kKioskPalette[] {
    // Kept narrow on purpose of the profile: there are no tabs, bookmarks, settings or address
    // commands to choose from, so an editor that offers only this palette cannot add them to a
    // kiosk toolbar.
    T::back, T::forward, T::reload, T::stop, T::separator, T::endSession, T::separator, T::inpageSearch, T::print,
    T::homepage, T::separator, T::fixedSpace, T::flexibleSpace,
};

// The span carries the length of whichever array is passed, so the arrays can grow without a count
// to maintain. The result is a list of its own, which a caller may change without touching the
// constants.
CommandList listOf(std::span<const ToolbarItemType> items)
{
    return CommandList(items.begin(), items.end());
}

// Chooses the array by submenu command, with rootMenu standing for the top level. photoMenu and
// openInMenu fall to the default and give an empty list, as does a command that opens no submenu.
CommandList actionMenuGroup(ToolbarItemType menu)
{
    switch (menu) {
    case T::rootMenu:
        return listOf(kActionMenuRoot);
    case T::sharingMenu:
        return listOf(kActionMenuSharing);
    case T::otherMenu:
        return listOf(kActionMenuOther);
    case T::saveMenu:
        return listOf(kActionMenuSave);
    case T::screenshotMenu:
        return listOf(kActionMenuScreenshot);
    case T::addToMenu:
        return listOf(kActionMenuAddTo);
    case T::deleteMenu:
        return listOf(kActionMenuDelete);
    default:
        return {};
    }
}

// Differs from actionMenuGroup() in the submenus it knows: photoMenu has a group here, while
// saveMenu, screenshotMenu and deleteMenu have none and give an empty list.
CommandList contextualMenuGroup(ToolbarItemType menu)
{
    switch (menu) {
    case T::rootMenu:
        return listOf(kContextualMenuRoot);
    case T::sharingMenu:
        return listOf(kContextualMenuSharing);
    case T::otherMenu:
        return listOf(kContextualMenuOther);
    case T::photoMenu:
        return listOf(kContextualMenuPhoto);
    case T::addToMenu:
        return listOf(kContextualMenuAddTo);
    default:
        return {};
    }
}

} // namespace

// The names are part of the stored settings keys, so renaming one would cut users off from the
// group they saved under the old name. defaultItems() goes the other way, from suffix to command,
// through ToolbarItemType::fromMenuName(), which has to agree with this table. The views point at
// string literals and stay valid for the whole run.
std::optional<std::string_view> menuGroupName(ToolbarItemType menu)
{
    switch (menu) {
    case T::rootMenu:
        return "Root";
    case T::sharingMenu:
        return "Sharing";
    case T::otherMenu:
        return "Other";
    case T::saveMenu:
        return "Save";
    case T::screenshotMenu:
        return "Screenshot";
    case T::photoMenu:
        return "Photo";
    case T::addToMenu:
        return "AddTo";
    case T::openInMenu:
        return "OpenIn";
    case T::deleteMenu:
        return "Delete";
    default:
        return std::nullopt;
    }
}

// Both the key and the submenu must match. For example, saveMenu gives eight entries for
// "actionMenu", two of them separator lines, but none for "contextualMenu" or "faviconMenu".
CommandList defaultMenuItems(std::string_view menuKey, ToolbarItemType menu)
{
    if (menuKey == "actionMenu")
        return actionMenuGroup(menu);
    if (menuKey == "faviconMenu")
        return menu == T::rootMenu ? listOf(kFaviconMenuRoot) : CommandList {};
    if (menuKey == "contextualMenu")
        return contextualMenuGroup(menu);
    return {};
}

CommandList defaultItems(std::string_view listKey, std::string_view suffix, bool isKiosk)
{
    if (listKey == "textSelectionMenu")
        return listOf(kTextSelectionMenu);
    if (listKey == "quickActionMenu")
        return listOf(kQuickActionMenu);
    // For menus the suffix is a group name, so "actionMenu" with "Sharing" should end in
    // kActionMenuSharing once the name has become sharingMenu.
    if (listKey == "actionMenu" || listKey == "faviconMenu" || listKey == "contextualMenu")
        return defaultMenuItems(listKey, ToolbarItemType::fromMenuName(suffix));
    // The fullscreen toolbars are the only lists that look at isKiosk, and they ignore the suffix,
    // having no large or small form.
    if (listKey == "topFullscreenToolbarItems")
        return isKiosk ? listOf(kKioskTopFullscreenToolbar) : listOf(kTopFullscreenToolbar);
    if (listKey == "bottomFullscreenToolbarItems")
        return isKiosk ? listOf(kKioskBottomFullscreenToolbar) : listOf(kBottomFullscreenToolbar);
    // An exact, case-sensitive match: "Large" gives the seven commands of kTopToolbarLarge, while
    // "Small", "large" or a misspelt suffix gives the four of kTopToolbarSmall.
    bool isLarge = suffix == "Large";
    if (listKey == "topToolbarItems")
        return isLarge ? listOf(kTopToolbarLarge) : listOf(kTopToolbarSmall);
    if (listKey == "bottomToolbarItems")
        return isLarge ? listOf(kBottomToolbarLarge) : listOf(kBottomToolbarSmall);
    return {};
}

// Palette keys match list keys only for the menus. A toolbar's list key such as "topToolbarItems"
// gives an empty palette, so the caller has to choose "toolbarIcons", "fullscreenIcons" or
// "kioskIcons" itself. The `separator` entries are returned with the commands, and the caller must
// treat them as breaks between groups.
CommandList paletteItems(std::string_view paletteKey)
{
    if (paletteKey == "textSelectionMenu")
        return listOf(kTextSelectionPalette);
    if (paletteKey == "quickActionMenu")
        return listOf(kQuickActionPalette);
    if (paletteKey == "actionMenu" || paletteKey == "faviconMenu")
        return listOf(kActionMenuPalette);
    if (paletteKey == "contextualMenu")
        return listOf(kContextualMenuPalette);
    if (paletteKey == "toolbarIcons")
        return listOf(kToolbarPalette);
    if (paletteKey == "fullscreenIcons")
        return listOf(kFullscreenPalette);
    if (paletteKey == "kioskIcons")
        return listOf(kKioskPalette);
    return {};
}

} // namespace vu
