#pragma once

#include "foundation/locale/LocalizedString.h"
#include "foundation/text/LocalizedTextLookup.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Image;
class ViewController;
}

namespace vu {

class BrowserPane;
class CommandTab;
class User;
struct CommandPanelRequest;
struct CommandStateIndex;
struct StateIcon;

// One user command. Toolbars, menus, keyboard shortcuts, gestures, quick actions and the
// watch all speak in these values, and command lists are stored as their raw values, so a
// case's raw value never changes once it shipped.
class ToolbarItemType {
public:
    enum Case : int {
        addressField = 0,
        addressButton = 1,
        searchField = 2,
        searchButton = 3,
        inpageSearch = 4,
        tabs = 5,
        createTab = 6,
        closeTab = 7,
        nextTab = 8,
        previousTab = 9,
        back = 10,
        forward = 11,
        homepage = 12,
        favorites = 13,
        favoritesButton = 14,
        bookmarks = 15,
        history = 16,
        quickstarter = 17,
        readingList = 18,
        readNow = 19,
        RSSFeeds = 20,
        settings = 21,
        action = 22,
        downloads = 23,
        download = 24,
        downloadAs = 25,
        modules = 26,
        filters = 27,
        darkmode = 28,
        fullscreen = 29,
        fullscreenMode = 30,
        normalMode = 31,
        logout = 32,
        reload = 33,
        stop = 34,
        brightness = 35,
        toggleImages = 36,
        openWebSite = 37,
        openModule = 38,
        scrollToTop = 39,
        scrollToBottom = 40,
        scrollPageUp = 41,
        scrollPageDown = 42,
        fontsize = 43,
        browserId = 44,
        print = 45,
        privateMode = 46,
        pinTab = 47,
        twinBrowser = 48,
        scanBarcode = 49,
        addToBookmarks = 50,
        addToWidget = 51,
        addToQuickstarter = 52,
        addToReadinglist = 53,
        addTabsToBookmarks = 54,
        createQRCode = 55,
        createPrivateTab = 56,
        pauseMediaPlayback = 57,
        fillForm = 58,
        saveForm = 59,
        openInBrowser = 60,
        savePageWebDAV = 61,
        savePageDropbox = 62,
        savePageDownloads = 63,
        savePDFWebDAV = 64,
        savePDFDropbox = 65,
        savePDFDownloads = 66,
        saveScreenshotWebDAV = 67,
        saveScreenshotDropbox = 68,
        saveScreenshotDownloads = 69,
        saveScreenshotAlbum = 70,
        saveScreenshotClipboard = 71,
        searchPhoto = 72,
        blockPhoto = 73,
        openPhotoInTab = 74,
        savePhotoDownloads = 75,
        savePhotoDropbox = 76,
        savePhotoWebDAV = 77,
        savePhotoClipboard = 78,
        savePhotoAlbum = 79,
        savePhotoAddressClipboard = 80,
        scanPhoto = 81,
        openInTab = 82,
        openInBackgroundTab = 83,
        openInCurrentTab = 84,
        copyAddress = 85,
        setHomepage = 86,
        addSearchEngine = 87,
        sslCertificates = 88,
        twinBrowserSwap = 89,
        twinBrowserHorizontal = 90,
        twinBrowserH11 = 91,
        twinBrowserH21 = 92,
        twinBrowserH12 = 93,
        twinBrowserVertical = 94,
        deleteHistory = 95,
        deleteTabsHistory = 96,
        deleteSearchHistory = 97,
        deleteCache = 98,
        deleteCookies = 99,
        deleteWebStorage = 100,
        deleteCacheCookiesStorageHistory = 101,
        sharesheet = 102,
        shareByMail = 103,
        shareBySMS = 104,
        sourceCode = 105,
        reloadWithoutFilters = 106,
        reloadImages = 107,
        fixedSpace = 108,
        flexibleSpace = 109,
        rootMenu = 110,
        sharingMenu = 111,
        otherMenu = 112,
        saveMenu = 113,
        screenshotMenu = 114,
        photoMenu = 115,
        menu = 116,
        login = 117,
        separator = 118,
        separatorLine = 119,
        favIconMenu = 120,
        backHistory = 121,
        reloadMenu = 122,
        forwardHistory = 123,
        twinMenu = 124,
        twinBrowserOn = 125,
        twinBrowserOff = 126,
        homepageMenu = 127,
        quickstarterMenu = 128,
        reloadFromOrigin = 129,
        reloadStop = 130,
        downloadVideo = 131,
        downloadVideoAs = 132,
        sharesheetPhoto = 133,
        sharePhotoByMail = 134,
        sharePhotoBySMS = 135,
        openPhotoInBackground = 136,
        firefoxBookmarks = 137,
        firefoxHistory = 138,
        openInTwinInTab = 139,
        openInTwinInBackgroundTab = 140,
        tabGroups = 141,
        createTabGroup = 142,
        addToMenu = 143,
        openInMenu = 144,
        deleteMenu = 145,
        addSiteException = 146,
        fontsizeIncrease = 147,
        fontsizeDecrease = 148,
        fontsizeReset = 149,
        scrollLineUp = 150,
        scrollLineDown = 151,
        focusOtherTwin = 152,
        darkmodeMenu = 153,
        scrollLeft = 154,
        scrollRight = 155,
        zoomIn = 156,
        zoomOut = 157,
        bookmarkList = 158,
        linkList = 159,
        tabsList = 160,
        toggleJavaScript = 161,
        openInApp = 162,
        filterSettings = 163,
        endSession = 164,
        reopenLastClosedTab = 165,
        closeOtherTabs = 166,
        openInPrivateTab = 167,
        pageInfo = 168,
        openInTabGroup = 169,
        openInBackgroundTabGroup = 170,
        textSelectionCopy = 8000,
        textSelectionTranslateApple = 8001,
        textSelectionTranslateGoogle = 8002,
        textSelectionShare = 8003,
        textSelectionSearchSelection = 8004,
        textSelectionDefinition = 8005,
        textSelectionCopyPlusURL = 8006,
        textSelectionQRCode = 8007,
        textSelectionTextMarker = 8008,
        textSelectionSpeechOutput = 8009,
        removeAllTextMarkers = 8010,
        hidePageElements = 8011,
        showAllHiddenPageElements = 8012,
        textSelectionSelectAll = 8013,
        textSelectionSelectBlock = 8014,
        sendMail = 8015,
        addContact = 8016,
        showOnMap = 8017,
        showDirections = 8018,
        searchAlbumPhoto = 8019,
        newSceneSession = 8020,
        deleteSceneSession = 8021,
        autoClickButton = 8022,
        scrollBar = 8023,
        showFullscreenIcons = 8024,
        hideFullscreenIcons = 8025,
        openInVLC = 8026,
        openInCalendar = 8027,
        openInGoodreader = 8028,
        textSelectionSelectAllCopy = 8029,
        textSelectionSelectBlockCopy = 8030,
        tabsContextMenu = 8031,
        tabsCreateMenu = 8032,
        exitApp = 9999,
        none = 10000,
    };

    constexpr ToolbarItemType(Case value)
        : m_case(value)
    {
    }
    constexpr operator Case() const { return m_case; }

    constexpr int rawValue() const { return m_case; }
    // Nothing for a number that names no command.
    static constexpr std::optional<ToolbarItemType> fromRawValue(std::int64_t);
    // Every command in declaration order.
    static std::span<const ToolbarItemType> allCases();

    // The titles in the interface language, the command's name first; further entries are the
    // variants a state picks. Never empty; a command without a title of its own gives one empty
    // text.
    std::vector<std::string> titles(const LocalizedTextLookup& = localizedString) const;
    // The title under which the command is listed in editors and menus.
    std::string listTitle(const LocalizedTextLookup& = localizedString) const;
    // Symbol or image names, in the order a state picks them or, failing that, fallbacks
    // for systems that lack the first symbol. Never empty.
    std::vector<std::string> iconNames() const;
    // The image of the first icon name that exists, or nothing.
    std::shared_ptr<platform::Image> icon() const;

    // The command stands for a submenu of the action, favicon or contextual menu.
    constexpr bool isSubmenu() const;
    // A command-menu row of the command keeps its disclosure indicator.
    bool showsDisclosure() const;
    // The command can act on a link address or image address from a page's context menu.
    bool acceptsLinkURL() const;
    bool acceptsImageURL() const;
    // The narrowest a toolbar element of the command may be, in points; follows the user's
    // text size.
    double minimumWidth() const;

    // What depends on the moment (defined with the rules in CommandState.cpp; CommandState.h
    // declares the results).
    // Whether the command can be offered to the user now, for the tab it would act on.
    bool isAvailable(User&, const CommandTab*) const;
    // Which of the command's title and icon variants the pane's state picks.
    CommandStateIndex stateIndex(const BrowserPane*) const;
    // The icon names without the first min(state, count - 1); the rest are fallbacks.
    std::vector<std::string> iconNamesFromState(int state) const;
    // The image of the command in a state, in the user's symbol weight.
    StateIcon stateIcon(int state, const User*) const;
    // The title of a state: its entry of titles(), else the first.
    std::string titleForState(int state, const LocalizedTextLookup& = localizedString) const;
    // What a long press on the command's toolbar element performs.
    ToolbarItemType longPressCommand(User&) const;
    // The screen the command opens, made but not shown; nothing for a command the pane performs
    // itself (defined with the screens in CommandPanels.cpp).
    std::shared_ptr<platform::ViewController> panelController(const CommandPanelRequest&) const;

    // The submenu command of a menu group name ("Sharing", "Other", ...); any other text
    // names the root menu.
    static constexpr ToolbarItemType fromMenuName(std::string_view);
    // The command a home-screen quick action names by its type text.
    static std::optional<ToolbarItemType> fromShortcutName(std::optional<std::string_view>);
    // The type text of the command's home-screen quick action, for the commands that have one.
    constexpr std::optional<std::string_view> shortcutName() const;
    // The text key of the title under which a command with states is listed, for those that have one.
    constexpr std::optional<std::string_view> listTitleKey() const;

private:
    Case m_case;
};

// An ordered list of commands as toolbars and menus hold them; a command may repeat.
using CommandList = std::vector<ToolbarItemType>;

// The structural lookups are defined here so that the stored command lists of the users'
// settings, which sit below the command set, can decode and group commands without linking it.
// The cases and these lookups are the one definition of the stored command numbers; code below
// the command set uses nothing else of this header.

constexpr std::optional<ToolbarItemType> ToolbarItemType::fromRawValue(std::int64_t rawValue)
{
    bool isCommand = (rawValue >= addressField && rawValue <= openInBackgroundTabGroup)
        || (rawValue >= textSelectionCopy && rawValue <= tabsCreateMenu) || rawValue == exitApp || rawValue == none;
    if (!isCommand)
        return std::nullopt;
    return ToolbarItemType(static_cast<Case>(rawValue));
}

// Every command's raw value in declaration order, for code below the command set that cannot
// link allCases(): the contiguous case numbers, the text-selection and tab-menu commands from
// 8000, then exitApp and none.
inline constexpr std::size_t kToolbarItemTypeCount = 206;
constexpr std::array<int, kToolbarItemTypeCount> toolbarItemRawValues()
{
    std::array<int, kToolbarItemTypeCount> values {};
    std::size_t index = 0;
    for (int value = ToolbarItemType::addressField; value <= ToolbarItemType::openInBackgroundTabGroup; ++value)
        values.at(index++) = value;
    for (int value = ToolbarItemType::textSelectionCopy; value <= ToolbarItemType::tabsCreateMenu; ++value)
        values.at(index++) = value;
    values.at(index++) = ToolbarItemType::exitApp;
    values.at(index++) = ToolbarItemType::none;
    return values;
}
inline constexpr auto kToolbarItemRawValues = toolbarItemRawValues();

constexpr bool ToolbarItemType::isSubmenu() const
{
    switch (m_case) {
    case rootMenu:
    case sharingMenu:
    case otherMenu:
    case saveMenu:
    case screenshotMenu:
    case photoMenu:
    case addToMenu:
    case openInMenu:
    case deleteMenu:
        return true;
    default:
        return false;
    }
}

constexpr std::optional<std::string_view> ToolbarItemType::shortcutName() const
{
    switch (m_case) {
    case searchButton:
        return "Search";
    case tabs:
        return "Tabs";
    case createTab:
        return "NewTab";
    case homepage:
        return "Home";
    case favorites:
        return "Favorites";
    case bookmarks:
        return "Bookmarks";
    case history:
        return "History";
    case quickstarter:
        return "Quickstarter";
    case settings:
        return "Settings";
    case fullscreenMode:
        return "Fullscreen";
    case normalMode:
        return "NormalMode";
    case scanBarcode:
        return "QRCode";
    case login:
        return "Login";
    default:
        return std::nullopt;
    }
}

constexpr std::optional<std::string_view> ToolbarItemType::listTitleKey() const
{
    switch (m_case) {
    case searchButton:
        return "WebSearch";
    case tabs:
        return "Tabs";
    case filters:
        return "Filters";
    case darkmode:
        return "DarkMode";
    case fullscreen:
        return "FullscreenMode";
    case privateMode:
        return "PrivateMode";
    case twinBrowser:
        return "TwinMode";
    case toggleJavaScript:
        return "JavaScript";
    default:
        return std::nullopt;
    }
}

constexpr ToolbarItemType ToolbarItemType::fromMenuName(std::string_view name)
{
    if (name == "Sharing")
        return sharingMenu;
    if (name == "Other")
        return otherMenu;
    if (name == "Save")
        return saveMenu;
    if (name == "Screenshot")
        return screenshotMenu;
    if (name == "Photo")
        return photoMenu;
    if (name == "AddTo")
        return addToMenu;
    if (name == "OpenIn")
        return openInMenu;
    if (name == "Delete")
        return deleteMenu;
    return rootMenu;
}

} // namespace vu

template<> struct std::hash<vu::ToolbarItemType> {
    std::size_t operator()(vu::ToolbarItemType type) const noexcept { return std::hash<int>()(type.rawValue()); }
};
