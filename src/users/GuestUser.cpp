/*
 * Supplies the guest profile's narrowed lists of modules, toolbar commands and shortcuts, along
 * with its titles and logout time. The lists are built anew on each call from fixed tables. The
 * shortcuts are picked by position out of standardKeyboardCommands, so the position tables must
 * stay in step with that list. KioskUser builds its own shortcuts on the same result.
 */
#include "users/GuestUser.h"

#include "commands/ToolbarItemType.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/Bundle.h"

#include <array>

namespace vu {

namespace {

    // Positions (from 1) of the standard shortcuts the guest keeps, in order.
    constexpr std::array kGuestShortcuts { 2, 3, 4, 12, 18, 23, 37, 38, 39, 40 };
    // Kept apart from the first table because the page-up command goes between the two groups.
    constexpr std::array kGuestScrollShortcuts { 42, 43, 44, 45, 46 };

} // namespace

GuestUser::GuestUser(std::string name)
    : User(std::string(kIdentifier), true, UserType::guest, std::move(name))
{
}

std::string GuestUser::typeTitle() const { return localizedString("GuestUser"); }

std::string GuestUser::settingsPanelName(bool administratorEdits) const
{
    return administratorEdits ? "GuestSettingsAdmin" : "GuestSettings";
}

// A stored 0 is kept as 0; only a negative value, such as -1, gives way to the default of 300.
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
    using C = ToolbarItemType;
    std::vector<int> excluded { C::readingList, C::RSSFeeds, C::addToWidget, C::addToReadinglist, C::fillForm,
        C::saveForm, C::openInBrowser, C::savePageWebDAV, C::savePageDropbox, C::savePDFWebDAV, C::savePDFDropbox,
        C::saveScreenshotWebDAV, C::privateMode, C::saveScreenshotDropbox, C::saveScreenshotAlbum,
        C::saveScreenshotClipboard, C::blockPhoto, C::savePhotoDropbox, C::savePhotoWebDAV, C::savePhotoClipboard,
        C::savePhotoAlbum, C::savePhotoAddressClipboard, C::scanPhoto, C::setHomepage, C::shareByMail,
        C::shareBySMS, C::sharingMenu, C::saveMenu, C::screenshotMenu, C::photoMenu, C::login,
        C::sharePhotoByMail, C::sharePhotoBySMS, C::firefoxBookmarks, C::firefoxHistory, C::addToMenu,
        C::openInMenu, C::deleteMenu, C::addSiteException, C::openInApp, C::filterSettings,
        C::textSelectionTextMarker, C::showDirections, C::showOnMap, C::sendMail, C::addContact };
    excludeCommandsOfMissingBasicRights(excluded);
    // These six are added after the basic-rights step, so that step does not see them in the list.
    excluded.insert(excluded.end(),
        { C::addToBookmarks, C::addTabsToBookmarks, C::addToQuickstarter, C::tabGroups, C::addSearchEngine,
            C::pinTab });
    return excluded;
}

// Positions count from 1, so position 2 reads standard[1]. The standard list must hold at least 46
// entries, and inserting or removing one there shifts what the guest gets. The result has 16
// entries: ten, the page-up command, then five.
platform::Array GuestUser::guestKeyboardCommands()
{
    auto standard = standardKeyboardCommands();
    platform::Array commands;
    for (int position : kGuestShortcuts)
        commands.push_back(standard[position - 1]);
    commands.emplace_back(keyboardCommand(ToolbarItemType::scrollPageUp, 0, " "));
    for (int position : kGuestScrollShortcuts)
        commands.push_back(standard[position - 1]);
    return commands;
}

} // namespace vu
