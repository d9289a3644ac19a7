#pragma once

#include "platform/foundation/Value.h"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// What a keychain operation answered. Success is never an error value; it is what
// statusOf() gives for a result that holds a value.
enum class KeychainStatus {
    Success,
    DuplicateItem, // add: an item of the same class, service and account exists
    ItemNotFound, // update, read or delete: no item matches the query
    DecodeFailed, // the keychain file is not one we wrote (bad header, cut short, not a list of items),
                  // or the items could not be encoded
    AuthFailed, // the keychain file does not open with our key: a wrong key or a changed byte
    IOError, // a file could not be read or written
};

template<typename T>
using KeychainResult = std::expected<T, KeychainStatus>;

template<typename T>
KeychainStatus statusOf(const KeychainResult<T>& result)
{
    return result ? KeychainStatus::Success : result.error();
}

enum class KeychainItemClass {
    GenericPassword,
    // Only so that a query can name the certificates of the app's keychain and delete them.
    Certificate,
};

struct KeychainItem {
    KeychainItemClass itemClass { KeychainItemClass::GenericPassword };
    std::string service;
    std::string account;
    std::string label;
    // When the item may be read, as the caller names it ("afterFirstUnlock"); kept, not enforced.
    std::string accessibility;
    Data data;

    bool operator==(const KeychainItem&) const = default;
};

// Selects items: the class always, each other attribute only when given. A query that
// names neither service nor account matches every item of its class.
struct KeychainQuery {
    KeychainItemClass itemClass { KeychainItemClass::GenericPassword };
    std::optional<std::string> service;
    std::optional<std::string> account;
    std::optional<std::string> label;
};

// The attributes that an update sets on every matching item; the ones not given stay.
struct KeychainItemChanges {
    std::optional<Data> data;
    std::optional<std::string> accessibility;
};

class SecretServiceItems;

// Where a keychain keeps its items.
enum class KeychainStorage {
    // The encrypted file of the folder alone.
    File,
    // The desktop's Secret Service where the session has one, the file where it has none.
    DesktopWhereAvailable,
};

// The system keychain's password items. With the desktop's storage, and a session that has a
// Secret Service, the items live in the session's keyring, each marked with the keychain's folder
// so that two data folders keep apart; the items of an earlier file move there once, and the file
// is deleted only after every item of it is stored. Otherwise every item lives in one file of
// the folder given, encrypted with AES-256-GCM under a random key that is kept in a
// second file beside it. Both files have mode 0600, and nothing of an item reaches the
// disk in the clear. Each operation reads the file and, when it changes something,
// writes it again atomically, so two objects on one folder see each other's items.
// A file that does not open (a wrong key, a truncated or changed file) is an error and
// stays as it is: the keychain never starts over as empty over items it cannot read.
// Operations run on the calling thread; the app calls them from the main loop.
class Keychain {
public:
    static constexpr const char* kItemsFileName = "Keychain.db";
    static constexpr const char* kKeyFileName = "Keychain.key";
    static constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

    // Uses <folder>/Keychain.db and <folder>/Keychain.key; the folder and the key are
    // made on the first add.
    explicit Keychain(std::filesystem::path folder, KeychainStorage = KeychainStorage::File);
    ~Keychain();
    Keychain(const Keychain&) = delete;
    Keychain& operator=(const Keychain&) = delete;

    // The process-wide keychain in the folder last given to setStandardFolder(); the app
    // gives its Library folder at start-up, a test its temporary folder. Asserts when no
    // folder was set.
    static Keychain& standard();
    static void setStandardFolder(const std::filesystem::path&, KeychainStorage = KeychainStorage::File);

    // Whether the items are in the desktop's Secret Service now (the file's items moved there).
    bool isInSecretService() const { return secretService(); }

    const std::filesystem::path& itemsFile() const { return m_itemsFile; }
    const std::filesystem::path& keyFile() const { return m_keyFile; }

    // DuplicateItem when an item of the same class, service and account exists.
    KeychainResult<void> add(const KeychainItem&);
    // Changes every matching item; ItemNotFound when none matches.
    KeychainResult<void> update(const KeychainQuery&, const KeychainItemChanges&);
    // The first matching item in the order they were added.
    KeychainResult<KeychainItem> copyMatching(const KeychainQuery&) const;
    // Up to `limit` matching items in the order they were added; ItemNotFound when none matches.
    KeychainResult<std::vector<KeychainItem>> copyAllMatching(const KeychainQuery&, std::size_t limit = kNoLimit) const;
    // Deletes every matching item; ItemNotFound when none matches.
    KeychainResult<void> deleteMatching(const KeychainQuery&);

private:
    KeychainResult<std::vector<KeychainItem>> loadItems() const;
    KeychainResult<void> saveItems(const std::vector<KeychainItem>&);
    // The service's items when they are to be used; nothing when the file is.
    SecretServiceItems* secretService() const;
    bool moveFileIntoSecretService() const;

    std::filesystem::path m_itemsFile;
    std::filesystem::path m_keyFile;
    // Only with the desktop's storage; whether the session has a service is asked once.
    std::unique_ptr<SecretServiceItems> m_secretService;
    mutable std::optional<bool> m_hasSecretService;
};

} // namespace platform
