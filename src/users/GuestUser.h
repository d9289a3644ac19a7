#pragma once

#include "users/User.h"

namespace vu {

// The built-in guest, "guest": never protected, logged out after five minutes away unless
// told otherwise, with a reduced command set and most capabilities withheld.
class GuestUser final : public User {
public:
    static constexpr std::string_view kIdentifier = "guest";
    static constexpr double kDefaultAutoLogoutTime = 300.0;

    explicit GuestUser(std::string name);

    std::string iconName() const override { return "person"; }
    std::string typeTitle() const override;
    bool isPasswordProtected() const override { return false; }
    std::string settingsPanelName(bool administratorEdits) const override;
    std::string defaultSettingsName() const override { return "DefaultGuestSettings"; }
    std::optional<std::vector<std::string>> excludedModules() const override;
    std::optional<std::vector<int>> excludedToolbarItems() override;
    platform::Array defaultKeyboardCommands() const override { return guestKeyboardCommands(); }
    static platform::Array guestKeyboardCommands();
    bool canShareDownloads() const override { return false; }
    bool canUseDownloadRules() const override { return false; }
    bool canUseTabGroups() const override { return false; }
    bool canEditBookmarks() const override { return false; }
    bool canUsePrivateTabs() const override { return false; }
    bool canEditSearchEnginesAndModules() const override { return false; }
    bool canConfigureModules() const override { return false; }
    bool canPinTabs() const override { return false; }
    double autoLogoutTime() const override;
    bool canUseBiometricAuthentication() const override { return false; }
    void setCanUseBiometricAuthentication(bool) override { }

    // The modules of the app's own set that the guest never gets.
    static std::vector<std::string> guestExcludedModules();
};

} // namespace vu
