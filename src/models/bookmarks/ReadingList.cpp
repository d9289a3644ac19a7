/*
 * Keeps the pages to read and the pages already read as two folders, the first two items of the
 * collection, each a dictionary with its entries under "childs". An edit copies a folder's
 * entries, changes the copy and puts it back through setFolderItems. Pages arrive singly or from
 * an import through addPage, and in bulk from a read-later service through mergeServiceChanges,
 * which works on indexed copies of both folders. Both ways share takeOverPage for known pages and
 * newRecord for new ones, and both report to the chosen service through syncWithService. New and
 * moved entries normally go to the end, so the front of the read folder holds the oldest, which is
 * what trimming relies on.
 */
#include "models/bookmarks/ReadingList.h"

#include "models/bookmarks/BookmarkItems.h"
#include "models/bookmarks/ReadingListServiceAccount.h"
#include "foundation/collections/MoveElement.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/storage/PropertyList.h"
#include "platform/foundation/ASCIIText.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/URL.h"
#include "platform/runloop/RunLoop.h"
#include "users/Settings.h"
#include "users/User.h"

#include <array>
#include <set>
#include <unordered_map>

namespace vu {

namespace {

    constexpr std::size_t kFolderCount = 2;

    // The folder's place among the collection's items, which is also its place in exported data: 0
    // for unread, 1 for read.
    std::size_t folderPosition(ReadingList::Folder folder) { return folder == ReadingList::Folder::read ? 1 : 0; }

    double readingListNow() { return platform::Date::now().timeIntervalSinceReferenceDate(); }

    // Gives null when the key is missing or its value is not a string. The pointer leads into the
    // record and is good only while that value stays in place.
    const std::string* recordText(const platform::Dictionary& record, std::string_view key)
    {
        auto* value = platform::find(record, key);
        return value ? value->string() : nullptr;
    }

    std::optional<std::string> optionalText(const platform::Dictionary& record, std::string_view key)
    {
        auto* text = recordText(record, key);
        return text ? std::optional<std::string>(*text) : std::nullopt;
    }

    // Renames "id" to "bookmarkID" (export) or back (import) in every entry of both folders.
    void renameIdentifiers(platform::Array& folders, bool toExchangeForm)
    {
        // Folders without entries to rename are passed over. The entries themselves must be
        // dictionaries, as they are dereferenced without a test.
        for (auto& element : folders) {
            auto* folder = element.dictionary();
            auto* childs = folder ? mutableChildsOf(*folder) : nullptr;
            if (!childs)
                continue;
            for (auto& child : *childs) {
                auto& record = *child.dictionary();
                if (toExchangeForm) {
                    auto id = record.find("id");
                    // An entry without an id must not leave with a stale "bookmarkID", which an
                    // import would take for its identity.
                    if (id == record.end()) {
                        record.erase("bookmarkID");
                        continue;
                    }
                    record.insert_or_assign("bookmarkID", id->second);
                    record.erase("id");
                    continue;
                }
                // The entry's own "id" wins over an exchanged "bookmarkID", and an entry with
                // neither gets a new one. After an import each entry therefore has an "id" that is
                // a string.
                std::string id;
                if (auto* text = recordText(record, "id"))
                    id = *text;
                else if (auto* exchanged = recordText(record, "bookmarkID"))
                    id = *exchanged;
                else
                    id = makeNodeId();
                record.insert_or_assign("id", platform::Value(std::move(id)));
                record.erase("bookmarkID");
            }
        }
    }

} // namespace

ReadingList::ReadingList(User* user, std::optional<std::filesystem::path> userFolder)
    : ItemsCollection(user, std::move(userFolder))
{
}

ReadingList::~ReadingList() = default;

std::optional<std::string> ReadingList::title() const { return localizedString("ReadingList"); }

// Exported data and the stored form may name the identifier differently, so the names are brought
// back to "id" here. importItems uses this as well and need not rename anything itself.
std::optional<platform::Array> ReadingList::convertStoredValue(const platform::Value& value) const
{
    auto folders = ItemsCollection::convertStoredValue(value);
    if (folders)
        renameIdentifiers(*folders, false);
    return folders;
}

// MARK: Folders

void ReadingList::ensureFolders()
{
    // Adds missing folders first, so that the loop below can index both positions without a bounds
    // test.
    while (items().size() < kFolderCount) {
        mutableItems().emplace_back(platform::Dictionary { { "childs", platform::Value(platform::Array {}) } });
        setNeedsSave(true, false);
    }
    for (std::size_t position = 0; position < kFolderCount; ++position) {
        auto* folder = items()[position].dictionary();
        if (folder && childsOf(*folder))
            continue;
        // A damaged folder is repaired on a copy, so whatever other keys it has are kept and only
        // its entries start out empty. An item that is not a dictionary is replaced altogether.
        auto repaired = folder ? *folder : platform::Dictionary {};
        repaired.insert_or_assign("childs", platform::Value(platform::Array {}));
        mutableItems()[position] = platform::Value(std::move(repaired));
        setNeedsSave(true, false);
    }
}

// The reference leads into the stored items, or to a shared empty array when the folder is missing
// or damaged. It must not be used after the items change, which is why the editing methods take a
// copy.
const platform::Array& ReadingList::folderItems(Folder folder) const
{
    static const platform::Array kNoEntries;
    auto position = folderPosition(folder);
    if (position >= items().size() || !items()[position].dictionary())
        return kNoEntries;
    auto* childs = childsOf(*items()[position].dictionary());
    return childs ? *childs : kNoEntries;
}

// Starts from the stored folder so that its other keys survive, and replaces the entries alone.
// Without records the "childs" key is removed. The edits of single entries end here, as does a
// finished service merge.
void ReadingList::setFolderItems(std::optional<platform::Array> records, Folder folder)
{
    auto position = folderPosition(folder);
    platform::Dictionary stored;
    if (position < items().size() && items()[position].dictionary())
        stored = *items()[position].dictionary();
    if (records)
        stored.insert_or_assign("childs", platform::Value(std::move(*records)));
    else
        stored.erase("childs");
    replaceItem(static_cast<int>(position), stored, true, true);
}

int ReadingList::itemCount(Folder folder) const { return static_cast<int>(folderItems(folder).size()); }

// Returns a copy, which stays usable when the folder is changed afterwards; a position outside the
// folder gives nothing.
std::optional<platform::Dictionary> ReadingList::itemAt(int position, Folder folder) const
{
    const auto& records = folderItems(folder);
    if (position < 0 || position >= static_cast<int>(records.size()))
        return std::nullopt;
    return *records[static_cast<std::size_t>(position)].dictionary();
}

// The unread folder is searched first, and within a folder the first entry that matches by id,
// service id or address wins. With the address at unread 5 and the id at read 0, the result is
// unread 5. An empty id is compared with the entries' own ids but not with their service ids.
std::optional<ReadingList::Position> ReadingList::findItem(
    const std::optional<std::string>& url, const std::optional<std::string>& id) const
{
    if (!url && !id)
        return std::nullopt;
    for (auto folder : { Folder::unread, Folder::read }) {
        const auto& records = folderItems(folder);
        for (std::size_t index = 0; index < records.size(); ++index) {
            const auto& record = *records[index].dictionary();
            if ((id && (nodeText(record, "id") == *id || (!id->empty() && nodeText(record, kServiceIdKey) == *id)))
                || (url && nodeText(record, "url") == *url))
                return Position { static_cast<int>(index), folder };
        }
    }
    return std::nullopt;
}

// MARK: Editing

bool ReadingList::insertItem(platform::Dictionary record, Folder folder, int position, bool append)
{
    // The folders have to exist before the copy is put back, since setFolderItems writes to a
    // fixed position among the items.
    ensureFolders();
    auto records = folderItems(folder);
    // Any position outside the folder appends as well: with 3 entries, 0 to 2 insert before an
    // entry, while 3 or -1 add at the end.
    if (!append && position >= 0 && position < static_cast<int>(records.size()))
        records.insert(records.begin() + position, platform::Value(std::move(record)));
    else
        records.emplace_back(std::move(record));
    setFolderItems(std::move(records), folder);
    return true;
}

void ReadingList::updateItem(int position, Folder folder, platform::Dictionary record)
{
    ensureFolders();
    auto records = folderItems(folder);
    if (position < 0 || position >= static_cast<int>(records.size()))
        return;
    records[static_cast<std::size_t>(position)] = platform::Value(std::move(record));
    setFolderItems(std::move(records), folder);
}

// With mirror set, the service is told of the removal. A move passes false, because its removal is
// half of a change of folder and must not delete the page at the service.
std::optional<platform::Dictionary> ReadingList::removeItem(int position, Folder folder, bool mirror)
{
    ensureFolders();
    auto records = folderItems(folder);
    if (position < 0 || position >= static_cast<int>(records.size()))
        return std::nullopt;
    // The record is moved out of the local copy, so the stored folder stays whole until
    // setFolderItems replaces it.
    auto removed = std::move(*records[static_cast<std::size_t>(position)].dictionary());
    records.erase(records.begin() + position);
    setFolderItems(std::move(records), folder);
    if (mirror)
        syncWithService(removed, folder, ReadingListSyncOperation::remove);
    return removed;
}

void ReadingList::moveItem(int from, int to, Folder folder)
{
    ensureFolders();
    auto records = folderItems(folder);
    moveElement(records, from, to);
    setFolderItems(std::move(records), folder);
}

// A missing user, a missing setting, zero and negative numbers all mean no limit. A limit that is
// returned is therefore at least 1, and trimming to it leaves at least one entry.
std::optional<std::size_t> ReadingList::readLimit() const
{
    auto* owner = user();
    auto limit = owner ? owner->settings().intForKey("readingListMaxNumberReadItems") : std::nullopt;
    if (!limit || *limit <= 0)
        return std::nullopt;
    return static_cast<std::size_t>(*limit);
}

// Returns the entry as it was before the move, with its former date; the copy that goes to the
// other folder is dated now. A position outside the folder gives nothing and changes nothing.
std::optional<platform::Dictionary> ReadingList::moveToFolder(int position, Folder from, Folder to)
{
    auto removed = removeItem(position, from, false);
    if (!removed)
        return std::nullopt;
    auto moved = *removed;
    moved.insert_or_assign("date", platform::Value(readingListNow()));
    // The append flag overrides the position 0, so the moved entry becomes the last one, where
    // markAsRead and addPage look for it.
    insertItem(std::move(moved), to, 0, true);
    // The read folder keeps the newest pages it was given, up to the limit; the list of pages
    // still to read is never trimmed.
    if (to == Folder::read) {
        if (auto limit = readLimit(); limit && folderItems(Folder::read).size() > *limit) {
            auto records = folderItems(Folder::read);
            // With 5 entries and a limit of 3, the first 2 are erased. The size test above makes
            // sure that the end minus the limit does not fall before the beginning.
            records.erase(records.begin(), records.end() - static_cast<std::ptrdiff_t>(*limit));
            setFolderItems(std::move(records), Folder::read);
        }
    }
    return removed;
}

void ReadingList::markAsRead(std::string_view id)
{
    ensureFolders();
    auto position = indexOfItemWithId(folderItems(Folder::unread), id);
    if (!position)
        return;
    moveToFolder(*position, Folder::unread, Folder::read);
    // moveToFolder puts the page last and trims from the front, so the last read entry is the page
    // just moved, now with its new date.
    if (itemCount(Folder::read) > 0)
        syncWithService(
            itemAt(itemCount(Folder::read) - 1, Folder::read), Folder::read, ReadingListSyncOperation::changeFolder);
}

// Lists the ids under which the service knows its entries in this folder. When there are none the
// result is nothing, not an empty list.
std::optional<std::vector<std::string>> ReadingList::itemsOfService(std::string_view service, Folder folder) const
{
    std::vector<std::string> ids;
    for (const auto& element : folderItems(folder)) {
        const auto& record = *element.dictionary();
        if (auto* marker = recordText(record, "service"); marker && *marker == service)
            ids.emplace_back(serviceItemId(record));
    }
    if (ids.empty())
        return std::nullopt;
    return ids;
}

// The removal is mirrored, so an entry that belongs to the chosen service is deleted there too.
std::optional<platform::Dictionary> ReadingList::removeItemWithId(std::string_view id, Folder folder)
{
    ensureFolders();
    auto position = indexOfItemWithId(folderItems(folder), id);
    if (!position)
        return std::nullopt;
    return removeItem(*position, folder, true);
}

std::optional<platform::Dictionary> ReadingList::removeServiceItem(std::string_view serviceId)
{
    if (serviceId.empty())
        return std::nullopt;
    for (auto folder : { Folder::unread, Folder::read }) {
        const auto& records = folderItems(folder);
        for (std::size_t index = 0; index < records.size(); ++index) {
            // Returning straight from the loop matters: removeItem replaces the array that the
            // records reference leads to.
            if (serviceItemId(*records[index].dictionary()) == serviceId)
                return removeItem(static_cast<int>(index), folder, true);
        }
    }
    return std::nullopt;
}

// The id confirmed by the service wins; an entry without one is known there by its own id, as when
// newRecord took the service's id for it. The view leads into the record and must not outlive it.
std::string_view ReadingList::serviceItemId(const platform::Dictionary& record)
{
    auto* confirmed = recordText(record, kServiceIdKey);
    return confirmed ? std::string_view(*confirmed) : nodeText(record, "id");
}

// Returns true only when a new entry was inserted. A page that is already listed is updated, and
// moved if its folder differs, and the answer is then false, as it is for a page without an
// address.
bool ReadingList::addPage(Page page)
{
    ensureFolders();
    if (page.lookUp) {
        if (auto found = findItem(page.url, page.id)) {
            auto record = *itemAt(found->index, found->folder);
            // The new title and summary are written before the move, because moveToFolder takes
            // the entry as it is stored.
            if (takeOverPage(record, page))
                updateItem(found->index, found->folder, record);
            if (page.folder != found->folder) {
                moveToFolder(found->index, found->folder, page.folder);
                // After the move the entry is the last of its new folder, so it is fetched from
                // there to be reported with its current content.
                if (auto count = itemCount(page.folder); count > 0)
                    syncWithService(
                        itemAt(count - 1, page.folder), page.folder, ReadingListSyncOperation::changeFolder);
            }
            if (page.service)
                scheduleChangeNotice();
            return false;
        }
    }
    // A page without an address can update a listed entry but cannot become a new one, as
    // newRecord needs the address.
    if (!page.url)
        return false;
    // A page added without a look-up replaces an entry of the same id in either folder. Whatever
    // title or summary the page lacks is carried over from the entry that was removed.
    if (page.id) {
        auto removed = removeItemWithId(*page.id, Folder::unread);
        if (!removed)
            removed = removeItemWithId(*page.id, Folder::read);
        if (removed) {
            if (!page.summary)
                page.summary = optionalText(*removed, "summary");
            if (!page.title)
                page.title = optionalText(*removed, "title");
        }
    }
    // Folder, position and flag are read out first, since the page is moved into newRecord below.
    auto folder = page.folder;
    auto position = page.position;
    bool append = page.lookUp;
    auto record = newRecord(std::move(page));
    // The service is told before the insertion because insertItem takes the record over and leaves
    // nothing to report.
    syncWithService(record, folder, ReadingListSyncOperation::add);
    insertItem(std::move(record), folder, position, append);
    return true;
}

// Updates an entry from a page and returns whether anything changed, so that callers write only
// when needed. A field the page does not give stays as it is. An entry that already has a service
// keeps it; its marker and service id are not replaced.
bool ReadingList::takeOverPage(platform::Dictionary& record, const Page& page)
{
    bool isChanged = false;
    auto takeOver = [&](std::string_view key, const std::optional<std::string>& given) {
        auto* current = recordText(record, key);
        if (given && (!current || *current != *given)) {
            record.insert_or_assign(std::string(key), platform::Value(*given));
            isChanged = true;
        }
    };
    takeOver("summary", page.summary);
    takeOver("title", page.title);
    if (page.service && !platform::find(record, "service")) {
        // For an entry with the id "A" and a page with the id "77", the entry stays "A" and "77"
        // is stored beside it; serviceItemId then answers "77".
        record.insert_or_assign("service", platform::Value(*page.service));
        // The entry keeps its own id; the service knows it by the service's.
        if (page.id && nodeText(record, "id") != *page.id)
            record.insert_or_assign(std::string(kServiceIdKey), platform::Value(*page.id));
        isChanged = true;
    }
    return isChanged;
}

// The page must have an address, which is dereferenced here; both callers test for it first. An id
// given with the page becomes the entry's own, otherwise a new one is made.
platform::Dictionary ReadingList::newRecord(Page page)
{
    platform::Dictionary record { { "url", platform::Value(*page.url) },
        { "id", platform::Value(page.id ? *page.id : makeNodeId()) }, { "date", platform::Value(readingListNow()) } };
    if (!page.title) {
        auto url = platform::URL::create(*page.url);
        auto host = url ? url->host() : std::nullopt;
        page.title = host && !host->empty() ? *host : localizedString("Unnamed");
    }
    record.emplace("title", platform::Value(std::move(*page.title)));
    if (page.summary)
        record.emplace("summary", platform::Value(std::move(*page.summary)));
    if (page.service)
        record.emplace("service", platform::Value(std::move(*page.service)));
    return record;
}

// MARK: Merging a service's list

// Both folders as working copies with an index of each entry's id, service id and address, so each
// change of a long list costs a lookup instead of a scan and the folders are written once.
class ReadingList::ServiceMerge {
public:
    // Filling the slots in list order makes the slot numbers equal to the list positions at the
    // start, so the smallest slot is the first entry.
    explicit ServiceMerge(ReadingList& list)
        : m_list(list)
    {
        for (auto folder : { Folder::unread, Folder::read }) {
            for (const auto& element : list.folderItems(folder))
                append(*element.dictionary(), folder);
        }
    }

    // The first entry of the id (its own or the service's) or the address, as ReadingList::findItem.
    std::optional<Position> find(const std::optional<std::string>& url, const std::optional<std::string>& id) const
    {
        for (auto folder : { Folder::unread, Folder::read }) {
            std::optional<std::size_t> first;
            auto consider = [&](char kind, const std::optional<std::string>& value) {
                // The smallest slot among the three kinds of match is kept, which gives the same
                // answer as a scan from the front: an id at slot 7 and an address at slot 2 give
                // slot 2.
                if (auto found = firstSlot(folder, kind, value); found && (!first || *found < *first))
                    first = found;
            };
            consider('i', id);
            if (id && !id->empty())
                consider('s', id);
            consider('u', url);
            if (first)
                return Position { static_cast<int>(*first), folder };
        }
        return std::nullopt;
    }
    // The first entry the service knows by that id, as ReadingList::removeServiceItem.
    std::optional<Position> findServiceItem(std::string_view serviceId) const
    {
        if (serviceId.empty())
            return std::nullopt;
        for (auto folder : { Folder::unread, Folder::read }) {
            if (auto found = firstSlot(folder, 'k', std::string(serviceId)))
                return Position { static_cast<int>(*found), folder };
        }
        return std::nullopt;
    }

    // The slot must still be filled, since the optional is not tested. The reference ends with the
    // next append, which may move the slots, or with a change to this one.
    const platform::Dictionary& at(Position position) const { return *slots(position.folder)[index(position)]; }
    void replace(Position position, platform::Dictionary record)
    {
        // Has to come before the new record is stored, because the keys to take out are worked out
        // from the old one.
        unindex(position);
        slots(position.folder)[index(position)] = std::move(record);
        reindex(position);
        m_isChanged = true;
    }
    platform::Dictionary remove(Position position)
    {
        unindex(position);
        auto record = std::move(*slots(position.folder)[index(position)]);
        // The slot is emptied, not erased, so the numbers of the later slots, and with them the
        // index, stay right.
        slots(position.folder)[index(position)].reset();
        --m_liveCount[folderPosition(position.folder)];
        m_isChanged = true;
        return record;
    }
    // New entries take the next slot and never fill an emptied one, so slot order remains list
    // order.
    Position append(platform::Dictionary record, Folder folder)
    {
        auto& entries = slots(folder);
        entries.emplace_back(std::move(record));
        Position position { static_cast<int>(entries.size() - 1), folder };
        reindex(position);
        ++m_liveCount[folderPosition(folder)];
        m_isChanged = true;
        return position;
    }
    // Drops the oldest entries of the folder beyond the limit.
    void trim(Folder folder, std::size_t limit)
    {
        // Goes from the front and skips emptied slots. With 5 live entries and a limit of 3, the
        // first 2 live ones are removed and the loop then stops.
        auto& entries = slots(folder);
        for (std::size_t slot = 0; slot < entries.size() && m_liveCount[folderPosition(folder)] > limit; ++slot) {
            if (entries[slot])
                remove({ static_cast<int>(slot), folder });
        }
    }
    // Writes the folders back, once.
    void finish()
    {
        if (!m_isChanged)
            return;
        for (auto folder : { Folder::unread, Folder::read }) {
            platform::Array records;
            records.reserve(m_liveCount[folderPosition(folder)]);
            // The records are moved out and the emptied slots skipped, which closes the gaps. The
            // merge must not be used after this.
            for (auto& entry : slots(folder)) {
                if (entry)
                    records.emplace_back(std::move(*entry));
            }
            m_list.setFolderItems(std::move(records), folder);
        }
    }

private:
    using Slots = std::vector<std::optional<platform::Dictionary>>;
    // Per folder: kind ('i' id, 's' service id, 'u' address, 'k' the id the service knows) and
    // value to the slots that hold it, in order.
    using Index = std::unordered_map<std::string, std::set<std::size_t>>;

    static std::size_t index(Position position) { return static_cast<std::size_t>(position.index); }
    Slots& slots(Folder folder) { return m_slots[folderPosition(folder)]; }
    const Slots& slots(Folder folder) const { return m_slots[folderPosition(folder)]; }

    // The leading letter keeps the kinds apart in one map, so an id "5" ("i5") cannot be mistaken
    // for an address "5" ("u5"). The "s" key exists only for entries with a separate service id,
    // while every entry has a "k" key.
    static std::vector<std::string> keys(const platform::Dictionary& record)
    {
        std::vector<std::string> keys { std::string("i") + std::string(nodeText(record, "id")),
            std::string("u") + std::string(nodeText(record, "url")),
            std::string("k") + std::string(serviceItemId(record)) };
        if (auto* serviceId = recordText(record, kServiceIdKey))
            keys.push_back("s" + *serviceId);
        return keys;
    }
    void reindex(Position position)
    {
        for (auto& key : keys(at(position)))
            m_index[folderPosition(position.folder)][std::move(key)].insert(index(position));
    }
    void unindex(Position position)
    {
        auto& folderIndex = m_index[folderPosition(position.folder)];
        // The keys are worked out from the record, which must therefore still be in its slot.
        // Another slot with the same key keeps its place in the set, and a set left empty is
        // dropped from the map.
        for (const auto& key : keys(at(position))) {
            auto found = folderIndex.find(key);
            if (found == folderIndex.end())
                continue;
            found->second.erase(index(position));
            if (found->second.empty())
                folderIndex.erase(found);
        }
    }
    std::optional<std::size_t> firstSlot(Folder folder, char kind, const std::optional<std::string>& value) const
    {
        if (!value)
            return std::nullopt;
        const auto& folderIndex = m_index[folderPosition(folder)];
        auto found = folderIndex.find(std::string(1, kind) + *value);
        if (found == folderIndex.end() || found->second.empty())
            return std::nullopt;
        // The set is ordered, so its first element is the earliest slot that holds the value.
        return *found->second.begin();
    }

    ReadingList& m_list;
    std::array<Slots, kFolderCount> m_slots;
    std::array<Index, kFolderCount> m_index;
    // The filled slots of each folder; the size of the slots cannot serve for this, as it also
    // counts the emptied ones.
    std::array<std::size_t, kFolderCount> m_liveCount {};
    bool m_isChanged { false };
};

// Applies the changes in order, each one seeing the result of those before it, so a page added
// early in the batch can be moved or removed by a later change. It follows the rules of addPage
// and removeServiceItem, but on the working copies.
void ReadingList::mergeServiceChanges(std::vector<ServiceChange> changes)
{
    ensureFolders();
    ServiceMerge merge(*this);
    for (auto& change : changes) {
        auto& page = change.page;
        if (change.isRemoval) {
            // A removal goes by the id the service knows and not by the address; one without an
            // id, or with an id not listed, is skipped.
            if (auto found = page.id ? merge.findServiceItem(*page.id) : std::nullopt) {
                auto removed = merge.remove(*found);
                syncWithService(removed, found->folder, ReadingListSyncOperation::remove);
            }
            continue;
        }
        if (auto found = merge.find(page.url, page.id)) {
            // A copy is needed, as replace overwrites the slot the reference leads to.
            auto record = merge.at(*found);
            if (takeOverPage(record, page))
                merge.replace(*found, record);
            if (page.folder != found->folder) {
                auto moved = merge.remove(*found);
                // As in moveToFolder, the entry is dated anew and goes to the end of its folder,
                // and the read folder is then trimmed to its limit.
                moved.insert_or_assign("date", platform::Value(readingListNow()));
                merge.append(moved, page.folder);
                if (auto limit = readLimit(); limit && page.folder == Folder::read)
                    merge.trim(Folder::read, *limit);
                syncWithService(moved, page.folder, ReadingListSyncOperation::changeFolder);
            }
            if (page.service)
                scheduleChangeNotice();
            continue;
        }
        if (!page.url)
            continue;
        auto folder = page.folder;
        // Consumes the page, which is why its folder was read out above. The record in turn is
        // reported before append takes it over.
        auto record = newRecord(std::move(page));
        syncWithService(record, folder, ReadingListSyncOperation::add);
        merge.append(std::move(record), folder);
    }
    // Without this call the changes are lost, as they exist only in the working copies until now.
    merge.finish();
}

// MARK: The read-later services

void ReadingList::syncWithService(
    const std::optional<platform::Dictionary>& record, Folder folder, ReadingListSyncOperation operation)
{
    auto* owner = user();
    if (!owner)
        return;
    auto chosen = owner->settings().intForKey("readingListService");
    // Tested before the cast, so that no other number becomes a service. With no service chosen
    // nothing is sent.
    if (!chosen || (*chosen != 1 && *chosen != 2))
        return;
    auto service = static_cast<ReadingListServiceAccount::Service>(*chosen);
    auto* account = ReadingListServiceAccount::of(*owner, service);
    if (!account || !account->isLoggedIn())
        return;
    auto marker = service == ReadingListServiceAccount::Service::pocket ? kPocketMarker : kInstapaperMarker;
    if (record) {
        auto id = serviceItemId(*record);
        // An entry marked for a service is reported only when that is the chosen one. It then
        // passes on its read state or its deletion, but it is not added again, because it came
        // from there.
        if (auto* known = recordText(*record, "service")) {
            if (*known == marker && operation == ReadingListSyncOperation::changeFolder)
                account->setItemRead(id, folder == Folder::read);
            else if (*known == marker && operation == ReadingListSyncOperation::remove)
                account->deleteItem(id);
        } else if (operation == ReadingListSyncOperation::add) {
            // Only a page added here is new to the service; a deleted one is not sent back.
            account->addItem(nodeText(*record, "url"), nodeText(*record, "title"));
        }
    }
    // Asked for even when nothing was sent above, for example without a record or for an entry of
    // another service.
    account->sync(false);
}

void ReadingList::scheduleChangeNotice()
{
    // While a notice is waiting, further changes join it, so a burst of changes posts one notice.
    if (m_changedTimer)
        return;
    // The timer holds the list through a weak anchor, so a list freed before the delay is over is
    // not touched and no notice is posted.
    std::weak_ptr<ItemsCollection*> anchor = weakAnchor();
    m_changedTimer = platform::RunLoop::main().scheduleTimer(platform::RunLoop::Duration(kChangeNoticeDelay), [anchor] {
        auto collection = anchor.lock();
        if (!collection)
            return;
        // Taking the timer out before posting leaves the member empty, so that an observer whose
        // reaction changes the list can schedule the next notice. The local variable keeps the
        // timer until the block ends.
        auto timer = std::move(static_cast<ReadingList&>(**collection).m_changedTimer);
        platform::NotificationCenter::defaultCenter().post(std::string(kReadingListHasChanged));
    });
}

// MARK: Export, import and iCloud

std::optional<platform::Data> ReadingList::exportData() const
{
    platform::Array folders;
    for (std::size_t position = 0; position < kFolderCount; ++position) {
        if (position < items().size() && items()[position].dictionary())
            folders.push_back(items()[position]);
        else
            folders.emplace_back(platform::Dictionary {});
    }
    // Works on the copied folders, so the list itself keeps its "id" keys.
    renameIdentifiers(folders, true);
    return PropertyList::data(platform::Value(std::move(folders)));
}

bool ReadingList::importItems(const platform::Data* data, std::string_view name, bool merge)
{
    // A given name must contain "reading" in any case: "My Reading List.plist" passes and
    // "Bookmarks.plist" does not. An empty name skips the test.
    if (!name.empty() && platform::asciiLowercased(name).find("reading") == std::string::npos)
        return false;
    if (!data)
        return false;
    auto value = platform::parsePropertyList(*data);
    auto folders = value ? convertStoredValue(*value) : std::nullopt;
    if (!folders || folders->size() != kFolderCount)
        return false;
    // Both folders are checked before anything is changed, so unusable data leaves the present
    // list as it was. The check also allows the loops below to dereference the folders and their
    // entries' array directly.
    for (const auto& folder : *folders) {
        auto* record = folder.dictionary();
        if (!record || record->empty() || !childsOf(*record))
            return false;
    }
    if (!merge) {
        // Also discards the two folders themselves; the first addPage below creates them again
        // through ensureFolders.
        setItems({});
        setNeedsSave(true, false);
    }
    for (auto folder : { Folder::unread, Folder::read }) {
        for (const auto& element : *childsOf(*(*folders)[folderPosition(folder)].dictionary())) {
            const auto& record = *element.dictionary();
            // The look-up keeps pages that are already listed from being doubled: they are updated
            // and, if needed, moved to the imported folder. It also makes new pages append, so
            // they keep the order of the data and the position 0 has no effect.
            addPage({ .url = std::string(nodeText(record, "url")),
                .title = std::string(nodeText(record, "title")),
                .summary = optionalText(record, "summary"),
                .folder = folder,
                .service = optionalText(record, "service"),
                .id = std::string(nodeText(record, "id")),
                .position = 0,
                .lookUp = true });
        }
    }
    scheduleChangeNotice();
    return true;
}

iCloudSyncModeType ReadingList::iCloudSyncMode() const
{
    // Without a user, or with iCloud disabled as a whole, the answer is off, whatever is set for
    // the reading list.
    auto* owner = user();
    if (!owner || !owner->settings().iCloudEnabled())
        return iCloudSyncModeType::off;
    return owner->settings().iCloudSyncReadingList();
}

void ReadingList::setICloudSyncMode(iCloudSyncModeType mode)
{
    // The mode is stored as its number and can be set while iCloud is disabled, although
    // iCloudSyncMode goes on answering off until it is enabled.
    if (auto* owner = user())
        owner->settings().setValue(platform::Value(static_cast<int>(mode)), "iCloudSyncReadingList");
}

} // namespace vu
