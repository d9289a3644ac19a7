#include "users/KioskUser.h"

#include "platform/services/Biometrics.h"
#include "platform/ui/KeyCommand.h"
#include "users/GuestUser.h"
#include "users/UserCommands.h"
#include "users/UserTexts.h"

#include <algorithm>
#include <array>

namespace vu {

KioskUser::KioskUser(std::string name)
    : User(std::string(kIdentifier), true, UserType::kiosk, std::move(name))
{
}

std::string KioskUser::typeTitle() const { return userText("KioskUser"); }

bool KioskUser::canUseBiometricAuthentication() const { return platform::Biometrics::shared().isAvailable(); }

std::optional<ExitGesture> KioskUser::exitGesture() const
{
    return storedExitGesture().value_or(ExitGesture::tapTopBottom);
}

std::optional<std::vector<int>> KioskUser::excludedToolbarItems()
{
    using C = UserCommands;
    // Everything except what a kiosk may show; a command allowed twice is removed once
    // per mention, so the separators all go.
    static constexpr std::array allowed { C::kRootMenu, C::kBack, C::kForward, C::kReload, C::kStop, C::kSeparator,
        C::kEndSession, C::kSeparator, C::kInpageSearch, C::kPrint, C::kHomepage, C::kSeparator, C::kFixedSpace,
        C::kFlexibleSpace };
    auto all = UserCommands::allCommands();
    std::vector<int> excluded(all.begin(), all.end());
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
        [](const platform::Value& entry) { return entry["type"] == platform::Value(UserCommands::kHomepage); });
    commands.insert(homepage == commands.end() ? homepage : homepage + 1,
        platform::Value(keyboardCommand(UserCommands::kEndSession, platform::kKeyModifierControl, "q")));
    return commands;
}

} // namespace vu
