#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vu {

class User;

// What the Dropbox client keeps of a sign-in: the bearer token, the service's account id, and,
// for short-lived tokens, the refresh token and the moment the access token expires.
struct DropboxAccessToken {
    std::string accessToken;
    std::string accountId;
    std::optional<std::string> refreshToken;
    std::optional<platform::Date> expiry;

    bool operator==(const DropboxAccessToken&) const = default;

    // Our JSON form of the record; nothing for bytes that are not one.
    platform::Data encoded() const;
    static std::optional<DropboxAccessToken> decode(const platform::Data&);
};

// The token store of one user's Dropbox client: the record lives in that user's keychain
// dictionary under "dropbox", as {"userId", "data"}; an older record holds only a bare
// "accessTokenV2", which still signs the user in. Each user's account has its own store, so a
// token can never land in another user's keychain.
class DropboxAccountSecureStorage {
public:
    static constexpr std::string_view kEntryKey = "dropbox";

    // The user owns the account that owns the store, and outlives it.
    explicit DropboxAccountSecureStorage(User&);

    bool setAccessTokenData(std::string_view userId, const platform::Data&);
    std::vector<std::string> userIds() const;
    // The stored record; `key` names the account id of a record that is not ours.
    std::optional<DropboxAccessToken> accessToken(std::string_view key) const;
    // Removes the entry; serves signing out of one account and of all.
    bool deleteToken();

private:
    std::optional<platform::Dictionary> entry() const;

    User& m_user;
};

} // namespace vu
