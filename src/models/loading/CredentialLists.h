#pragma once

#include "platform/foundation/Value.h"
#include "platform/security/KeychainEntries.h"

#include <optional>
#include <string_view>

namespace platform {
class URLCredentialStorage;
}

namespace vu {

class User;

// The user names and passwords of HTTP and proxy authentication as a list that a user's
// keychain dictionary keeps under "HTTPAuth": one dictionary per protection space {"host",
// "realm", "protocol", "port", "proxyType", "authenticationMethod", "isProxy", "credentials":
// [{"name", "password", "persistence"}]}. Client-certificate and server-trust entries never
// take part.
inline constexpr std::string_view kHTTPAuthKey = "HTTPAuth";
// The standard default naming the user whose list the shared storage holds.
inline constexpr std::string_view kAuthUserIDKey = "authUserID";

// The storage's password credentials as a list; nothing when no space takes part. Only
// credentials kept beyond the session when `persistentOnly` is set.
std::optional<platform::Array> exportStoredCredentials(
    const platform::URLCredentialStorage&, bool persistentOnly = false);
// Removes every password credential of the storage, then stores every credential of the list
// (anything else than a list stores nothing).
void importStoredCredentials(const platform::Value& list, platform::URLCredentialStorage&);
void removeAllStoredCredentials(platform::URLCredentialStorage&);

// How the keyring's list and one a run wrote while the keyring could not be read meet: a record's
// protection space is its identity, and two records of one space make one, the newer's credential
// of a user over the older's, the older's other users kept.
platform::KeychainListMerge storedCredentialListMerge();

// The storage that the network sessions share (the web views' and the tabs' own loads) belongs to
// one user at a time, the one named by "authUserID". At logout its passwords go into the leaving
// user's list, unless it holds another user's since that one logged in (that user's list is no
// business of the leaving one's); no list removes the key.
void saveStoredCredentials(const User&, platform::URLCredentialStorage&);
// At login: fills the storage from the user's list, unless the storage holds that user's already.
// A user without a list starts with no passwords in it.
void switchStoredCredentialsToUser(const User&, platform::URLCredentialStorage&);

} // namespace vu
