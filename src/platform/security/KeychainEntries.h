#pragma once

#include "platform/foundation/Value.h"

#include <functional>
#include <optional>

namespace platform {

// What makes two entries of a list kept in a keychain item one entry (a saved login's site, a
// permission's site); nothing: only equal entries are one.
using KeychainEntryIdentity = std::function<std::optional<Value>(const Value& entry)>;

// A list written while the keyring's own could not be read, merged with the keyring's once it can:
// the keyring's entries in their order, an entry written in the place of the keyring's first of the
// same identity (the keyring's others of that identity go, so one identity keeps one entry, the one
// written), then the written entries the keyring lacks. An entry of `dropped` (written earlier and
// taken out since) goes from the keyring's entries as well.
Array mergedKeychainEntries(
    const Array& keyring, const Array& written, const Array& dropped, const KeychainEntryIdentity& identityOf);

} // namespace platform
