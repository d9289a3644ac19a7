/*
 * Keeps a user's start page as a list of groups holding tiles, and edits tiles by copy: a method
 * copies a group's tile list, changes the copy and writes it back through storeTiles, which
 * replaces the whole group. Tiles are recognised by a key derived from their address, while their
 * picture files are tied to their id, so a moved tile keeps its pictures. Group and tile indexes
 * may come from a page that is out of date, so they are checked before use. Loading appends the
 * default group when it is missing, which gives removed groups' tiles and new pages a place to go.
 */
#include "models/startpage/Quickstarter.h"

#include "models/bookmarks/BookmarkItems.h"
#include "models/bookmarks/SpotlightIndexManager.h"
#include "commands/CommandTab.h"
#include "foundation/collections/MoveElement.h"
#include "foundation/locale/LocalizedString.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/URL.h"
#include "ui/controls/AlertController.h"
#include "users/Settings.h"
#include "users/User.h"
#include "users/UserServices.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <system_error>

namespace vu {

// The view points into the record's own text, so it holds only while the record lives and keeps
// that value.
std::string_view recordText(const platform::Dictionary& record, std::string_view key)
{
    auto* value = platform::find(record, key);
    auto* text = value ? value->string() : nullptr;
    return text ? std::string_view(*text) : std::string_view();
}

// Borrowed from the group. Null means there is no tile list, which differs from an empty one;
// loops over the groups skip such a group.
const platform::Array* tilesOf(const platform::Dictionary& group)
{
    auto* value = platform::find(group, "childs");
    return value ? value->array() : nullptr;
}

namespace {

    // The key a stored tile is compared by: its "key", else the key of its "url"; none without either.
    std::optional<std::string> tileKey(const platform::Dictionary& tile)
    {
        // The stored key is preferred, so the address is only worked through for tiles that lack
        // one.
        if (auto* key = platform::find(tile, "key"); key && key->string())
            return *key->string();
        if (auto* url = platform::find(tile, "url"); url && url->string())
            return Quickstarter::keyForURL(*url->string());
        return std::nullopt;
    }

    // A site's address without a path ("http://127.0.0.1:8001", as a link handed over from another
    // program may name it) is the address of its root page, which the engine shows as
    // "http://127.0.0.1:8001/": both keys are compared with the root's slash.
    std::string keyWithRootPath(std::string key)
    {
        if (key.find('/') == std::string::npos)
            key.insert(std::min(key.find_first_of("?#"), key.size()), 1, '/');
        return key;
    }

} // namespace

// The base class is given the subfolder rather than the user's folder, so the list and the tiles'
// pictures lie side by side.
Quickstarter::Quickstarter(User* user, std::optional<std::filesystem::path> userFolder)
    : ItemsCollection(user, userFolder ? std::optional(*userFolder / kFolderName) : std::nullopt)
    , m_quickstarterFolder(userFolder ? std::optional(*userFolder / kFolderName) : std::nullopt)
{
    if (m_quickstarterFolder) {
        // A folder that cannot be created does not stop the construction: the error code form
        // reports the failure instead of throwing.
        std::error_code ignored;
        std::filesystem::create_directories(*m_quickstarterFolder, ignored);
    }
}

Quickstarter::~Quickstarter() = default;

std::int64_t Quickstarter::wholeSecondsNow()
{
    return static_cast<std::int64_t>(std::trunc(platform::Date::now().timeIntervalSinceReferenceDate()));
}

std::string Quickstarter::keyForURL(std::string_view address)
{
    std::string key(address);
    // The unsigned parameter matters: tolower is undefined for the negative values that bytes
    // beyond ASCII may have as plain char.
    std::ranges::transform(key, key.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!key.starts_with("http"))
        return key;
    // Meant for full addresses: a shorter text keeps what is left after the seven characters.
    key.erase(0, std::min<std::size_t>(7, key.size()));
    if (key.starts_with('/'))
        key.erase(0, 1);
    if (key.starts_with("m."))
        key.erase(0, 2);
    else if (key.starts_with("www."))
        key.erase(0, 4);
    return key;
}

// Groups.

std::optional<platform::Dictionary> Quickstarter::groupAt(int index) const
{
    // The index is checked as a signed number before the cast, since -1 would turn into a huge
    // position. The group returned is a copy; changes reach the list through replaceGroup.
    if (index < 0 || index >= std::ssize(items()))
        return std::nullopt;
    auto* group = items()[static_cast<std::size_t>(index)].dictionary();
    return group ? std::optional(*group) : std::nullopt;
}

std::optional<int> Quickstarter::indexOfGroup(std::string_view gid) const
{
    const auto& groups = items();
    for (std::size_t index = 0; index < groups.size(); ++index) {
        auto* group = groups[index].dictionary();
        auto* value = group ? platform::find(*group, "gid") : nullptr;
        // The first group with this id wins, should two carry the same one.
        if (value && value->string() && *value->string() == gid)
            return static_cast<int>(index);
    }
    return std::nullopt;
}

int Quickstarter::defaultIndex() const { return indexOfGroup(kDefaultId).value_or(0); }

platform::Dictionary Quickstarter::addGroup(std::optional<std::string> title, std::optional<std::string> gid)
{
    // A new group starts with an empty tile list, so tilesOfGroup finds one at once. The title is
    // left out when none is given, and the group chooser then shows its default name.
    platform::Dictionary group { { "childs", platform::Value(platform::Array {}) },
        { "gid", platform::Value(gid ? std::move(*gid) : makeNodeId()) } };
    if (title)
        group.insert_or_assign("title", platform::Value(std::move(*title)));
    appendItem(group);
    return group;
}

void Quickstarter::replaceGroup(platform::Dictionary group, int index, bool backup)
{
    replaceItem(index, group, false, backup);
}

// Gives a copy to edit. No value means a bad index or a group without a list: adding a page treats
// the latter as empty, while updating, removing and moving stop there.
std::optional<platform::Array> Quickstarter::tilesOfGroup(int index) const
{
    if (index < 0 || index >= std::ssize(items()))
        return std::nullopt;
    auto* group = items()[static_cast<std::size_t>(index)].dictionary();
    auto* tiles = group ? tilesOf(*group) : nullptr;
    return tiles ? std::optional(*tiles) : std::nullopt;
}

void Quickstarter::storeTiles(int groupIndex, platform::Array tiles, bool backup)
{
    // The group is read afresh, so its title, filters and other members are written back with the
    // new tiles.
    auto group = groupAt(groupIndex);
    if (!group)
        return;
    group->insert_or_assign("childs", platform::Value(std::move(tiles)));
    replaceGroup(std::move(*group), groupIndex, backup);
}

void Quickstarter::removeGroup(int index, bool keepTiles)
{
    auto target = defaultIndex();
    // The default group cannot be removed, because it takes in the tiles of the others. With no
    // "unsorted" group, defaultIndex gives 0 and the first group is protected instead.
    if (index < 0 || index == target || index >= std::ssize(items()))
        return;
    if (auto tiles = tilesOfGroup(index)) {
        if (keepTiles) {
            // Each move takes tile 0, since the list shrinks by one every time, and -1 appends it
            // to the target. Tiles A, B, C thus arrive in that order. The count comes from the
            // copy made before the first move.
            for (std::size_t moved = 0; moved < tiles->size(); ++moved)
                moveTile(0, index, -1, target);
        } else {
            for (const auto& tile : *tiles) {
                if (auto* record = tile.dictionary())
                    deleteTileImages(recordText(*record, "id"));
            }
        }
    }
    // The group goes last: until then its index is needed for the moves, which leave the positions
    // of the groups alone.
    removeItem(index);
    setNeedsSave(true, false);
}

// Tiles.

std::optional<Quickstarter::FoundTile> Quickstarter::findTile(std::string_view address) const
{
    auto key = keyWithRootPath(keyForURL(address));
    const auto& groups = items();
    for (std::size_t index = 0; index < groups.size(); ++index) {
        auto* group = groups[index].dictionary();
        auto* tiles = group ? tilesOf(*group) : nullptr;
        if (!tiles)
            continue;
        for (const auto& element : *tiles) {
            auto* tile = element.dictionary();
            auto stored = tile ? tileKey(*tile) : std::nullopt;
            if (stored && keyWithRootPath(*stored) == key)
                return FoundTile { *tile, static_cast<int>(index) };
        }
    }
    return std::nullopt;
}

// Ids are gathered from all groups, not just the target, because the pictures of all tiles share
// one folder and are named by id.
std::string Quickstarter::freeTileId(std::int64_t seconds) const
{
    std::set<std::string> taken;
    for (const auto& element : items()) {
        auto* group = element.dictionary();
        auto* tiles = group ? tilesOf(*group) : nullptr;
        if (!tiles)
            continue;
        for (const auto& tile : *tiles) {
            if (auto* record = tile.dictionary())
                taken.emplace(recordText(*record, "id"));
        }
    }
    // With "700" and "701" taken, a start of 700 gives "702". Two tiles added within the same
    // second therefore get different ids.
    while (taken.contains(std::to_string(seconds)))
        ++seconds;
    return std::to_string(seconds);
}

platform::Dictionary Quickstarter::makeTile(const platform::URL& url, std::string title) const
{
    auto address = url.absoluteString();
    return { { "id", platform::Value(freeTileId(wholeSecondsNow())) }, { "url", platform::Value(address) },
        { "title", platform::Value(std::move(title)) }, { "key", platform::Value(keyForURL(address)) } };
}

void Quickstarter::indexPage(const platform::Dictionary& tile)
{
    auto* spotlight = SpotlightIndexManager::shared();
    // Without an index manager or a user there is nothing to index, and the tile is still stored.
    if (spotlight && user())
        spotlight->indexPage(*user(), recordText(tile, "url"), recordText(tile, "title"));
}

void Quickstarter::removeFromSpotlight(const platform::Dictionary& tile)
{
    auto* spotlight = SpotlightIndexManager::shared();
    if (spotlight && user())
        spotlight->removePages(*user(), { std::string(recordText(tile, "url")) });
}

void Quickstarter::addPage(const platform::URL& url, std::optional<std::string> title, int position, bool append,
    int groupIndex, bool toDefaultGroup)
{
    // A page already on the start page is not added again, whichever group holds it.
    if (findTile(url.absoluteString()))
        return;
    if (toDefaultGroup)
        groupIndex = defaultIndex();
    // Only a missing title is replaced, by the host or else the whole address; an empty title
    // passed in stays empty.
    if (!title) {
        auto host = url.host();
        title = host && !host->empty() ? *host : url.absoluteString();
    }
    auto tile = makeTile(url, std::move(*title));
    if (groupIndex < 0 || groupIndex >= std::ssize(items()))
        return;
    auto tiles = tilesOfGroup(groupIndex).value_or(platform::Array {});
    // With three tiles, position 1 inserts before the second, while 3, -1 or the append flag put
    // the tile at the end.
    if (append || position < 0 || position >= std::ssize(tiles))
        tiles.emplace_back(tile);
    else
        tiles.insert(tiles.begin() + position, platform::Value(tile));
    indexPage(tile);
    storeTiles(groupIndex, std::move(tiles), true);
}

void Quickstarter::addPageInteractive(
    CommandTab& tab, platform::ViewController* presenter, std::function<void()> completion)
{
    auto url = tab.pageAddress();
    if (!url)
        return;
    // A page already stored gets a fresh snapshot instead of a second tile, and the completion
    // does not run.
    if (findTile(url->absoluteString())) {
        updateTileSnapshot(tab);
        return;
    }
    // The group may be chosen long after this call returns, when the store or the tab can be gone.
    // The anchor and the weak tab let the callback notice that.
    auto anchor = weakAnchor();
    auto weakTab = tab.weakCommandTab();
    auto addTo = [this, anchor, weakTab, url = *url, completion = std::move(completion)](int group) {
        auto tab = weakTab.lock();
        // The anchor must be tested first, because items() reads this store. The group is checked
        // against the list as it is now, which may have shrunk since the question was put.
        if (anchor.expired() || !tab || group < 0 || group >= std::ssize(items()))
            return;
        // The address was captured at the call, while the title is the tab's at the time of the
        // choice.
        auto tile = makeTile(url, tab->title());
        auto tiles = tilesOfGroup(group).value_or(platform::Array {});
        tiles.emplace_back(tile);
        storeTiles(group, std::move(tiles), true);
        takeTileSnapshot(*tab, tile, group, true);
        indexPage(tile);
        if (completion)
            completion();
    };
    // With fewer than two groups there is nothing to choose, so the tile is added before this
    // method returns.
    if (items().size() < 2) {
        AlertController::postLocalNotification(localizedString("Quickstarter"),
            localizedString("PageAddedToQuickstarter"), platform::Bundle::reverseDomainPrefix() + ".addquickstarter",
            true);
        addTo(defaultIndex());
        return;
    }
    std::vector<std::string> choices;
    // One choice per group, even for an entry that is not a dictionary, so that the chosen number
    // can serve as the group's index.
    for (const auto& element : items()) {
        auto* group = element.dictionary();
        auto title = group ? recordText(*group, "title") : std::string_view();
        choices.emplace_back(title.empty() ? localizedString("DefaultGroup") : std::string(title));
    }
    AlertController::choose(localizedString("Quickstarter"), localizedString("AddToQuickstarterGroup"),
        std::move(choices), true, presenter, [addTo = std::move(addTo)](std::optional<int> choice) {
            // No choice means the question was dismissed; nothing is added.
            if (choice)
                addTo(*choice);
        });
}

void Quickstarter::updateTile(platform::Dictionary tile, int groupIndex, bool backup)
{
    auto tiles = tilesOfGroup(groupIndex);
    if (!tiles)
        return;
    // The tile is located by id, so it is found even if its position in the group has changed.
    auto position = indexOfItemWithId(*tiles, recordText(tile, "id"));
    if (!position)
        return;
    auto& stored = *(*tiles)[static_cast<std::size_t>(*position)].dictionary();
    // Another address makes the old page's pictures and key wrong, so both are renewed. This has
    // to happen before the stored tile is overwritten, as its address and id are read here. A
    // change of title alone keeps the pictures.
    if (recordText(stored, "url") != recordText(tile, "url")) {
        deleteTileImages(recordText(stored, "id"));
        tile.insert_or_assign("key", platform::Value(keyForURL(recordText(tile, "url"))));
    }
    (*tiles)[static_cast<std::size_t>(*position)] = platform::Value(std::move(tile));
    // The passed tile replaces the stored one whole: members the caller leaves out are gone
    // afterwards.
    storeTiles(groupIndex, std::move(*tiles), backup);
}

void Quickstarter::removeTile(int tileIndex, int groupIndex)
{
    auto tiles = tilesOfGroup(groupIndex);
    // The page may send a stale index: one that names no tile changes nothing.
    if (!tiles || tileIndex < 0 || tileIndex >= std::ssize(*tiles))
        return;
    // Copied before the erase, as its address and id are still needed to clear the search index
    // and the pictures.
    auto removed = (*tiles)[static_cast<std::size_t>(tileIndex)];
    tiles->erase(tiles->begin() + tileIndex);
    if (auto* tile = removed.dictionary()) {
        removeFromSpotlight(*tile);
        deleteTileImages(recordText(*tile, "id"));
    }
    storeTiles(groupIndex, std::move(*tiles), true);
}

void Quickstarter::moveTile(int tileIndex, int fromGroup, int toPosition, int toGroup)
{
    auto source = tilesOfGroup(fromGroup);
    if (!source)
        return;
    // A move within one group works on a single copy. With two copies of the same list, storing
    // the second would bring back the tile removed from the first.
    if (fromGroup == toGroup) {
        moveElement(*source, tileIndex, toPosition);
        storeTiles(fromGroup, std::move(*source), true);
        return;
    }
    // Indexes come from the page and the screens and may be stale: a move that names no tile or
    // no target group changes nothing rather than losing the tile.
    auto target = tilesOfGroup(toGroup);
    if (!target || tileIndex < 0 || tileIndex >= std::ssize(*source))
        return;
    auto tile = std::move((*source)[static_cast<std::size_t>(tileIndex)]);
    source->erase(source->begin() + tileIndex);
    storeTiles(fromGroup, std::move(*source), true);
    // With two tiles in the target, position 0 or 1 inserts before that tile; 2 or -1 appends.
    if (toPosition >= 0 && toPosition < std::ssize(*target))
        target->insert(target->begin() + toPosition, std::move(tile));
    else
        target->push_back(std::move(tile));
    storeTiles(toGroup, std::move(*target), true);
}

void Quickstarter::moveTileWithId(std::string_view id, int fromGroup, int toGroup)
{
    auto source = tilesOfGroup(fromGroup);
    auto position = source ? indexOfItemWithId(*source, id) : std::nullopt;
    if (!position)
        return;
    auto tile = std::move((*source)[static_cast<std::size_t>(*position)]);
    source->erase(source->begin() + *position);
    storeTiles(fromGroup, std::move(*source), true);
    // The target is read after the source was stored, so with the same group on both sides the
    // list already lacks the tile, which then moves to the end.
    if (auto target = tilesOfGroup(toGroup)) {
        target->push_back(std::move(tile));
        storeTiles(toGroup, std::move(*target), true);
    }
}

platform::Array Quickstarter::watchItems() const
{
    platform::Array list;
    for (const auto& element : items()) {
        auto* group = element.dictionary();
        auto* tiles = group ? tilesOf(*group) : nullptr;
        if (!tiles)
            continue;
        for (const auto& tile : *tiles) {
            auto* record = tile.dictionary();
            if (!record)
                continue;
            platform::Dictionary entry;
            // A member that is missing or not a text is left out of the entry rather than sent
            // empty.
            for (auto key : { "title", "url" }) {
                if (auto* value = platform::find(*record, key); value && value->string())
                    entry.insert_or_assign(key, *value);
            }
            list.emplace_back(std::move(entry));
        }
    }
    return list;
}

// The collection.

std::optional<platform::Array> Quickstarter::convertStoredValue(const platform::Value& value) const
{
    auto groups = ItemsCollection::convertStoredValue(value);
    if (!groups)
        return groups;
    for (auto& element : *groups) {
        auto* group = element.dictionary();
        auto tiles = group ? group->find("childs") : platform::Dictionary::iterator();
        // The group must be tested first: without one, the iterator is a default one that may not
        // be compared.
        if (!group || tiles == group->end() || !tiles->second.array())
            continue;
        for (auto& tile : *tiles->second.array()) {
            // Keys are worked out anew from the address, replacing those in the stored list, so
            // that findTile compares keys made by one rule. A tile without an address gets the
            // empty key.
            if (auto* record = tile.dictionary())
                record->insert_or_assign("key", platform::Value(keyForURL(recordText(*record, "url"))));
        }
    }
    return groups;
}

void Quickstarter::didLoad()
{
    // The steps below run only for a list that lacks the default group.
    if (indexOfGroup(kDefaultId))
        return;
    // Appended at the end, so the indexes of the existing groups do not change; defaultIndex finds
    // it by its id.
    mutableItems().emplace_back(platform::Dictionary {
        { "gid", platform::Value(std::string(kDefaultId)) }, { "childs", platform::Value(platform::Array {}) } });
    for (const auto& element : items()) {
        auto* group = element.dictionary();
        auto* tiles = group ? tilesOf(*group) : nullptr;
        if (!tiles)
            continue;
        for (const auto& tile : *tiles) {
            auto* record = tile.dictionary();
            auto* id = record ? platform::find(*record, "id") : nullptr;
            auto* favIcon = record ? platform::find(*record, "favIcon") : nullptr;
            // A favicon is fetched only for a tile that names both an id and an icon address and
            // has no loadable picture yet.
            if (!id || !id->string() || !favIcon || !favIcon->string() || hasLoadableImage(*id->string()))
                continue;
            if (auto url = platform::URL::create(*favIcon->string()))
                fetchFavicon(*url, *id->string());
        }
    }
}

void Quickstarter::didSave()
{
    // The widget update is scheduled per user, so a store without one has nothing to refresh.
    if (auto* owner = user())
        UserServices::current().scheduleWidgetUpdate(*owner);
}

bool Quickstarter::keepsUserBackups() const
{
    auto* owner = user();
    // Without a user there is no setting to read, and the answer is no.
    return owner && owner->settings().boolForKey("keepQuickstarterBackups");
}

std::optional<std::string> Quickstarter::title() const { return localizedString("Quickstarter"); }

iCloudSyncModeType Quickstarter::iCloudSyncMode() const
{
    auto* owner = user();
    // The user's iCloud switch outranks the start page's own setting, which is read only while
    // iCloud is on.
    if (!owner || !owner->settings().iCloudEnabled())
        return iCloudSyncModeType::off;
    return owner->settings().iCloudSyncQuickstarter();
}

void Quickstarter::setICloudSyncMode(iCloudSyncModeType mode)
{
    // Stored as a number under the setting's name; without a user the call does nothing.
    if (auto* owner = user())
        owner->settings().setValue(platform::Value(static_cast<int>(mode)), "iCloudSyncQuickstarter");
}

} // namespace vu
