/*
 * Sets up User for the administrator with a fixed identifier, and counts biometrics whose
 * availability is unknown as not available.
 */
#include "users/AdminUser.h"

#include "foundation/locale/LocalizedString.h"
#include "platform/services/Biometrics.h"

namespace vu {

AdminUser::AdminUser(std::string name)
    : User(std::string(kIdentifier), true, UserType::admin, std::move(name))
{
}

std::string AdminUser::typeTitle() const { return localizedString("AdminUser"); }

bool AdminUser::canUseBiometricAuthentication() const { return platform::Biometrics::availability().value_or(false); }

} // namespace vu
