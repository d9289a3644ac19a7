#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/net/URLCredential.h"
#include "platform/net/URLProtectionSpace.h"
#include "platform/security/KeychainEntries.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class Keychain;
struct KeychainQuery;

// Credentials by protection space, each space with its credentials by user name (at most
// one per name) and an optional default credential. Every user of the browser has a store
// of its own; permanent password credentials are kept in the keychain item given to the
// constructor, never in a plain file. Session credentials and identities live in memory only.
// Used on the main loop.
class URLCredentialStorage {
public:
    static constexpr const char* kKeychainService = "URLCredentialStorage";

    // The process-wide store for code that has no user at hand; memory only.
    static const std::shared_ptr<URLCredentialStorage>& shared();

    // Memory only.
    URLCredentialStorage();
    // Loads the permanent credentials of the keychain item (service kKeychainService,
    // the given account) and writes them back there on every change. An item the desktop's keyring
    // cannot give now (locked, not answering) leaves the store with this run's credentials alone,
    // which the keychain merges into the item once it can be read; a keychain that cannot be read at
    // all (a damaged file) leaves the store empty with loadError() set, and the item untouched.
    // A store that holds this run's credentials alone takes the keyring's in before its next change,
    // once the keyring can give them.
    URLCredentialStorage(Keychain&, std::string account);

    using Entry = std::pair<URLProtectionSpace, std::vector<URLCredential>>;
    // Every space with its credentials, in the order they were first stored.
    std::vector<Entry> allCredentials() const;
    std::vector<URLCredential> credentialsForProtectionSpace(const URLProtectionSpace&) const;
    std::optional<URLCredential> defaultCredentialForProtectionSpace(const URLProtectionSpace&) const;

    // A credential with persistence None is not stored.
    void setCredential(const URLCredential&, const URLProtectionSpace&);
    void setDefaultCredential(const URLCredential&, const URLProtectionSpace&);
    void removeCredential(const URLCredential&, const URLProtectionSpace&);

    const std::optional<Error>& loadError() const { return m_loadError; }

    // How two records of one protection space in a stored list meet (the keychain's list of this
    // store, or a user's list of the same records whose credentials name their user under "name"):
    // the space is a record's identity (host, port, protocol, realm, authentication method, proxy or
    // not, proxy type), and two records of one space make one, the newer's credential of a user over
    // the older's, the older's other users kept.
    static KeychainListMerge storedListMerge(std::string_view userKey = "user");

private:
    struct Space {
        URLProtectionSpace space;
        std::vector<URLCredential> credentials;
        std::optional<std::string> defaultUser;
        bool hasDefaultWithoutUser { false };
    };
    Space* find(const URLProtectionSpace&);
    const Space* find(const URLProtectionSpace&) const;
    KeychainQuery itemQuery() const;
    void load();
    void completeFromKeychain();
    // Adds the spaces of a stored list to those held, which count first; false when it is not one.
    bool addStoredSpaces(const Data&);
    static void addSpace(std::vector<Space>&, Space, bool isNewer);
    void saveIfPersistent(const URLCredential&);
    void save();

    std::vector<Space> m_spaces;
    Keychain* m_keychain { nullptr };
    std::string m_account;
    std::optional<Error> m_loadError;
    // Loaded while the keyring held the list without giving it.
    bool m_isPartial { false };
};

} // namespace platform
