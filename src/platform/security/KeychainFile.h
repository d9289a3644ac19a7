#pragma once

#include "platform/security/Keychain.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// What an entry of the keychain's file is to the item of the same class, service and account in
// the desktop's keyring, which the file's entries go to once the keyring takes them.
enum class KeychainEntryKind {
    // The item itself: it replaces the keyring's.
    Whole,
    // Entries of a property-list dictionary written over the keyring's item while it could not be
    // read: they are merged into it.
    Overlay,
    // The keyring's item is to be deleted.
    Deleted,
};

struct KeychainEntry {
    KeychainItem item;
    KeychainEntryKind kind { KeychainEntryKind::Whole };
    // Of an overlay: keys of the keyring's dictionary that were taken out meanwhile. They go from it
    // before the overlay's entries are merged in, so a key taken out and written again is the new value.
    std::vector<std::string> removedKeys;

    bool operator==(const KeychainEntry&) const = default;
};

// A deletion of the keyring's items that a query matches, kept until the keyring names its items.
struct KeychainDeletion {
    KeychainQuery query;
    std::optional<KeychainDeleteFilter> filter;
    std::size_t limit { Keychain::kNoLimit };
};

struct KeychainFileContents {
    // They come before the entries: an entry is what was written after them.
    std::vector<KeychainDeletion> deletions;
    std::vector<KeychainEntry> entries;
};

// The keychain's encrypted file in a folder: every entry in one property list, encrypted with
// AES-256-GCM under a random key kept in a second file beside it. Both files have mode 0600, and
// nothing of an entry reaches the disk in the clear. A file that does not open (a wrong key, a
// truncated or changed file) is an error and stays as it is.
class KeychainFile {
public:
    explicit KeychainFile(const std::filesystem::path& folder);

    const std::filesystem::path& itemsFile() const { return m_itemsFile; }
    const std::filesystem::path& keyFile() const { return m_keyFile; }
    bool exists() const;

    // Nothing when there is no file.
    KeychainResult<KeychainFileContents> load() const;
    // Writes the contents atomically; the folder and the key are made on the first save.
    KeychainResult<void> save(const KeychainFileContents&);
    // Deletes the entries and then their key.
    KeychainResult<void> remove();

private:
    std::filesystem::path m_itemsFile;
    std::filesystem::path m_keyFile;
};

} // namespace platform
