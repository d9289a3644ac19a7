// The start page as one file: the groups (without their tiles, "url" "quick"), then every tile
// with the "gid" of its group as "groupId" and its "id" as an integer. The export, the copies
// between users, the transfer server and the iCloud copy all use it.

#include "platform/foundation/Date.h"
#include "platform/foundation/PropertyList.h"
#include "models/startpage/Quickstarter.h"
#include "foundation/collections/MoveElement.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>

namespace vu {

namespace {

    // A tile id as the file writes it: a signed decimal integer, else now.
    std::int64_t exportedId(const platform::Dictionary& tile)
    {
        // from_chars reads a leading minus but not a leading plus, so the plus is taken off first:
        // "+12" becomes 12, where it would otherwise fail and be replaced by the current time.
        auto text = recordText(tile, "id");
        if (text.starts_with('+'))
            text.remove_prefix(1);
        std::int64_t value = 0;
        // The number has to fill the whole text. "12a" does parse as 12, but the end pointer stops
        // at the "a", so it counts as no id. A number too large for 64 bits comes back as an error
        // and takes the same way out.
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || error != std::errc() || end != text.data() + text.size())
            return Quickstarter::wholeSecondsNow();
        return value;
    }

    // The export gives each tile a "groupId" and takes its "gid" away, so a non-empty "gid" is
    // what tells a group from a tile when the file is read back.
    bool isGroupRecord(const platform::Dictionary& record) { return !recordText(record, "gid").empty(); }

    std::int64_t importedId(const platform::Dictionary& tile)
    {
        // Only a stored integer is accepted, the type exportData writes. An id held as text, even
        // "12", is replaced by the current time.
        auto* id = platform::find(tile, "id");
        return id && id->isInteger() ? id->integerValue() : Quickstarter::wholeSecondsNow();
    }

} // namespace

std::optional<platform::Data> Quickstarter::exportData() const
{
    // Two passes over the same items put every group before the first tile. importData depends on
    // that order, as it cuts the list at the first record that is not a group.
    platform::Array records;
    for (const auto& element : items()) {
        auto* group = element.dictionary();
        if (!group)
            continue;
        // The changes are made to a copy, so the page's own group keeps its "childs".
        auto record = *group;
        record.erase("childs");
        record.insert_or_assign("url", platform::Value("quick"));
        records.emplace_back(std::move(record));
    }
    for (const auto& element : items()) {
        auto* group = element.dictionary();
        auto* tiles = group ? tilesOf(*group) : nullptr;
        if (!tiles)
            continue;
        for (const auto& tileValue : *tiles) {
            auto* tile = tileValue.dictionary();
            if (!tile)
                continue;
            auto record = *tile;
            // Without "modified" an imported tile has no time stamp. updateTileSnapshot reads that
            // as 0, so the tile's picture counts as very old on the receiving side.
            record.erase("modified");
            record.erase("gid");
            // Tiles are nested in their group on the page but flat in the file, so this is the
            // only link back to the group. mergeTiles and replaceTiles look it up and then erase
            // it.
            record.insert_or_assign("groupId", platform::Value(std::string(recordText(*group, "gid"))));
            record.insert_or_assign("id", platform::Value(exportedId(*tile)));
            records.emplace_back(std::move(record));
        }
    }
    auto data = platform::serializePropertyList(platform::Value(std::move(records)), platform::PropertyListFormat::Binary);
    if (!data)
        return std::nullopt;
    return std::move(*data);
}

bool Quickstarter::importItems(const platform::Data* data, std::string_view name, bool merge)
{
    // An empty name is passed on as no name at all, which skips the file name check in importData.
    // An empty string handed over as a name would fail that check.
    return importData(data, name.empty() ? std::nullopt : std::optional(name), merge);
}

bool Quickstarter::importData(const platform::Data* data, std::optional<std::string_view> name, bool merge)
{
    // The name is compared in lower case: "MyQuickStart.PLIST" passes, "quick.xml" and
    // "start.plist" do not.
    if (name) {
        std::string lower(*name);
        std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (lower.find("quick") == std::string::npos || !lower.ends_with(".plist"))
            return false;
    }
    if (!data)
        return false;
    // All checks on the content come before the first change, so a file that is turned down leaves
    // the page as it was.
    auto value = platform::parsePropertyList(*data);
    if (!value || !value->array())
        return false;
    const auto& records = *value->array();
    // The import steps dereference dictionary() on these records without testing it again. They
    // rely on this check.
    if (!std::ranges::all_of(records, [](const platform::Value& record) { return record.isDictionary(); }))
        return false;

    // With the records G1, G2, T1, T2 the cut falls at T1. Only the leading run of groups is taken
    // as groups; whatever follows the first tile is handled as a tile.
    auto firstTile = std::ranges::find_if(records, [](const platform::Value& record) { return !isGroupRecord(*record.dictionary()); });
    platform::Array groups(records.begin(), firstTile);
    platform::Array tiles(firstTile, records.end());
    for (auto& element : tiles) {
        auto& tile = *element.dictionary();
        auto* url = platform::find(tile, "url");
        // A key already in the file is left alone here, and "quick" is the address exportData
        // gives to groups, so neither gets a key made from its address.
        if (platform::find(tile, "key") || !url || !url->string() || *url->string() == "quick")
            continue;
        tile.insert_or_assign("key", platform::Value(keyForURL(*url->string())));
    }
    // Groups go in first because both ways of storing tiles look up their target by "gid". A tile
    // of a group new to this page would otherwise land in the group at index 0.
    importGroups(groups);
    if (merge)
        mergeTiles(std::move(tiles));
    else
        replaceTiles(groups, std::move(tiles));
    return true;
}

void Quickstarter::importGroups(const platform::Array& groups)
{
    // After each round the groups up to this position stand in the file's order. With A, B, C on
    // the page and C, A in the file, C moves from 2 to 0, then A is already at 1 and stays. Groups
    // the file does not name end up behind.
    for (std::size_t position = 0; position < groups.size(); ++position) {
        auto& imported = *groups[position].dictionary();
        auto gid = std::string(recordText(imported, "gid"));
        auto index = indexOfGroup(gid);
        // The imported title is used only for a group that is created here. A group the page
        // already has keeps its own title.
        if (!index) {
            auto* title = platform::find(imported, "title");
            addGroup(title && title->string() ? std::optional(*title->string()) : std::nullopt, gid);
            index = static_cast<int>(items().size()) - 1;
        }
        if (*index != static_cast<int>(position)) {
            moveElement(mutableItems(), *index, static_cast<int>(position));
            setNeedsSave(true, false);
        }
    }
}

void Quickstarter::mergeTiles(platform::Array tiles)
{
    for (auto& element : tiles) {
        auto& tile = *element.dictionary();
        // An address already on the page is skipped, so the existing tile wins. As each new tile
        // is stored before the next is looked at, a repeated address within the file is added
        // once.
        if (findTile(recordText(tile, "url")))
            continue;
        // With no group on the page, the fallback index 0 below would name a group that does not
        // exist.
        if (items().empty())
            continue;
        auto* groupId = platform::find(tile, "groupId");
        // A tile without a group text goes to the default group. If no group has the resulting
        // "gid", the first group takes the tile.
        auto gid = groupId && groupId->string() ? *groupId->string() : std::string(kDefaultId);
        auto target = indexOfGroup(gid).value_or(0);
        // Ids may meet the page's own: a taken one moves to the next free second, so that
        // two tiles never share their pictures.
        tile.insert_or_assign("id", platform::Value(freeTileId(importedId(tile))));
        tile.erase("groupId");
        // The key is made anew from the address, even where the file brought one along.
        tile.insert_or_assign("key", platform::Value(keyForURL(recordText(tile, "url"))));
        auto list = tilesOfGroup(target).value_or(platform::Array {});
        list.emplace_back(tile);
        storeTiles(target, std::move(list), true);
        // This comes after the id is settled, because the favicon's file is named by the id.
        ensureFavicon(tile);
    }
}

void Quickstarter::replaceTiles(const platform::Array& groups, platform::Array tiles)
{
    // Groups named by the file survive the loop below untouched. Their tiles are exchanged further
    // down, once the new ones are gathered.
    std::set<std::string> named;
    for (const auto& element : groups)
        named.emplace(recordText(*element.dictionary(), "gid"));
    // Running from the back keeps the remaining indexes valid: removing group 2 does not shift
    // groups 1 and 0, which are still to be visited.
    for (int index = static_cast<int>(items().size()) - 1; index >= 0; --index) {
        auto group = groupAt(index);
        if (!group || named.contains(std::string(recordText(*group, "gid"))))
            continue;
        if (recordText(*group, "gid") != kDefaultId) {
            removeGroup(index, false);
            continue;
        }
        // The default group stays, without its tiles.
        auto list = tilesOfGroup(index).value_or(platform::Array {});
        // The list is a copy, so draining it changes nothing on the page. Each tile taken off
        // loses its search entry and its pictures, and the empty list stored afterwards removes
        // the tiles themselves.
        while (!list.empty()) {
            auto removed = std::move(list.front());
            list.erase(list.begin());
            if (auto* tile = removed.dictionary()) {
                removeFromSpotlight(*tile);
                deleteTileImages(recordText(*tile, "id"));
            }
        }
        storeTiles(index, {}, true);
    }

    // Gathered per group in file order; the gathering keeps the order groups first appear in.
    std::vector<std::string> order;
    // The map sorts by "gid", which is not the order of the file; the separate vector keeps that.
    std::map<std::string, platform::Array> gathered;
    for (auto& element : tiles) {
        auto& tile = *element.dictionary();
        auto* groupId = platform::find(tile, "groupId");
        // A replacement leaves out a tile without a group text, while mergeTiles would give it to
        // the default group.
        if (!groupId || !groupId->string())
            continue;
        auto gid = *groupId->string();
        // The file's integer becomes text again, so that the comparison of old and new ids below
        // works on like values.
        tile.insert_or_assign("id", platform::Value(std::to_string(importedId(tile))));
        tile.erase("groupId");
        // This test has to precede the access below, since operator[] creates the entry and the
        // group would then never be added to the order.
        if (!gathered.contains(gid))
            order.push_back(gid);
        gathered[gid].emplace_back(std::move(tile));
    }
    for (const auto& gid : order) {
        auto& list = gathered[gid];
        auto index = indexOfGroup(gid).value_or(0);
        // Pictures are kept for ids that appear again. With old tiles 1, 2, 3 and new tiles 2, 3,
        // 4 only the pictures of 1 are deleted.
        std::set<std::string> kept;
        for (const auto& tile : list)
            kept.emplace(recordText(*tile.dictionary(), "id"));
        for (const auto& old : tilesOfGroup(index).value_or(platform::Array {})) {
            auto* record = old.dictionary();
            if (record && !kept.contains(std::string(recordText(*record, "id"))))
                deleteTileImages(recordText(*record, "id"));
        }
        storeTiles(index, list, true);
        // Favicons are requested after the old files are gone, and ensureFavicon skips the tiles
        // whose file was kept.
        for (const auto& tile : list)
            ensureFavicon(*tile.dictionary());
    }
}

} // namespace vu
