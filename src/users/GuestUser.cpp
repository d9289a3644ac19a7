#include "users/GuestUser.h"

#include "platform/foundation/Bundle.h"
#include "users/UserCommands.h"
#include "users/UserTexts.h"

#include <array>

namespace vu {

namespace {

    // Positions (from 1) of the standard shortcuts the guest keeps, in order.
    constexpr std::array kGuestShortcuts { 2, 3, 4, 12, 18, 23, 37, 38, 39, 40 };
    constexpr std::array kGuestScrollShortcuts { 42, 43, 44, 45, 46 };

} // namespace

GuestUser::GuestUser(std::string name)
    : User(std::string(kIdentifier), true, UserType::guest, std::move(name))
{
}

std::string GuestUser::typeTitle() const { return userText("GuestUser"); }

std::string GuestUser::settingsPanelName(bool administratorEdits) const
{
    return administratorEdits ? "GuestSettingsAdmin" : "GuestSettings";
}

double GuestUser::autoLogoutTime() const
{
    auto stored = storedAutoLogoutTime();
    return stored >= 0 ? stored : kDefaultAutoLogoutTime;
}

std::vector<std::string> GuestUser::guestExcludedModules()
{
    static constexpr std::array suffixes { ".omnifocus", ".goodreader", ".ePubConverter", ".camelcamelcamel",
        ".amazonwishlist", ".zootoollasso", ".tumblr", ".stumbleupon", ".scoopit", ".pinterest", ".pinner",
        ".licorize-remind", ".licorize-add", ".hatena", ".facebook", ".diigo", ".buffer", ".InstaReadLater" };
    auto prefix = platform::Bundle::reverseDomainPrefix();
    std::vector<std::string> modules;
    for (auto* suffix : suffixes)
        modules.push_back(prefix + suffix);
    return modules;
}

std::optional<std::vector<std::string>> GuestUser::excludedModules() const { return guestExcludedModules(); }

std::optional<std::vector<int>> GuestUser::excludedToolbarItems()
{
    using C = UserCommands;
    std::vector<int> excluded { C::kReadingList, C::kRSSFeeds, C::kAddToWidget, C::kAddToReadinglist, C::kFillForm,
        C::kSaveForm, C::kOpenInBrowser, C::kSavePageWebDAV, C::kSavePageDropbox, C::kSavePDFWebDAV, C::kSavePDFDropbox,
        C::kSaveScreenshotWebDAV, C::kPrivateMode, C::kSaveScreenshotDropbox, C::kSaveScreenshotAlbum,
        C::kSaveScreenshotClipboard, C::kBlockPhoto, C::kSavePhotoDropbox, C::kSavePhotoWebDAV, C::kSavePhotoClipboard,
        C::kSavePhotoAlbum, C::kSavePhotoAddressClipboard, C::kScanPhoto, C::kSetHomepage, C::kShareByMail,
        C::kShareBySMS, C::kSharingMenu, C::kSaveMenu, C::kScreenshotMenu, C::kPhotoMenu, C::kLogin,
        C::kSharePhotoByMail, C::kSharePhotoBySMS, C::kFirefoxBookmarks, C::kFirefoxHistory, C::kAddToMenu,
        C::kOpenInMenu, C::kDeleteMenu, C::kAddSiteException, C::kOpenInApp, C::kFilterSettings,
        C::kTextSelectionTextMarker, C::kShowDirections, C::kShowOnMap, C::kSendMail, C::kAddContact };
    auto excludeUnless = [&](std::string_view right, std::initializer_list<int> commands) {
        if (!hasRight(right))
            excluded.insert(excluded.end(), commands);
    };
    excludeUnless("userHasPrintOption", { C::kPrint });
    excludeUnless("userHasDownloadOption",
        { C::kDownload, C::kDownloads, C::kDownloadAs, C::kDownloadVideo, C::kDownloadVideoAs, C::kSavePDFDownloads,
            C::kSavePageDownloads, C::kSavePhotoDownloads, C::kSaveScreenshotDownloads });
    excludeUnless("userHasTwinOption",
        { C::kTwinMenu, C::kTwinBrowser, C::kTwinBrowserOn, C::kTwinBrowserH11, C::kTwinBrowserH12, C::kTwinBrowserH21,
            C::kTwinBrowserOff, C::kTwinBrowserSwap, C::kTwinBrowserVertical, C::kTwinBrowserHorizontal,
            C::kFocusOtherTwin, C::kOpenInTwinInTab, C::kOpenInTwinInBackgroundTab });
    excludeUnless("userHasShareOption", { C::kSharesheet, C::kSharesheetPhoto });
    excluded.insert(excluded.end(),
        { C::kAddToBookmarks, C::kAddTabsToBookmarks, C::kAddToQuickstarter, C::kTabGroups, C::kAddSearchEngine,
            C::kPinTab });
    return excluded;
}

platform::Array GuestUser::guestKeyboardCommands()
{
    auto standard = standardKeyboardCommands();
    platform::Array commands;
    for (int position : kGuestShortcuts)
        commands.push_back(standard[position - 1]);
    commands.emplace_back(keyboardCommand(UserCommands::kScrollPageUp, 0, " "));
    for (int position : kGuestScrollShortcuts)
        commands.push_back(standard[position - 1]);
    return commands;
}

} // namespace vu
