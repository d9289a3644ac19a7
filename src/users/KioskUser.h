#pragma once

#include "users/User.h"

namespace vu {

// The built-in kiosk profile, "kiosk": a locked-down browser that is protected while it is
// logged in and left through its exit gesture and the app password. Nobody is asked to set
// that password: where none is set, the empty entry leaves.
class KioskUser final : public User {
public:
    static constexpr std::string_view kIdentifier = "kiosk";

    explicit KioskUser(std::string name);

    std::string iconName() const override { return "display"; }
    std::string typeTitle() const override;
    bool isPasswordProtected() const override { return isLoggedIn(); }
    std::string settingsPanelName(bool) const override { return "KioskSettings"; }
    std::string defaultSettingsName() const override { return "DefaultKioskSettings"; }
    std::optional<std::vector<int>> excludedToolbarItems() override;
    platform::Array defaultKeyboardCommands() const override;
    bool canShareDownloads() const override { return false; }
    bool canDownload() const override { return false; }
    bool canUseDownloadRules() const override { return false; }
    bool canUseTabGroups() const override { return false; }
    bool canEditBookmarks() const override { return false; }
    bool canUsePrivateTabs() const override { return false; }
    bool canEditSearchEnginesAndModules() const override { return false; }
    bool canConfigureModules() const override { return false; }
    bool canPinTabs() const override { return false; }
    bool canUseBiometricAuthentication() const override;
    void setCanUseBiometricAuthentication(bool) override { }
    std::optional<ExitGesture> exitGesture() const override;
};

} // namespace vu
