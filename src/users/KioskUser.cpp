#include "users/KioskUser.h"

#include "commands/ToolbarItemType.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/services/Biometrics.h"
#include "platform/ui/KeyCommand.h"
#include "users/GuestUser.h"

#include <algorithm>
#include <array>

namespace vu {

KioskUser::KioskUser(std::string name)
    : User(std::string(kIdentifier), true, UserType::kiosk, std::move(name))
{
}

std::string KioskUser::typeTitle() const { return localizedString("KioskUser"); }

bool KioskUser::canUseBiometricAuthentication() const { return platform::Biometrics::availability().value_or(false); }

std::optional<ExitGesture> KioskUser::exitGesture() const
{
    return storedExitGesture().value_or(ExitGesture::tapTopBottom);
}

std::optional<std::vector<int>> KioskUser::excludedToolbarItems()
{
    using C = ToolbarItemType;
    // Everything except what a kiosk may show; a command allowed twice is removed once
    // per mention, so the separators all go.
    static constexpr std::array allowed { C::rootMenu, C::back, C::forward, C::reload, C::stop, C::separator,
        C::endSession, C::separator, C::inpageSearch, C::print, C::homepage, C::separator, C::fixedSpace,
        C::flexibleSpace };
    std::vector<int> excluded(kToolbarItemRawValues.begin(), kToolbarItemRawValues.end());
    for (int command : allowed) {
        if (auto found = std::ranges::find(excluded, command); found != excluded.end())
            excluded.erase(found);
    }
    return excluded;
}

platform::Array KioskUser::defaultKeyboardCommands() const
{
    // The guest's shortcuts, with one to end the kiosk session after the home page.
    auto commands = GuestUser::guestKeyboardCommands();
    auto homepage = std::ranges::find_if(commands,
        [](const platform::Value& entry) { return entry["type"] == platform::Value(ToolbarItemType::homepage); });
    commands.insert(homepage == commands.end() ? homepage : homepage + 1,
        platform::Value(keyboardCommand(ToolbarItemType::endSession, platform::kKeyModifierControl, "q")));
    return commands;
}

} // namespace vu
