/*
 * Turns the password credentials of a URL credential storage into a list of dictionaries and back,
 * and moves that list between the storage and a user's keychain data. Export and removal share the
 * takesPart filters, so entries tied to certificates or server trust are neither written out nor
 * deleted. At a change of user, saveStoredCredentials has to run for the leaving user before
 * switchStoredCredentialsToUser runs for the next one, because the switch overwrites the recorded
 * owner and clears the storage.
 */
#include "models/loading/CredentialLists.h"

#include "foundation/net/Keychain.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/URLCredentialStorage.h"
#include "users/User.h"

namespace vu {

namespace {

// A space that carries distinguished names or a server trust is left out whatever its
// authentication method says.
bool takesPart(const platform::URLProtectionSpace& space)
{
    return space.distinguishedNames().empty() && !space.serverTrust()
        && space.authenticationMethod() != platform::kURLAuthenticationMethodClientCertificate
        && space.authenticationMethod() != platform::kURLAuthenticationMethodServerTrust;
}

bool takesPart(const platform::URLCredential& credential)
{
    return !credential.identity() && credential.certificates().empty() && !credential.trust();
}

bool isKeptBeyondTheSession(const platform::URLCredential& credential)
{
    return credential.persistence() == platform::URLCredentialPersistence::Permanent
        || credential.persistence() == platform::URLCredentialPersistence::Synchronizable;
}

// Null covers both a missing key and a value that is not a string, so callers treat the two alike.
// The result is borrowed; optionalText makes the copy where a value is needed.
const std::string* text(const platform::Dictionary& record, std::string_view key)
{
    auto* value = platform::find(record, key);
    return value ? value->string() : nullptr;
}

std::optional<std::string> optionalText(const platform::Dictionary& record, std::string_view key)
{
    auto* value = text(record, key);
    return value ? std::optional(*value) : std::nullopt;
}

} // namespace

std::optional<platform::Array> exportStoredCredentials(const platform::URLCredentialStorage& storage, bool persistentOnly)
{
    platform::Array list;
    for (auto& [space, credentials] : storage.allCredentials()) {
        if (!takesPart(space))
            continue;
        platform::Dictionary record { { "host", space.host() }, { "port", space.port() },
            { "authenticationMethod", space.authenticationMethod() }, { "isProxy", space.isProxy() } };
        // The optional fields are written only when the space has them. On import a missing key
        // becomes an empty optional again, so the space is rebuilt with the same gaps.
        if (space.realm())
            record.emplace("realm", *space.realm());
        if (space.protocol())
            record.emplace("protocol", *space.protocol());
        if (space.proxyType())
            record.emplace("proxyType", *space.proxyType());
        platform::Array entries;
        for (auto& credential : credentials) {
            if (!takesPart(credential) || (persistentOnly && !isKeptBeyondTheSession(credential)))
                continue;
            platform::Dictionary entry { { "persistence", static_cast<int>(credential.persistence()) } };
            if (credential.user())
                entry.emplace("name", *credential.user());
            if (credential.password())
                entry.emplace("password", *credential.password());
            entries.emplace_back(std::move(entry));
        }
        // A space whose credentials were all filtered out still gets a record with an empty array,
        // so with persistentOnly set the result can be a list that holds no passwords.
        record.emplace("credentials", std::move(entries));
        list.emplace_back(std::move(record));
    }
    if (list.empty())
        return std::nullopt;
    return list;
}

void removeAllStoredCredentials(platform::URLCredentialStorage& storage)
{
    for (auto& [space, credentials] : storage.allCredentials()) {
        if (!takesPart(space))
            continue;
        for (auto& credential : credentials) {
            if (takesPart(credential))
                storage.removeCredential(credential, space);
        }
    }
}

void importStoredCredentials(const platform::Value& value, platform::URLCredentialStorage& storage)
{
    // Clearing comes before the type check, so a value that is not a list still empties the
    // storage of passwords. switchStoredCredentialsToUser relies on this for a user without a
    // list.
    removeAllStoredCredentials(storage);
    auto* list = value.array();
    if (!list)
        return;
    for (auto& element : *list) {
        auto* record = element.dictionary();
        if (!record)
            continue;
        // A record without a host is skipped alone; the records after it are still imported.
        auto* host = text(*record, "host");
        if (!host)
            continue;
        auto* portValue = platform::find(*record, "port");
        int port = portValue && portValue->isInteger() ? static_cast<int>(portValue->integerValue()) : 0;
        auto realm = optionalText(*record, "realm");
        auto method = optionalText(*record, "authenticationMethod");
        auto* isProxyValue = platform::find(*record, "isProxy");
        bool isProxy = isProxyValue && isProxyValue->isBoolean() && isProxyValue->boolValue();
        std::optional<platform::URLProtectionSpace> space;
        if (isProxy) {
            auto proxyType = optionalText(*record, "proxyType");
            if (!proxyType)
                continue;
            space = platform::URLProtectionSpace::proxy(*host, port, proxyType, realm, method);
        } else {
            space = platform::URLProtectionSpace(*host, port, optionalText(*record, "protocol"), realm, method);
        }
        auto* credentials = platform::find(*record, "credentials");
        if (!credentials || !credentials->array())
            continue;
        for (auto& entryValue : *credentials->array()) {
            auto* entry = entryValue.dictionary();
            if (!entry)
                continue;
            // Both texts are required, so an entry exported with a name but no password is not
            // restored.
            auto* name = text(*entry, "name");
            auto* password = text(*entry, "password");
            if (!name || !password)
                continue;
            auto* persistenceValue = platform::find(*entry, "persistence");
            auto persistence = persistenceValue && persistenceValue->isInteger() ? persistenceValue->integerValue() : 0;
            // Only 0 to 3 may reach the cast to the enumeration: a stored 7 or -1 becomes 0, as
            // does a missing or non-integer value above.
            if (persistence < 0 || persistence > 3)
                persistence = 0;
            storage.setCredential(
                platform::URLCredential(*name, *password, static_cast<platform::URLCredentialPersistence>(persistence)),
                *space);
        }
    }
}

platform::KeychainListMerge storedCredentialListMerge()
{
    // The field has to match the key under which exportStoredCredentials writes the user name.
    return platform::URLCredentialStorage::storedListMerge("name");
}

void saveStoredCredentials(const User& user, platform::URLCredentialStorage& storage)
{
    if (platform::UserDefaults::standard().stringForKey(kAuthUserIDKey) != user.id())
        return;
    // persistentOnly keeps its default of false, so session credentials enter the list too, each
    // with its persistence number.
    auto list = exportStoredCredentials(storage);
    Keychain::shared().setUserDataValue(list ? platform::Value(std::move(*list)) : platform::Value(), kHTTPAuthKey, user.id());
}

void switchStoredCredentialsToUser(const User& user, platform::URLCredentialStorage& storage)
{
    auto& defaults = platform::UserDefaults::standard();
    if (defaults.stringForKey(kAuthUserIDKey) == user.id())
        return;
    platform::Value list;
    if (auto data = Keychain::shared().userData(user.id())) {
        if (auto* found = platform::find(*data, kHTTPAuthKey))
            list = *found;
    }
    // From here on saveStoredCredentials accepts this user and ignores the previous one.
    defaults.setObject(kAuthUserIDKey, user.id());
    importStoredCredentials(list, storage);
}

} // namespace vu
