// The service accounts a user can connect: the Wi-Fi transfer server, Dropbox, and the
// read-later services Pocket and Instapaper. Each name is asked of its own maker.
#include "app/AppUserServices.h"

#include "models/accounts/DropboxAccount.h"
#include "models/accounts/ReadLaterAccounts.h"
#include "users/User.h"

namespace vu {

std::unique_ptr<AccountObject> AppUserServices::account(User& user, std::string_view name)
{
    if (name == DropboxAccount::kIdentifier)
        return std::make_unique<DropboxAccount>(user);
    // The read-later services ("pocket", "instapaper").
    if (auto readLater = makeReadLaterAccount(user, name))
        return readLater;
    return wlanAccount(user, name);
}

bool AppUserServices::isAccountConnected(User& user, std::string_view identifier)
{
    if (identifier == DropboxAccount::kIdentifier) {
        auto* dropbox = user.account(DropboxAccount::kIdentifier);
        return dropbox && dropbox->isLoggedIn();
    }
    if (identifier == "pocket" || identifier == "instapaper")
        return isReadLaterAccountConnected(user, identifier);
    return isWLANAccountConnected(user, identifier);
}

} // namespace vu
