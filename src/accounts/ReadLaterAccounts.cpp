/*
 * Builds the Pocket and Instapaper accounts from settings and answers questions about the ones a
 * user has. Origin and keys are read when an account is made and handed over in its configuration.
 * The connection check and the lookup make nothing themselves: both ask the user for the account
 * by its identifier.
 */
#include "accounts/ReadLaterAccounts.h"

#include "accounts/InstapaperAccount.h"
#include "accounts/PocketAccount.h"
#include "platform/foundation/UserDefaults.h"
#include "users/User.h"

namespace vu {

namespace {

    // The services' hosts and this app's keys at them, settings of the standard defaults. A host
    // may name its scheme ("http://127.0.0.1:8080"), as tests do; else it is reached over https.
    std::string serviceOrigin(std::string_view key, std::string_view defaultHost)
    {
        auto host = platform::UserDefaults::standard().stringForKey(key).value_or(std::string(defaultHost));
        return host.find("://") == std::string::npos ? "https://" + host : host;
    }

    // A key that isn't set becomes an empty string, so the account is still made without it.
    std::string key(std::string_view name) { return platform::UserDefaults::standard().stringForKey(name).value_or(""); }

} // namespace

std::unique_ptr<AccountObject> makeReadLaterAccount(User& user, std::string_view name)
{
    if (name == PocketAccount::kIdentifier) {
        return std::make_unique<PocketAccount>(user,
            PocketAccount::Configuration { .origin = serviceOrigin("pocketAPIHost", "getpocket.com"),
                .consumerKeyMac = key("pocketConsumerKeyMac"),
                .consumerKeyPad = key("pocketConsumerKeyPad"),
                .consumerKeyPhone = key("pocketConsumerKeyPhone") });
    }
    if (name == InstapaperAccount::kIdentifier) {
        return std::make_unique<InstapaperAccount>(user,
            InstapaperAccount::Configuration { .origin = serviceOrigin("instapaperAPIHost", "www.instapaper.com"),
                .consumerKey = key("instapaperConsumerKey"),
                .consumerSecret = key("instapaperConsumerSecret") });
    }
    return nullptr;
}

bool isReadLaterAccountConnected(User& user, std::string_view name)
{
    // Tested before the user is asked, so that a signed-in account of another kind isn't reported
    // as a read-later one.
    if (name != PocketAccount::kIdentifier && name != InstapaperAccount::kIdentifier)
        return false;
    auto* account = user.account(name);
    return account && account->isLoggedIn();
}

void installReadLaterAccounts()
{
    ReadingListServiceAccount::setLookup([](User& user, ReadingListServiceAccount::Service service) {
        // Every service other than pocket maps to Instapaper, so a new enumerator needs its own
        // case here.
        auto name = service == ReadingListServiceAccount::Service::pocket ? PocketAccount::kIdentifier
                                                                          : InstapaperAccount::kIdentifier;
        // Gives null both when the user has no such account and when the account is of another
        // type.
        return dynamic_cast<ReadingListServiceAccount*>(user.account(name));
    });
}

} // namespace vu
