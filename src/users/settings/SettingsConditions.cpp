// The conditions that show or hide settings items, and the small status texts beside them.

#include "users/Settings.h"

#include "foundation/locale/LocalizedString.h"
#include "foundation/locale/SystemVersion.h"
#include "foundation/locale/LocaleManager.h"
#include "users/WebDAVAccount.h"
#include "users/User.h"
#include "users/UserManager.h"
#include "users/UserServices.h"
#include "users/settings/SettingsCommands.h"
#include "users/settings/SettingsReaders.h"

#include <algorithm>
#include <unordered_map>

namespace vu {

namespace {

// Answers by name whether a settings item applies, and words the short status of accounts and
// completion sources. A condition name runs down a fixed chain: computed conditions first, then
// single rights, then combined rights, and last a stored value under the same name. The first
// match returns, so a name handled early never reaches that final lookup. Rights are asked through
// hasRight(), which grants them to an administrator without looking at the stored switches.
constexpr std::array<std::string_view, 18> kPlainRights { "userHasPrintOption", "userHasDownloadOption",
    "userHasTwinOption", "userHasUniversalLinkOption", "userHasShareOption", "userHasAppOpenOption",
    "userHasWidgetsOption", "userHasAppStoreOption", "userHasHandoffOption", "userHasDropboxOption",
    "userHasWebDAVOption", "userHasPocketOption", "userHasInstapaperOption", "userHasExportImportOption",
    "userHasSpotlightOption", "userHasMailSMSOption", "userHasAlbumOption", "userHasICloudOption" };

// Conditions that hold when any of their rights holds, tried left to right.
const std::unordered_map<std::string_view, std::vector<std::string_view>>& combinedRights()
{
    // Built on the first call and kept from then on. Keys and rights are views of string literals,
    // so they stay valid as long as the program runs.
    static const std::unordered_map<std::string_view, std::vector<std::string_view>> conditions {
        { "userHasWidgetOrSpotlightOption", { "userHasSpotlightOption", "userHasWidgetsOption" } },
        { "userHasExportImportOrMailSMSOption", { "userHasExportImportOption", "userHasMailSMSOption" } },
        { "userHasDropboxOrWebDavOption", { "userHasDropboxOption", "userHasWebDAVOption" } },
        { "userHasICloudOrDropboxOrWebDavOption",
            { "userHasICloudOption", "userHasDropboxOption", "userHasWebDAVOption" } },
        { "userHasFFSyncOrPocketOrInstapaperOption", { "userHasPocketOption", "userHasInstapaperOption" } },
        { "userHasAnyExportImportOrSharingOption",
            { "userHasExportImportOption", "userHasMailSMSOption", "userHasICloudOption", "userHasDropboxOption",
                "userHasWebDAVOption", "userHasPocketOption", "userHasInstapaperOption" } },
    };
    return conditions;
}

bool systemVersionAtLeast(int major, int minor) { return isSystemVersionAtLeast(major, minor, 0); }

} // namespace

bool Settings::hasLargeScreen()
{
    auto& services = UserServices::current();
    // Every idiom other than the phone counts as large, whatever its measurements.
    if (services.interfaceIdiom() != platform::UserInterfaceIdiom::Phone)
        return true;
    // Taking the shorter side makes the answer independent of rotation: a phone of 430 by 932 is
    // measured as 430 and is not large.
    return services.shorterScreenSide() >= 600;
}

bool Settings::evaluateCondition(std::string_view condition) const
{
    auto& services = UserServices::current();
    auto type = m_user->type();
    if (condition == "supportsPrintBackgrounds")
        return systemVersionAtLeast(16, 4);
    if (condition == "supportsProxy")
        return systemVersionAtLeast(17, 0);
    if (condition == "textSelectionAsIcons")
        return systemVersionAtLeast(16, 0);
    if (condition == "hasTranslations")
        return LocaleManager::shared().translatesInterface();
    // Fixed answers have to stand in this chain; without them these names would fall through to a
    // stored switch.
    if (condition == "supportsTextSelectionMenu" || condition == "supportsHTTPtoHTTPS"
        || condition == "supportsAutoFullscreenMode")
        return true;
    // The right in this group is refused to an administrator too, because hasRight() is not asked.
    if (condition == "supportsFirefoxSync" || condition == "firefoxSyncLoggedIn" || condition == "userHasFFSyncOption")
        return false;
    if (condition == "iPad")
        return services.interfaceIdiom() == platform::UserInterfaceIdiom::Pad;
    if (condition == "iPhone")
        return services.interfaceIdiom() == platform::UserInterfaceIdiom::Phone;
    if (condition == "hasLargeScreen")
        return hasLargeScreen();
    if (condition == "hasSmallScreen")
        return !hasLargeScreen();
    if (condition == "isStdUser")
        return type == UserType::custom;
    if (condition == "userIsAdmin" || condition == "supportsICloudAllFiles")
        return type == UserType::admin;
    // A count that cannot be had is treated as zero, so the condition fails just as it does for an
    // empty store. The next two conditions follow the same rule.
    if (condition == "hasTextMarker")
        return m_user->itemCount(UserStore::textMarkers).value_or(0) > 0;
    if (condition == "hasHiddenPageElements")
        return m_user->itemCount(UserStore::hideElements).value_or(0) > 0;
    if (condition == "hasAutoClickButtons")
        return m_user->itemCount(UserStore::autoClick).value_or(0) > 0;
    if (condition == "translations")
        return !LocaleManager::shared().translatedLanguageItems().empty();
    if (condition == "hasStandardUserProfiles")
        return UserManager::shared().hasStandardUserProfiles();
    if (condition == "exportimportLoggedOut")
        return !services.isAccountConnected(*m_user, "wlan");
    // A connected "wlan" account settles this as false before the stored switch is looked at.
    // Without one, the switch follows the same rule as the fallback at the end of this method.
    if (condition == "exportImportAuthentication") {
        if (services.isAccountConnected(*m_user, "wlan"))
            return false;
        auto& stored = storedValue("exportImportAuthentication");
        return !stored.isBoolean() || stored.boolValue();
    }
    if (condition == "hasAuthentication")
        return m_user->authenticationMethod() != AuthenticationMethod::none;
    if (condition == "hasAuthenticationAppTimeout")
        return m_user->authenticationMethod() != AuthenticationMethod::none && boolForKey("appAuthentication");
    if (condition == "keyboardOpenInApp") {
        return std::ranges::any_of(keyboardCommands(), [](auto& command) {
            // This type is the command's own and hides the user type declared at the top of the
            // method. A command without a readable type counts as 0.
            auto type = settings::readInteger(platform::Value(command)["type"]).value_or(0);
            return type == ToolbarItemType::openInApp;
        });
    }
    if (condition == "gesturesOpenInApp")
        return firstOpenInAppGesture().has_value();
    // Compares the user's mode with the stored choice, where downloadsSharing() has already
    // replaced a number above 2 by 1.
    if (condition == "onlyPrivateDownloadsFolderAvailable")
        return m_user->downloadsSharingMode() != downloadsSharing();
    // In this list the condition name is also the key of the stored right, so it can be passed on
    // unchanged.
    if (std::ranges::find(kPlainRights, condition) != kPlainRights.end())
        return hasRight(condition);
    if (auto combined = combinedRights().find(condition); combined != combinedRights().end())
        return std::ranges::any_of(combined->second, [this](auto right) { return hasRight(right); });
    // Needs both parts: the export and import right alone is not enough while there are no
    // standard user profiles.
    if (condition == "userHasImportFromUserOption")
        return UserManager::shared().hasStandardUserProfiles() && hasRight("userHasExportImportOption");
    // Any other name is a stored switch; only a stored Boolean false hides the item.
    auto& stored = storedValue(condition);
    // It follows that a misspelt condition name shows its item instead of hiding it.
    return !stored.isBoolean() || stored.boolValue();
}

std::string Settings::accountStatusText(std::string_view account) const
{
    auto& services = UserServices::current();
    // An account name that matches none of the branches keeps this value and reads "Off".
    bool on = false;
    // What counts as on differs by account. A connection is enough for these three, Dropbox also
    // needs its feature switch, WebDAV needs a configured account and its switch, and iCloud goes
    // by the switch alone. Those switches include the user's right, so a connected Dropbox account
    // still reads "Off" for a user without it.
    if (account == "wlan" || account == "pocket" || account == "instapaper")
        on = services.isAccountConnected(*m_user, account);
    else if (account == "dropbox")
        on = services.isAccountConnected(*m_user, account) && dropboxEnabled();
    else if (account == "webdav")
        on = m_user->webdavAccount().isConfigured() && webDavEnabled();
    else if (account == "icloud")
        on = iCloudEnabled();
    return localizedString(on ? "On" : "Off");
}

std::string Settings::completionMaxEntriesText(std::string_view source) const
{
    auto count = settings::readInteger(storedValue(storageKey("completionMaxEntries", source)));
    // A missing or unreadable number is treated like 0. A stored 5 gives "(5)".
    if (!count || *count == 0)
        return localizedString("Off");
    return "(" + std::to_string(*count) + ")";
}

} // namespace vu
