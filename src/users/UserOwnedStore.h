#pragma once

namespace vu {

class iCloudSyncProtocol;

// A store that a later subsystem keeps for a user (the tab session, the closed tabs): the
// subsystem makes it on first use and hands it to the user, who owns it, flushes it when it
// releases its stores and drops it with the others.
class UserOwnedStore {
public:
    virtual ~UserOwnedStore() = default;

    // Writes what still waits for a timer, so that releasing the store loses no change.
    virtual void flushStore() { }
    // The store's side of the user's iCloud sync passes; nothing for a store that is not synced.
    virtual iCloudSyncProtocol* syncedStore() { return nullptr; }
};

} // namespace vu
