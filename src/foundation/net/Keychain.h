#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform {
class Keychain;
}

namespace vu {

// One dictionary of property-list values per user, kept in the platform keychain instead
// of the user's folder: passwords, account tokens and the collections that declare a
// keychain key. Each user's dictionary is one generic-password item (service and label
// "UserData", account "keychain-<user id>") holding a binary property list.
class Keychain {
public:
    static constexpr std::string_view kService = "UserData";
    static constexpr std::string_view kLabel = "UserData";
    static constexpr std::string_view kAccountPrefix = "keychain-";
    static constexpr std::string_view kAccessibility = "afterFirstUnlock";
    // The one key the store writes itself: the owner of the dictionary.
    static constexpr std::string_view kUserIDKey = "id";
    static constexpr std::string_view kLoginPasswordKey = "login_password";
    // A dictionary that no longer reads is kept under its account with this suffix
    // before the store writes a new one, so the user's secrets are never overwritten.
    static constexpr std::string_view kUnreadableSuffix = ".unreadable";
    static constexpr std::size_t kDeleteAllLimit = 250;

    // The store over the process-wide platform keychain, whichever folder it was last given.
    static Keychain& shared();

    // A store over a keychain of its own (tests).
    explicit Keychain(platform::Keychain&);

    // The user's dictionary; nothing when there is none or it does not read.
    std::optional<platform::Dictionary> userData(std::string_view userID) const;
    // Whether the user's dictionary may be in the desktop's keyring without being readable now
    // (locked, or not read yet): userData() then gives nothing, or only what this run wrote, and
    // neither says what the keyring holds. A value written meanwhile changes its key alone.
    bool isUserDataUnreadable(std::string_view userID) const;
    // Sets one key (a null value removes it) and writes only when the value changed.
    void setUserDataValue(const platform::Value&, std::string_view key, std::string_view userID);
    // Writes a whole dictionary as the user's item, adding or updating it.
    void storeUserData(const platform::Dictionary&, std::string_view userID);
    // The text under "login_password"; nothing when absent or not a text.
    std::optional<std::string> loginPassword(std::string_view userID) const;
    // The login password as an entry is compared with it: an absent one (no dictionary, or none in
    // it) is the empty password. Nothing when it cannot be read now: the keyring locked or its
    // unlock refused, the keychain's file unreadable, a dictionary or value that does not read.
    std::optional<std::string> loginPasswordToCompare(std::string_view userID) const;
    void deleteUserData(std::string_view userID);
    // Deletes the dictionaries of the users found in one pass over at most 250 items.
    void deleteAllUserData();
    void deleteAllCertificates();

    static std::string account(std::string_view userID);

private:
    Keychain() = default;
    platform::Keychain& keychain() const;

    platform::Keychain* m_keychain { nullptr };
};

} // namespace vu
