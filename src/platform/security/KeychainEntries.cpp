/*
 * Merges two versions of a list in memory, the keyring's and the written one. With a combination,
 * the keyring's list is first reduced to one entry for each identity. It then sets the order of
 * the result: each of its entries stays, goes, or gives way to a written one. A flag for each
 * written entry keeps it from being placed twice, and those still unplaced follow at the end.
 */
#include "platform/security/KeychainEntries.h"

#include <algorithm>
#include <vector>

namespace platform {

namespace {

    // The list with each identity's entries made one where its first stood, a later over an earlier.
    Array combinedByIdentity(
        const Array& list, const KeychainEntryIdentity& identity, const KeychainEntryCombination& combined)
    {
        Array entries;
        std::vector<std::optional<Value>> identities;
        for (auto& entry : list) {
            // An entry without an identity joins no other, but its empty slot is still recorded,
            // because `identities` and `entries` share their indexes.
            auto entryIdentity = identity(entry);
            auto same = entryIdentity ? std::ranges::find(identities, entryIdentity) : identities.end();
            if (same != identities.end()) {
                auto& earlier = entries[static_cast<std::size_t>(same - identities.begin())];
                earlier = combined(earlier, entry);
                continue;
            }
            entries.push_back(entry);
            identities.push_back(std::move(entryIdentity));
        }
        return entries;
    }

} // namespace

Array mergedKeychainEntries(const Array& keyringEntries, const Array& written, const Array& dropped,
    const KeychainEntryIdentity& identityOf, const KeychainEntryCombination& combined)
{
    KeychainEntryIdentity identity = [&](const Value& entry) { return identityOf ? identityOf(entry) : std::nullopt; };
    auto keyring = combined ? combinedByIdentity(keyringEntries, identity, combined) : keyringEntries;
    std::vector<std::optional<Value>> writtenIdentities;
    for (auto& entry : written)
        writtenIdentities.push_back(identity(entry));
    std::vector<bool> isPlaced(written.size(), false);
    Array merged;
    auto place = [&](std::size_t index, const Value* over) {
        if (isPlaced[index])
            return;
        isPlaced[index] = true;
        merged.push_back(over && combined ? combined(*over, written[index]) : written[index]);
    };
    // With the letter as identity, A1 B1 in the keyring and B2 C1 written give A1 B2 C1.
    for (auto& entry : keyring) {
        // Equality is tested before `dropped`, so an entry taken out and later written again
        // stays.
        if (auto same = std::ranges::find(written, entry); same != written.end()) {
            place(static_cast<std::size_t>(same - written.begin()), nullptr);
            continue;
        }
        if (std::ranges::find(dropped, entry) != dropped.end())
            continue;
        auto entryIdentity = identity(entry);
        if (!entryIdentity || std::ranges::find(writtenIdentities, entryIdentity) == writtenIdentities.end()) {
            merged.push_back(entry);
            continue;
        }
        // Once the written entries of this identity are all placed, the loop adds nothing and the
        // keyring's entry goes.
        for (std::size_t index = 0; index < written.size(); ++index) {
            if (!isPlaced[index] && writtenIdentities[index] == entryIdentity) {
                place(index, &entry);
                break;
            }
        }
    }
    for (std::size_t index = 0; index < written.size(); ++index)
        place(index, nullptr);
    return merged;
}

} // namespace platform
