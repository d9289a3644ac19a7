#pragma once

#include "platform/runloop/RunLoop.h"
#include "platform/security/KeychainFile.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace platform {

// How long the keyring may take to answer; a call that has not answered by then is cancelled.
struct KeyringTimeBounds {
    // A call that shows no prompt: opening the session, listing the items.
    RunLoop::Duration answer { 5 };
    // A call that may show the keyring's prompt (an unlock, a store into a locked keyring).
    RunLoop::Duration prompt { 60 };
    // What finishWrites() waits for the changes still on their way, on the run loop's clock.
    RunLoop::Duration finish { 0.5 };
    // What the first read of a run waits for the keyring's list of items (never for its unlock
    // prompt), so that a read made at start answers what the keyring holds; a keyring that has not
    // listed them by then leaves the reads of the run to answer Locked until it has.
    RunLoop::Duration firstRead { 0.5 };
};

// The keychain's items with the desktop's keyring (its Secret Service) behind them. The keyring's
// items of the folder are read once, on a thread of their own; every operation answers at once
// from what is held here, and each change goes to the keyring behind it, in order, within a time
// bound. A change is in the folder's encrypted file before it is reported done, and stays there
// until the keyring has taken it (its store may wait for the keyring's unlock prompt); for the rest
// of the run once the keyring cannot take one (it is locked and its one unlock prompt is cancelled,
// refused or not answered in time, it does not answer, it answers errors, it refuses to store), the
// changes of this run are kept in that file, its deletions among them; a later start merges the
// file into the keyring, by the identity of a list's entries where the keychain was given one, and
// deletes it once every entry is stored and every deletion applied. What a keyring that cannot be
// read holds is unknown, never missing: a read of it answers Locked, a write over it keeps the
// keyring's other entries of it (the written entries are merged into the item once it can be read;
// a key that was read from those entries and is written no more goes from the item then), and a
// deletion of it waits for it. On a desktop without a keyring the file is the keychain, as it always
// was, and reads answer from it alone; its writes and deletions are kept in the same way, for a
// later run that has a keyring. A change of an item's label or accessibility stores a new version of
// it before the earlier one goes, so that a change cut in between loses nothing, and the keyring's
// newest version counts (the others go when they are listed). Everything here runs on the main
// loop, and nothing waits for the keyring but the first read of a run, for a moment, and the end of
// the run.
class SecretServiceKeychain {
public:
    using TimeBounds = KeyringTimeBounds;

    enum class Place {
        // The keyring has not answered yet (or is asking the person to unlock it).
        Undecided,
        SecretService,
        // The keyring is there but cannot take this run's changes.
        File,
        // The session has no keyring: the keychain is its file alone.
        NoService,
    };

    // `fileContents`: what the folder's file held at start, this run's starting point.
    SecretServiceKeychain(const std::filesystem::path& folder, KeychainFile&, KeychainFileContents fileContents,
        TimeBounds = {});
    ~SecretServiceKeychain();
    SecretServiceKeychain(const SecretServiceKeychain&) = delete;
    SecretServiceKeychain& operator=(const SecretServiceKeychain&) = delete;

    Place place() const;
    // Whether an item the query matches may be in the keyring without being readable now (locked,
    // or not listed yet), so that a missing or partial answer is no proof.
    bool holdsUnreadItems(const KeychainQuery&) const;

    KeychainResult<void> add(const KeychainItem&);
    KeychainResult<void> update(const KeychainQuery&, const KeychainItemChanges&);
    KeychainResult<std::vector<KeychainItem>> copyAllMatching(const KeychainQuery&, std::size_t limit) const;
    KeychainResult<void> deleteMatching(const KeychainQuery&, const std::optional<KeychainDeleteFilter>&, std::size_t limit);

    // Waits up to the finish bound for the changes on their way to the keyring; what it has not
    // taken by then stays in the file.
    void finishWrites();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace platform
