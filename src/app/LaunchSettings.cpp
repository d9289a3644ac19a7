/*
 * Settles what is decided around the app's start: the web process memory limit, the conversion of
 * legacy settings, the reset switches and the choices made on the new-in-app screen. The switches
 * travel through the user defaults: storeResetSwitches writes them as flags, and
 * applyResetSwitches carries them out and clears them. The screen's choices arrive as a
 * dictionary, and applyNewInAppOptions looks each name up in a table of effects on the
 * administrator's settings.
 */
#include "app/LaunchSettings.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "models/tabs/store/TabSession.h"
#include "ui/tables/ViewControllerPresentation.h"
#include "users/Settings.h"
#include "users/UserManager.h"
#include "users/UserServices.h"
#include "users/commandlists/CommandLists.h"
#include "users/settings/LegacySettingsConversion.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <map>

namespace vu {

namespace {

    void setInteger(User& admin, std::string_view key, std::int64_t value)
    {
        admin.settings().setValue(platform::Value(value), key);
    }

    // The three toolbar options write 0, 1 or 2 under this one key, so the one applied last wins.
    std::string_view browserLayoutKey()
    {
        return UserServices::current().interfaceIdiom() == platform::UserInterfaceIdiom::Pad ? "browserLayoutLarge"
                                                                                             : "browserLayoutSmall";
    }

    void addStandardList(User& admin, std::string_view key)
    {
        if (auto* filters = NewInAppFilters::current())
            filters->addStandardList(admin, key);
    }

    void addTextMarkerToSelectionMenu(User& admin)
    {
        CommandLists lists(admin.settings());
        auto items = lists.items("textSelectionMenu", "");
        // Keeps the item from appearing twice when the option is applied again.
        if (std::ranges::find(items, ToolbarItemType(ToolbarItemType::textSelectionTextMarker)) != items.end())
            return;
        items.push_back(ToolbarItemType::textSelectionTextMarker);
        lists.storeItems(items, "textSelectionMenu", "");
    }

    using OptionEffect = std::function<void(User&)>;

    // Built at the first call and kept for the process. The names must match the keys of the
    // screen's options; a name missing here has no effect.
    const std::map<std::string, OptionEffect, std::less<>>& optionEffects()
    {
        static const std::map<std::string, OptionEffect, std::less<>> effects {
            { "filtercookies", [](User& admin) { addStandardList(admin, "cookies"); } },
            { "filterads", [](User& admin) { addStandardList(admin, "ads"); } },
            { "filtertracking", [](User& admin) { addStandardList(admin, "tracking"); } },
            { "keyboard",
                [](User& admin) {
                    admin.settings().setValue(platform::Value(true), "additionalURLKeys");
                    admin.settings().setAdditionalURLKeysList();
                } },
            { "textmarker", addTextMarkerToSelectionMenu },
            { "hideelements", [](User& admin) { CommandLists(admin.settings()).insertNewMenuItems(); } },
            { "scrollbars", [](User& admin) { setInteger(admin, "hasScrollbar", 1); } },
            { "autofullscreen", [](User& admin) { setInteger(admin, "autoFullscreenMode", 1); } },
            { "toolbartop", [](User& admin) { setInteger(admin, browserLayoutKey(), 0); } },
            { "toolbartopbottom", [](User& admin) { setInteger(admin, browserLayoutKey(), 1); } },
            { "toolbarbottom", [](User& admin) { setInteger(admin, browserLayoutKey(), 2); } },
            { "downloadsprivate", [](User& admin) { setInteger(admin, "downloadsSharing", 0); } },
            { "downloadsitunes", [](User& admin) { setInteger(admin, "downloadsSharing", 1); } },
            { "downloadsapps", [](User& admin) { setInteger(admin, "downloadsSharing", 2); } },
        };
        return effects;
    }

} // namespace

std::optional<std::uint32_t> webProcessMemoryLimit()
{
    auto stored = platform::UserDefaults::standard().objectForKey(kWebProcessMemoryLimitKey);
    // A missing or non-integer value gives the default, while a stored zero or negative number
    // gives no limit.
    auto limit = stored.isInteger() ? stored.integerValue() : kDefaultWebProcessMemoryLimit;
    if (limit <= 0)
        return std::nullopt;
    // Capped before narrowing: a stored 5000000000 gives 4294967295, where a plain cast would wrap
    // it to 705032704.
    return static_cast<std::uint32_t>(std::min<std::int64_t>(limit, std::numeric_limits<std::uint32_t>::max()));
}

void storeResetSwitches(const ResetSwitches& switches)
{
    auto& defaults = platform::UserDefaults::standard();
    auto store = [&](bool isOn, std::string_view key) {
        // A switch that is off writes nothing, so a flag stored earlier and not yet applied stays
        // set.
        if (isOn)
            defaults.setObject(key, true);
    };
    store(switches.logoutAllUsers, kLogoutAllUsersKey);
    store(switches.resetAllSessions, kResetAllSessionsKey);
    store(switches.resetCurrentSessions, kResetCurrentSessionsKey);
    store(switches.resetAllSettings, kResetAllSettingsKey);
    store(switches.resetCurrentSettings, kResetCurrentSettingsKey);
}

void convertLegacySettings(UserManager& users, LegacySettingsHandoff& handoff)
{
    // The kept stores are handed over only when the migration returns false.
    if (!migrateLegacySettingsOnce(users, handoff, [](User& user) { user.tabSession().migrateLegacySession(); }))
        handOverKeptLegacyStores(users, handoff);
}

void applyResetSwitches(UserManager& users)
{
    auto& defaults = platform::UserDefaults::standard();
    // The wider reset includes the narrower one, so both flags are cleared; otherwise the narrower
    // reset would run at the next call. Each flag is cleared after its reset, so one that was cut
    // short is repeated. The settings below follow the same pattern.
    if (defaults.boolForKey(kResetAllSessionsKey)) {
        users.resetAllSessions();
        defaults.setObject(kResetAllSessionsKey, false);
        defaults.setObject(kResetCurrentSessionsKey, false);
    } else if (defaults.boolForKey(kResetCurrentSessionsKey)) {
        users.resetCurrentSessions();
        defaults.setObject(kResetCurrentSessionsKey, false);
    }
    if (defaults.boolForKey(kResetAllSettingsKey)) {
        users.resetAllSettings();
        defaults.setObject(kResetAllSettingsKey, false);
        defaults.setObject(kResetCurrentSettingsKey, false);
    } else if (defaults.boolForKey(kResetCurrentSettingsKey)) {
        users.resetCurrentSettings();
        defaults.setObject(kResetCurrentSettingsKey, false);
    }
    // Logging out comes last, so that the resets of current sessions and settings run before the
    // users are logged out.
    if (defaults.boolForKey(kLogoutAllUsersKey)) {
        users.logoutAllUsers();
        defaults.setObject(kLogoutAllUsersKey, false);
    }
}

bool shouldShowNewInApp()
{
    // The comparison includes the constant itself: a known version equal to it still shows the
    // screen.
    return platform::UserDefaults::standard().integerForKey(kKnownAppVersionKey) <= kLastVersionWithoutNewInApp;
}

void showNewInApp()
{
    auto* window = platform::Application::shared().keyWindow();
    auto* root = window ? window->rootViewController() : nullptr;
    auto* screen = NewInAppScreen::current();
    if (!root || !screen)
        return;
    // The callback captures nothing and asks for the user manager when it runs, as the answer may
    // come long after this call returns.
    screen->presentNewInApp(topmostViewController(*root),
        [](std::optional<platform::Dictionary> options) { applyNewInAppOptions(options, UserManager::shared()); });
}

void applyNewInAppOptions(const std::optional<platform::Dictionary>& options, UserManager& users)
{
    // Without options nothing changes and no notification goes out; an empty dictionary still
    // posts one.
    if (!options)
        return;
    auto& admin = users.adminUser();
    for (const auto& [name, value] : *options) {
        if (!value.isBoolean() || !value.boolValue())
            continue;
        auto effect = optionEffects().find(name);
        if (effect != optionEffects().end())
            effect->second(admin);
    }
    // Posted once after all the effects, so that observers find every chosen option already
    // applied.
    platform::NotificationCenter::defaultCenter().post(Settings::kSettingsHaveChanged);
}

} // namespace vu
