#pragma once

#include "users/collections/ItemsCollection.h"
#include "users/User.h"
#include "users/UserServices.h"

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace vu::test {

// Stands in for a collection of a subsystem not built yet, in memory: counts how often it was
// emptied, backed up and restored.
class RecordingCollection final : public ItemsCollection {
public:
    explicit RecordingCollection(User* user)
        : ItemsCollection(user, std::nullopt)
    {
    }
    void removeAllItems() override
    {
        ++cleared;
        ItemsCollection::removeAllItems();
    }
    void makeBackup() override { ++backups; }
    void restoreBackup() override { ++restores; }

    int cleared { 0 };
    int backups { 0 };
    int restores { 0 };
};

// One recording collection per user and store, made on first request.
class RecordingCollections {
public:
    RecordingCollection& recording(User& user, UserStore store)
    {
        auto& slot = m_collections[{ user.id(), store }];
        if (!slot)
            slot = ItemsCollection::create<RecordingCollection>(&user);
        return *slot;
    }
    void clear() { m_collections.clear(); }

private:
    std::map<std::pair<std::string, UserStore>, std::unique_ptr<RecordingCollection>> m_collections;
};

} // namespace vu::test
