#pragma once

#include "platform/security/Keychain.h"

#include <filesystem>
#include <vector>

namespace platform {

// The keychain's items in the desktop's Secret Service (the session's keyring), through libsecret.
// Every item carries the keychain's folder as an attribute, so that two data folders (two profiles)
// never see each other's items, and its place in the order of adding, which the service does not
// keep. Secrets travel to the service and back only; nothing of them is kept here.
class SecretServiceItems {
public:
    explicit SecretServiceItems(std::filesystem::path folder);

    // Whether the session has a Secret Service that opens a session with us; without a session bus,
    // or with no service on it, the keychain keeps its file.
    static bool isAvailable();

    // The matching items in the order they were added, with their secrets; ItemNotFound when none.
    KeychainResult<std::vector<KeychainItem>> search(const KeychainQuery&, std::size_t limit) const;
    // DuplicateItem when an item of the same class, service and account exists.
    KeychainResult<void> add(const KeychainItem&);
    KeychainResult<void> update(const KeychainQuery&, const KeychainItemChanges&);
    KeychainResult<void> deleteMatching(const KeychainQuery&);

    // Replaces whatever the service holds for this folder with the items given, in their order.
    KeychainResult<void> replaceAll(const std::vector<KeychainItem>&);

private:
    struct StoredItem {
        KeychainItem item;
        long long order { 0 };
    };
    KeychainResult<std::vector<StoredItem>> find(const KeychainQuery*, bool withSecrets) const;
    KeychainResult<void> store(const KeychainItem&, long long order);
    KeychainResult<void> remove(const KeychainItem&, long long order);

    std::string m_folder;
};

} // namespace platform
