/*
 * Fills, empties and updates the system's search index with the addresses of a user's bookmarks
 * and start-page tiles. indexUser and clearIndex treat the index as a whole and go by the owner
 * key in the standard defaults. indexPage and removePages change single pages and go by the user's
 * option alone, so they expect the user whose pages the index holds. Bookmarks are gathered by a
 * walk of the tree, tiles by a pass over the groups, and both become items through makeItem.
 */
#include "models/bookmarks/SpotlightIndexManager.h"

#include "models/bookmarks/BookmarkItems.h"
#include "models/bookmarks/Bookmarks.h"
#include "users/collections/ItemsCollection.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/UserServices.h"

#include <functional>
#include <unordered_set>

namespace vu {

namespace {

    constexpr std::string_view kInternetLocationType = "public.internet-location";

    platform::SearchableIndex& systemIndex() { return platform::SearchableIndex::shared(); }

} // namespace

SpotlightIndexManager* SpotlightIndexManager::shared()
{
    // The manager keeps no state: it exists exactly while the system indexes.
    static SpotlightIndexManager manager;
    return systemIndex().isIndexingAvailable() ? &manager : nullptr;
}

bool SpotlightIndexManager::isOn(User& user) { return user.settings().spotlightIndex(); }

platform::SearchableItem SpotlightIndexManager::makeItem(std::string_view address, std::string_view title)
{
    // The address doubles as the item's identifier, which lets removePages delete by address
    // without a lookup.
    return { .uniqueIdentifier = std::string(address),
        .domainIdentifier = platform::Bundle::bundleIdentifier(),
        .title = std::string(title),
        .displayName = std::string(title),
        .contentDescription = std::string(address),
        .contentType = std::string(kInternetLocationType) };
}

void SpotlightIndexManager::indexUser(User& user)
{
    auto& defaults = platform::UserDefaults::standard();
    auto owner = defaults.stringForKey(kOwnerKey);
    // Without a stored owner the comparison is false for every id, so a first login goes on; a
    // repeated login of the same user ends here and rebuilds nothing.
    if (owner == user.id())
        return;
    if (!isOn(user)) {
        // The index belongs to nobody, so that switching the option on later fills it. One that
        // belongs to nobody already is left as it is: a login writes neither it nor the defaults.
        if (owner) {
            systemIndex().deleteAllItems();
            defaults.removeObjectForKey(kOwnerKey);
        }
        return;
    }
    // Emptied before it is filled, or the previous owner's pages would remain beside the new ones.
    systemIndex().deleteAllItems();
    defaults.setObject(kOwnerKey, platform::Value(user.id()));
    std::vector<platform::SearchableItem> items;
    collectBookmarkItems(user, nullptr, items);
    systemIndex().indexItems(std::move(items));
    indexStartPageTiles(user);
}

void SpotlightIndexManager::clearIndex(User& user)
{
    auto& defaults = platform::UserDefaults::standard();
    if (defaults.stringForKey(kOwnerKey) != user.id())
        return;
    systemIndex().deleteAllItems();
    // With the key left in place, the next indexUser of this user would return at its first check
    // and leave the index empty.
    defaults.removeObjectForKey(kOwnerKey);
}

void SpotlightIndexManager::indexPage(User& user, std::string_view address, std::string_view title)
{
    if (isOn(user))
        systemIndex().indexItems({ makeItem(address, title) });
}

void SpotlightIndexManager::removePages(User& user, std::vector<std::string> addresses)
{
    if (isOn(user))
        systemIndex().deleteItems(std::move(addresses));
}

void SpotlightIndexManager::collectBookmarkItems(
    User& user, const platform::Dictionary* folder, std::vector<platform::SearchableItem>& items)
{
    if (!folder) {
        const auto& records = user.bookmarks().items();
        if (records.empty() || !records.front().dictionary())
            return;
        folder = records.front().dictionary();
    }
    // Seeded with what the caller's list already holds, so that several folders can be collected
    // into one list without repeating an address.
    std::unordered_set<std::string> listed;
    for (const auto& item : items)
        listed.insert(item.uniqueIdentifier);
    std::function<void(const platform::Dictionary&)> walk = [&](const platform::Dictionary& node) {
        auto* childs = childsOf(node);
        if (!childs)
            return;
        for (const auto& element : *childs) {
            const auto& child = *element.dictionary();
            // A smart folder fails this test and is treated like a leaf below, so its children are
            // not visited.
            if (hasChilds(child) && !isSmartFolder(child)) {
                walk(child);
                continue;
            }
            if (isSeparator(child))
                continue;
            auto url = nodeText(child, "url");
            // The prefix lets https through as well. emplace reports false for an address seen
            // before: two bookmarks of one page, titled "News" and then "Old", give one item
            // titled "News".
            if (url.starts_with("http") && listed.emplace(url).second)
                items.push_back(makeItem(url, nodeText(child, "title")));
        }
    };
    walk(*folder);
}

void SpotlightIndexManager::indexStartPageTiles(User& user)
{
    // The start page keeps groups whose "childs" are its tiles; without it there are none.
    std::vector<platform::SearchableItem> items;
    if (auto* startPage = user.collection(UserStore::quickstarter)) {
        for (const auto& group : startPage->items()) {
            auto* record = group.dictionary();
            auto* tiles = record ? childsOf(*record) : nullptr;
            // A group that is no dictionary or has no tiles is passed over; the groups after it
            // still count.
            if (!tiles)
                continue;
            for (const auto& tile : *tiles)
                items.push_back(makeItem(nodeText(*tile.dictionary(), "url"), nodeText(*tile.dictionary(), "title")));
        }
    }
    systemIndex().indexItems(std::move(items));
}

} // namespace vu
