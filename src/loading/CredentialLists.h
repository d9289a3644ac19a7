#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string_view>

namespace platform {
class URLCredentialStorage;
}

namespace vu {

// The user names and passwords of HTTP and proxy authentication as a list that a user's
// keychain dictionary keeps under "HTTPAuth": one dictionary per protection space {"host",
// "realm", "protocol", "port", "proxyType", "authenticationMethod", "isProxy", "credentials":
// [{"name", "password", "persistence"}]}. Client-certificate and server-trust entries never
// take part.
inline constexpr std::string_view kHTTPAuthKey = "HTTPAuth";

// The storage's password credentials as a list; nothing when no space takes part. Only
// credentials kept beyond the session when `persistentOnly` is set.
std::optional<platform::Array> exportStoredCredentials(
    const platform::URLCredentialStorage&, bool persistentOnly = false);
// Removes every password credential of the storage, then stores every credential of the list
// (anything else than a list stores nothing).
void importStoredCredentials(const platform::Value& list, platform::URLCredentialStorage&);
void removeAllStoredCredentials(platform::URLCredentialStorage&);

} // namespace vu
