#include "platform/security/KeychainEntries.h"

#include <algorithm>
#include <vector>

namespace platform {

Array mergedKeychainEntries(
    const Array& keyring, const Array& written, const Array& dropped, const KeychainEntryIdentity& identityOf)
{
    auto identity = [&](const Value& entry) { return identityOf ? identityOf(entry) : std::nullopt; };
    std::vector<std::optional<Value>> writtenIdentities;
    for (auto& entry : written)
        writtenIdentities.push_back(identity(entry));
    std::vector<bool> isPlaced(written.size(), false);
    Array merged;
    auto place = [&](std::size_t index) {
        if (isPlaced[index])
            return;
        isPlaced[index] = true;
        merged.push_back(written[index]);
    };
    for (auto& entry : keyring) {
        if (auto same = std::ranges::find(written, entry); same != written.end()) {
            place(static_cast<std::size_t>(same - written.begin()));
            continue;
        }
        if (std::ranges::find(dropped, entry) != dropped.end())
            continue;
        auto entryIdentity = identity(entry);
        if (!entryIdentity || std::ranges::find(writtenIdentities, entryIdentity) == writtenIdentities.end()) {
            merged.push_back(entry);
            continue;
        }
        for (std::size_t index = 0; index < written.size(); ++index) {
            if (!isPlaced[index] && writtenIdentities[index] == entryIdentity) {
                place(index);
                break;
            }
        }
    }
    for (std::size_t index = 0; index < written.size(); ++index)
        place(index);
    return merged;
}

} // namespace platform
