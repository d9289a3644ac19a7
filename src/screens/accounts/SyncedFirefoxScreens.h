#pragma once

#include <memory>

namespace vu {

class History;
class User;

// The synced history of the user's Firefox account: a history that lives in no folder, so it
// holds only what its screen puts in it and writes nothing. Makes the user's Firefox account
// first. Every call gives a store of its own.
std::unique_ptr<History> makeSyncedFirefoxHistory(User&);

// The bookmarks screen's Firefox roots open the synced bookmarks and history screens.
void installSyncedFirefoxScreens();

} // namespace vu
