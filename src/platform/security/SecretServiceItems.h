#pragma once

#include "platform/security/Keychain.h"

#include <filesystem>
#include <string>
#include <vector>

typedef struct _GCancellable GCancellable;

namespace platform {

// One item of the keychain's folder as the desktop's keyring holds it.
struct SecretServiceItem {
    KeychainItem item; // without its data while locked
    long long order { 0 };
    bool isLocked { false };
};

// The keychain's items in the desktop's Secret Service (the session's keyring), through libsecret.
// Every item carries the keychain's folder as an attribute, so that two data folders (two profiles)
// never see each other's items, and its place in the order of adding, which the service does not
// keep. Every call blocks until the service answers: it runs on a thread of its own, and its
// cancellable (cancelled at its time bound, or when the process quits) is its way out. Secrets
// travel to the service and back only; nothing of them is kept here.
class SecretServiceItems {
public:
    enum class Connection {
        Open,
        // No session bus, or no service on it: the keychain keeps its file, as on a desktop without a keyring.
        Absent,
        // The service is there but did not open a session before the call was cancelled.
        Unanswered,
    };

    explicit SecretServiceItems(std::filesystem::path folder);

    static Connection connect(GCancellable*);
    // Every item of the folder, in the order they were added. Listing unlocks nothing: a locked
    // item comes with its attributes and without its secret.
    KeychainResult<std::vector<SecretServiceItem>> list(GCancellable*) const;
    // Asks the service to unlock the folder's locked items: the keyring shows its own prompt.
    KeychainResult<void> unlock(GCancellable*);
    // Stores the item at its place; an item with the same attributes is replaced.
    KeychainResult<void> store(const KeychainItem&, long long order, GCancellable*);
    KeychainResult<void> remove(const KeychainItem&, long long order, GCancellable*);

private:
    std::string m_folder;
};

} // namespace platform
