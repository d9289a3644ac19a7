#pragma once

#include "users/User.h"

namespace vu {

// The built-in administrator, "admin": always enabled, every right granted, and allowed
// biometrics exactly when the device offers them.
class AdminUser final : public User {
public:
    static constexpr std::string_view kIdentifier = "admin";

    explicit AdminUser(std::string name);

    std::string iconName() const override { return "person.crop.square"; }
    std::string typeTitle() const override;
    std::string settingsPanelName(bool) const override { return "AdminSettings"; }
    bool isEnabled() const override { return true; }
    void setIsEnabled(bool) override { }
    bool canUseBiometricAuthentication() const override;
    void setCanUseBiometricAuthentication(bool) override { }
};

} // namespace vu
