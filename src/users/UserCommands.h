/*
 * Gives raw command values names that are usable at compile time, and builds the complete list of
 * raw values. The constants name only part of the command set, while allCommands() runs through
 * whole number ranges and so also yields values that have no constant here. The two agree only
 * through the numbers, so a constant outside the ranges must be appended to the list by hand, as
 * the last two are. There is no state, and everything can be evaluated by the compiler.
 */
#pragma once

#include <array>
#include <cstddef>

namespace vu {

// The raw values of the commands that the kinds of users and their rights remove, and of
// the default keyboard shortcuts. Command lists store raw values, so these are the values
// the command set gives its cases; the command set itself lives with the toolbars.
struct UserCommands {
    // The numbers identify commands and are not positions among these constants, so the gaps must
    // stay. For example, 1 and 14 have no name here, yet allCommands() returns them. Closing a gap
    // by renumbering would make a stored list point at different commands.
    static constexpr int kAddressField = 0;
    static constexpr int kSearchField = 2;
    static constexpr int kSearchButton = 3;
    static constexpr int kInpageSearch = 4;
    static constexpr int kTabs = 5;
    static constexpr int kCreateTab = 6;
    static constexpr int kCloseTab = 7;
    static constexpr int kNextTab = 8;
    static constexpr int kPreviousTab = 9;
    static constexpr int kBack = 10;
    static constexpr int kForward = 11;
    static constexpr int kHomepage = 12;
    static constexpr int kFavorites = 13;
    static constexpr int kBookmarks = 15;
    static constexpr int kQuickstarter = 17;
    static constexpr int kReadingList = 18;
    static constexpr int kReadNow = 19;
    static constexpr int kRSSFeeds = 20;
    static constexpr int kSettings = 21;
    static constexpr int kAction = 22;
    static constexpr int kDownloads = 23;
    static constexpr int kDownload = 24;
    static constexpr int kDownloadAs = 25;
    static constexpr int kModules = 26;
    static constexpr int kFullscreen = 29;
    static constexpr int kLogout = 32;
    static constexpr int kReload = 33;
    static constexpr int kStop = 34;
    static constexpr int kScrollToTop = 39;
    static constexpr int kScrollToBottom = 40;
    static constexpr int kScrollPageUp = 41;
    static constexpr int kScrollPageDown = 42;
    static constexpr int kPrint = 45;
    static constexpr int kPrivateMode = 46;
    static constexpr int kPinTab = 47;
    static constexpr int kTwinBrowser = 48;
    static constexpr int kScanBarcode = 49;
    static constexpr int kAddToBookmarks = 50;
    static constexpr int kAddToWidget = 51;
    static constexpr int kAddToQuickstarter = 52;
    static constexpr int kAddToReadinglist = 53;
    static constexpr int kAddTabsToBookmarks = 54;
    static constexpr int kCreateQRCode = 55;
    static constexpr int kFillForm = 58;
    static constexpr int kSaveForm = 59;
    static constexpr int kOpenInBrowser = 60;
    static constexpr int kSavePageWebDAV = 61;
    static constexpr int kSavePageDropbox = 62;
    static constexpr int kSavePageDownloads = 63;
    static constexpr int kSavePDFWebDAV = 64;
    static constexpr int kSavePDFDropbox = 65;
    static constexpr int kSavePDFDownloads = 66;
    static constexpr int kSaveScreenshotWebDAV = 67;
    static constexpr int kSaveScreenshotDropbox = 68;
    static constexpr int kSaveScreenshotDownloads = 69;
    static constexpr int kSaveScreenshotAlbum = 70;
    static constexpr int kSaveScreenshotClipboard = 71;
    static constexpr int kBlockPhoto = 73;
    static constexpr int kSavePhotoDownloads = 75;
    static constexpr int kSavePhotoDropbox = 76;
    static constexpr int kSavePhotoWebDAV = 77;
    static constexpr int kSavePhotoClipboard = 78;
    static constexpr int kSavePhotoAlbum = 79;
    static constexpr int kSavePhotoAddressClipboard = 80;
    static constexpr int kScanPhoto = 81;
    static constexpr int kSetHomepage = 86;
    static constexpr int kAddSearchEngine = 87;
    static constexpr int kTwinBrowserSwap = 89;
    static constexpr int kTwinBrowserHorizontal = 90;
    static constexpr int kTwinBrowserH11 = 91;
    static constexpr int kTwinBrowserH21 = 92;
    static constexpr int kTwinBrowserH12 = 93;
    static constexpr int kTwinBrowserVertical = 94;
    static constexpr int kSharesheet = 102;
    static constexpr int kShareByMail = 103;
    static constexpr int kShareBySMS = 104;
    static constexpr int kFixedSpace = 108;
    static constexpr int kFlexibleSpace = 109;
    static constexpr int kRootMenu = 110;
    static constexpr int kSharingMenu = 111;
    static constexpr int kSaveMenu = 113;
    static constexpr int kScreenshotMenu = 114;
    static constexpr int kPhotoMenu = 115;
    static constexpr int kLogin = 117;
    static constexpr int kSeparator = 118;
    static constexpr int kTwinMenu = 124;
    static constexpr int kTwinBrowserOn = 125;
    static constexpr int kTwinBrowserOff = 126;
    static constexpr int kDownloadVideo = 131;
    static constexpr int kDownloadVideoAs = 132;
    static constexpr int kSharesheetPhoto = 133;
    static constexpr int kSharePhotoByMail = 134;
    static constexpr int kSharePhotoBySMS = 135;
    static constexpr int kFirefoxBookmarks = 137;
    static constexpr int kFirefoxHistory = 138;
    static constexpr int kOpenInTwinInTab = 139;
    static constexpr int kOpenInTwinInBackgroundTab = 140;
    static constexpr int kTabGroups = 141;
    static constexpr int kAddToMenu = 143;
    static constexpr int kOpenInMenu = 144;
    static constexpr int kDeleteMenu = 145;
    static constexpr int kAddSiteException = 146;
    static constexpr int kFontsizeIncrease = 147;
    static constexpr int kFontsizeDecrease = 148;
    static constexpr int kFontsizeReset = 149;
    static constexpr int kScrollLineUp = 150;
    static constexpr int kScrollLineDown = 151;
    static constexpr int kFocusOtherTwin = 152;
    static constexpr int kOpenInApp = 162;
    static constexpr int kFilterSettings = 163;
    static constexpr int kEndSession = 164;
    // The second block starts here, far above the first. In allCommands() a value of this block
    // sits at value - 8000 + 171, so 8008 is found at index 179 and not at 8008.
    static constexpr int kTextSelectionTextMarker = 8008;
    static constexpr int kTextSelectionSelectAll = 8013;
    static constexpr int kTextSelectionSelectBlock = 8014;
    static constexpr int kSendMail = 8015;
    static constexpr int kAddContact = 8016;
    static constexpr int kShowOnMap = 8017;
    static constexpr int kShowDirections = 8018;
    static constexpr int kNewSceneSession = 8020;
    static constexpr int kDeleteSceneSession = 8021;
    // This value and the next lie outside both number ranges, which is why allCommands() appends
    // them one by one.
    static constexpr int kExitApp = 9999;
    static constexpr int kNone = 10000;

    // Every command in declaration order: the case index for the first 171, 8000 and up
    // for the 33 text-selection and tab-menu commands, then exitApp and none.
    static constexpr std::size_t kCommandCount = 206;
    // The count has to match what the body writes: 171 + 33 + 2 = 206. With too small a count,
    // evaluation at compile time is rejected for writing past the end. With too large a count, the
    // unused tail stays 0, which reads as further entries of kAddressField.
    static constexpr std::array<int, kCommandCount> allCommands()
    {
        // The braces set every element to 0 before the loops fill them in.
        std::array<int, kCommandCount> commands {};
        std::size_t index = 0;
        // The bound is inclusive, giving 171 values from 0 to 170. Within this part the index
        // equals the raw value, so extending the range shifts every later entry and needs a larger
        // kCommandCount.
        for (int value = 0; value <= 170; ++value)
            commands[index++] = value;
        // Also inclusive: 33 values that fill the indexes 171 to 203.
        for (int value = 8000; value <= 8032; ++value)
            commands[index++] = value;
        // These two take the last indexes, 204 and 205, so index ends equal to kCommandCount.
        commands[index++] = kExitApp;
        commands[index++] = kNone;
        return commands;
    }
};

} // namespace vu
