/*
 * Builds the two read-later accounts from the service settings and finds them again for the rest
 * of the app. The account's name picks the class, and the reading list, which knows only a Service
 * value, reaches the same accounts through the lookup installed here.
 */
#include "models/accounts/ReadLaterAccounts.h"

#include "models/accounts/InstapaperAccount.h"
#include "models/accounts/PocketAccount.h"
#include "models/accounts/ServiceSettings.h"
#include "users/User.h"

namespace vu {

std::unique_ptr<AccountObject> makeReadLaterAccount(User& user, std::string_view name)
{
    if (name == PocketAccount::kIdentifier) {
        // The settings are read at this moment, when the account is made, and handed over as plain
        // texts.
        return std::make_unique<PocketAccount>(user,
            PocketAccount::Configuration { .origin = ServiceSettings::value(ServiceSettings::kPocketAPIHost),
                .consumerKeyMac = ServiceSettings::value(ServiceSettings::kPocketConsumerKeyMac),
                .consumerKeyPad = ServiceSettings::value(ServiceSettings::kPocketConsumerKeyPad),
                .consumerKeyPhone = ServiceSettings::value(ServiceSettings::kPocketConsumerKeyPhone) });
    }
    if (name == InstapaperAccount::kIdentifier) {
        return std::make_unique<InstapaperAccount>(user,
            InstapaperAccount::Configuration { .origin = ServiceSettings::value(ServiceSettings::kInstapaperAPIHost),
                .consumerKey = ServiceSettings::value(ServiceSettings::kInstapaperConsumerKey),
                .consumerSecret = ServiceSettings::value(ServiceSettings::kInstapaperConsumerSecret) });
    }
    return nullptr;
}

bool isReadLaterAccountConnected(User& user, std::string_view name)
{
    // Tested before the lookup, so another kind of account never counts as a read-later one, even
    // when it is signed in.
    if (name != PocketAccount::kIdentifier && name != InstapaperAccount::kIdentifier)
        return false;
    auto* account = user.account(name);
    return account && account->isLoggedIn();
}

void installReadLaterAccounts()
{
    // The lambda captures nothing, so it can stay installed for the whole run. Any service other
    // than pocket is looked up as Instapaper, which a third enumerator would have to change.
    ReadingListServiceAccount::setLookup([](User& user, ReadingListServiceAccount::Service service) {
        auto name = service == ReadingListServiceAccount::Service::pocket ? PocketAccount::kIdentifier
                                                                          : InstapaperAccount::kIdentifier;
        // A cast across to the account's second base class; it gives null when the user has no
        // such account.
        return dynamic_cast<ReadingListServiceAccount*>(user.account(name));
    });
}

} // namespace vu
