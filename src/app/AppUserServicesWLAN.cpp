// The Wi-Fi transfer server: each user has one transfer account, which runs the server while the
// transfer settings are open.
#include "app/AppUserServices.h"

#include "models/accounts/WLANAccount.h"
#include "users/User.h"

namespace vu {

std::unique_ptr<AccountObject> AppUserServices::wlanAccount(User& user, std::string_view name)
{
    if (name == WLANAccount::kIdentifier)
        return std::make_unique<WLANAccount>(user);
    return nullptr;
}

bool AppUserServices::isWLANAccountConnected(User& user, std::string_view identifier)
{
    if (identifier != "wlan")
        return false;
    auto* transfer = user.account(WLANAccount::kIdentifier);
    return transfer && transfer->isLoggedIn();
}

} // namespace vu
