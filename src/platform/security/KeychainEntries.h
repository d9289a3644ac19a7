#pragma once

#include "platform/foundation/Value.h"

#include <functional>
#include <optional>

namespace platform {

// What makes two entries of a list kept in a keychain item one entry (a saved login's site, a
// permission's site); nothing: only equal entries are one.
using KeychainEntryIdentity = std::function<std::optional<Value>(const Value& entry)>;
// The one entry that two entries of one identity make, the older and the newer (a site's passwords
// of several users, each user's the newer's where both have one). Without it the newer stands alone.
using KeychainEntryCombination = std::function<Value(const Value& older, const Value& newer)>;

// How the entries of one list kept in a keychain item meet; nothing: only equal entries are one.
struct KeychainListMerge {
    KeychainEntryIdentity identityOf;
    KeychainEntryCombination combined;
};

// A list written while the keyring's own could not be read, merged with the keyring's once it can:
// the keyring's entries in their order, an entry written in the place of the keyring's first of the
// same identity (the keyring's others of that identity go, so one identity keeps one entry, the one
// written), then the written entries the keyring lacks. An entry of `dropped` (written earlier and
// taken out since) goes from the keyring's entries as well. With a combination, the keyring's entries
// of one identity are first made one (a later over an earlier), and the written entry is made one
// with that instead of replacing it.
Array mergedKeychainEntries(const Array& keyring, const Array& written, const Array& dropped,
    const KeychainEntryIdentity& identityOf, const KeychainEntryCombination& combined = {});

} // namespace platform
