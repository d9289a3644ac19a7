#pragma once

#include "platform/security/Keychain.h"

#include <filesystem>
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

    bool operator==(const KeychainEntry&) const = default;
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

    // No entries when there is no file.
    KeychainResult<std::vector<KeychainEntry>> load() const;
    // Writes the entries atomically; the folder and the key are made on the first save.
    KeychainResult<void> save(const std::vector<KeychainEntry>&);
    // Deletes the entries and then their key.
    KeychainResult<void> remove();

private:
    std::filesystem::path m_itemsFile;
    std::filesystem::path m_keyFile;
};

} // namespace platform
