#pragma once

#include "platform/foundation/Value.h"
#include "platform/security/KeychainEntries.h"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
    IOError, // a file could not be read or written, or the desktop's keyring did not answer
    Locked, // the desktop's keyring holds the item (or may) but cannot give it now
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

// The names under which the keychain's file and the desktop's keyring keep an item's class.
const char* keychainClassName(KeychainItemClass);
std::optional<KeychainItemClass> keychainClassNamed(std::string_view);

struct KeychainItem {
    KeychainItemClass itemClass { KeychainItemClass::GenericPassword };
    std::string service;
    std::string account;
    std::string label;
    // When the item may be read, as the caller names it ("afterFirstUnlock"); kept, not enforced.
    std::string accessibility;
    Data data;

    // Of the same class, service and account: a keychain holds one item of each.
    bool isSameItem(const KeychainItem&) const;
    bool operator==(const KeychainItem&) const = default;
};

// Selects items: the class always, each other attribute only when given. A query that
// names neither service nor account matches every item of its class.
struct KeychainQuery {
    KeychainItemClass itemClass { KeychainItemClass::GenericPassword };
    std::optional<std::string> service;
    std::optional<std::string> account;
    std::optional<std::string> label;

    bool matches(const KeychainItem&) const;
};

// The attributes that an update sets on every matching item; the ones not given stay.
struct KeychainItemChanges {
    std::optional<Data> data;
    std::optional<std::string> accessibility;
};

// Picks, among the items a deletion's query matches, those whose data is a property-list dictionary
// with a text under `textKey` (as a user's dictionary names its owner); an item whose data cannot be
// read now is picked as well. A value, not a function, so that a deletion waiting for the desktop's
// keyring is kept in the keychain's file with the rest of the run's changes.
struct KeychainDeleteFilter {
    std::string textKey;

    bool picks(const Data*) const;
};

class KeychainFile;
class SecretServiceKeychain;

// Where a keychain keeps its items.
enum class KeychainStorage {
    // The encrypted file of the folder alone.
    File,
    // The desktop's Secret Service where the session has one, the file where it has none.
    DesktopWhereAvailable,
};

// The system keychain's password items. With the desktop's storage, and a session that has a
// Secret Service, the items live in the session's keyring, each marked with the keychain's folder
// so that two data folders keep apart: the keyring's items are read once, off the main loop, and
// every operation answers at once from what is held in memory while the changes go to the keyring
// behind it (SecretServiceKeychain). Where the keyring cannot take them or cannot be read (locked,
// not answering, answering errors, refusing, not there at all), this run's changes, its deletions
// among them, are kept in the folder's file, which a later start merges into the keyring and then
// deletes; what such a keyring holds is never taken for missing. With the file's storage, or a
// desktop that never has a keyring, every item lives in that file, encrypted with AES-256-GCM under
// a random key kept in a second file beside it (KeychainFile); with the file's storage each
// operation reads the file and, when it changes something, writes it again atomically, so two
// objects on one folder see each other's items (what it keeps for a keyring stays as it is). A file
// that does not open (a wrong key, a truncated or changed file) is an error and stays as it is: the
// keychain never starts over as empty over items it cannot read. The app calls it from the main loop.
class Keychain {
public:
    static constexpr const char* kItemsFileName = "Keychain.db";
    static constexpr const char* kKeyFileName = "Keychain.key";
    static constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();
    // Posted once a run, on the main loop, when the desktop's keyring is there but cannot be read or
    // cannot take the changes, and the file keeps them.
    static constexpr std::string_view kKeyringUnavailableNotification = "keychainKeyringUnavailable";
    // Posted once a run, on the main loop, when the items that reads answered Locked for until then
    // (the keyring not listed yet, or locked until its prompt was answered) can be read: a store
    // that read them meanwhile takes them in.
    static constexpr std::string_view kKeyringReadableNotification = "keychainKeyringReadable";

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

    // How the entries of a list in an item's data meet: the list under `key` of the item's property-
    // list dictionary, or (`key` empty) a list that is the whole of the item's data. Where the keyring's
    // item and what a run wrote over it while the keyring could not be read meet (at a later start, or
    // once the keyring opens), an entry written takes the place of the keyring's of the same identity.
    // Nothing: only equal entries are one. Given before the keychain is made (the keyring's items are
    // read at once).
    using ListMerge = std::function<KeychainListMerge(const KeychainItem&, std::string_view key)>;
    static void setListMerge(ListMerge);
    static const ListMerge& listMerge();

    // Whether the items are in the desktop's Secret Service now, nothing of them in the file.
    bool isInSecretService() const;
    // Whether the desktop's keyring is still to answer (or to be unlocked) before the items' place is known.
    bool isWaitingForKeyring() const;
    // Whether an item the query matches may be in the keyring without being readable now (locked, or
    // not read yet): a missing or partial answer is then no proof that there is none.
    bool holdsUnreadItems(const KeychainQuery&) const;

    const std::filesystem::path& itemsFile() const;
    const std::filesystem::path& keyFile() const;

    // DuplicateItem when an item of the same class, service and account exists.
    KeychainResult<void> add(const KeychainItem&);
    // Changes every matching item; ItemNotFound when none matches.
    KeychainResult<void> update(const KeychainQuery&, const KeychainItemChanges&);
    // The first matching item in the order they were added.
    KeychainResult<KeychainItem> copyMatching(const KeychainQuery&) const;
    // Up to `limit` matching items in the order they were added; ItemNotFound when none matches.
    KeychainResult<std::vector<KeychainItem>> copyAllMatching(const KeychainQuery&, std::size_t limit = kNoLimit) const;
    // Deletes up to `limit` matching items that the filter (when given) picks; ItemNotFound when none
    // is deleted. While the keyring may hold matching items it has not named (not read yet, locked
    // ones that keep their attributes to themselves, a keyring that cannot be read or is not there),
    // the deletion waits for them, ahead of any later change, and matching items read as deleted
    // meanwhile; when it deleted none of the items known now, it answers what a read would (Locked,
    // or ItemNotFound without a keyring), as it is not done yet.
    KeychainResult<void> deleteMatching(
        const KeychainQuery&, const std::optional<KeychainDeleteFilter>& = std::nullopt, std::size_t limit = kNoLimit);

    // Waits a moment for the changes still on their way to the keyring; what it has not taken by then
    // stays in the file for the next start. For the end of the process, before its quit cancels them.
    void finishWrites();

private:
    SecretServiceKeychain* keyring() const;

    std::unique_ptr<KeychainFile> m_file;
    // Only with the desktop's storage and a file that opens; it answers every operation then.
    std::unique_ptr<SecretServiceKeychain> m_keyring;
};

} // namespace platform
