#pragma once

#include "platform/security/Keychain.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

typedef struct _GCancellable GCancellable;

namespace platform {

// One version of an item of the keychain's folder as the desktop's keyring holds it.
struct SecretServiceItem {
    KeychainItem item; // without its data while locked
    long long order { 0 };
    // Which version of its item it is. A change of an item's label or accessibility makes another
    // item in the keyring: the new version is stored before the earlier one is removed, so that a
    // call cut in between loses nothing, and the newest version counts. An item stored before the
    // keyring's items had versions has none and counts as the oldest.
    std::optional<long long> generation;
    // The keyring's own name of it (its object path), when it was listed.
    std::string path;
    bool isLocked { false };
};

// Why the folder's items could not be listed.
enum class SecretServiceFailure {
    // No Secret Service on the session bus, or no session bus: a desktop without a keyring.
    Absent,
    // The service is there but answered an error, or its call was cancelled before it answered.
    Failed,
};

using SecretServiceListing = std::expected<std::vector<SecretServiceItem>, SecretServiceFailure>;

// The keychain's items in the desktop's Secret Service (the session's keyring), through libsecret's
// asynchronous calls. Every item carries the keychain's folder as an attribute, so that two data
// folders (two profiles) never see each other's items, its place in the order of adding, which the
// service does not keep, and its version. A call answers once, in the default GLib context of the
// thread that made it, which that thread runs; its cancellable is its way out. libsecret holds only
// a number of each call in flight: a call it never finishes (it waits for a prompt to complete even
// once it has dismissed it) leaves nothing of ours with it once that thread has ended. Secrets travel
// to the service and back only; nothing of them is kept here.
class SecretServiceItems {
public:
    template<typename Result>
    using Answer = std::move_only_function<void(Result)>;

    explicit SecretServiceItems(std::filesystem::path folder);

    // Every version of every item of the folder, in the order they were added. Listing unlocks
    // nothing: a locked item comes with its attributes and without its secret.
    void list(GCancellable*, Answer<SecretServiceListing>) const;
    // Asks the service to unlock the folder's locked items: the keyring shows its own prompt.
    void unlock(GCancellable*, Answer<KeychainResult<void>>) const;
    // Stores the item at its place as the given version; an item with the same attributes is replaced.
    void store(const KeychainItem&, long long order, long long generation, GCancellable*, Answer<KeychainResult<void>>) const;
    // Removes one version: the one listed under its name, or the one stored with its attributes. A
    // version that is gone already counts as removed.
    void remove(const SecretServiceItem& version, GCancellable*, Answer<KeychainResult<void>>) const;

private:
    std::string m_folder;
};

} // namespace platform
