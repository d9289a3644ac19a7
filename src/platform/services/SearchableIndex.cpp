/*
 * Picks the search index in use and keeps the file-backed one. Each request to the file index
 * first loads the list through items(), changes it in memory together with the position map, then
 * asks for one write on the main loop. The list and m_positions must change together: the map
 * gives each identifier its index in the list.
 */
#include "platform/services/SearchableIndex.h"

#include "platform/foundation/PropertyList.h"
#include "platform/runloop/RunLoop.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

namespace platform {

namespace {

    class NoSearchableIndex final : public SearchableIndex {
    public:
        bool isIndexingAvailable() const override { return false; }
        void indexItems(std::vector<SearchableItem>) override { }
        void deleteItems(std::vector<std::string>) override { }
        void deleteAllItems() override { }
    };

    SearchableIndex* s_installedSearchableIndex = nullptr;

} // namespace

SearchableIndex& SearchableIndex::shared()
{
    static NoSearchableIndex none;
    return s_installedSearchableIndex ? *s_installedSearchableIndex : none;
}

void SearchableIndex::setShared(SearchableIndex* index) { s_installedSearchableIndex = index; }

namespace {

    // The keys stand in the same order as the pointers in searchIndexField: reading and writing
    // pair them by index, so a new field goes into both at the same place.
    constexpr const char* kSearchIndexFields[] = { "uniqueIdentifier", "domainIdentifier", "title", "displayName",
        "contentDescription", "contentType" };

    std::string* searchIndexField(SearchableItem& item, std::size_t index)
    {
        std::string* fields[] = { &item.uniqueIdentifier, &item.domainIdentifier, &item.title, &item.displayName,
            &item.contentDescription, &item.contentType };
        return fields[index];
    }

} // namespace

std::vector<SearchableItem> FileSearchableIndex::readItems(const std::filesystem::path& file)
{
    auto value = readPropertyListFile(file);
    if (!value || !value->array())
        return {};
    std::vector<SearchableItem> items;
    for (auto& entry : *value->array()) {
        SearchableItem item;
        for (std::size_t index = 0; index < std::size(kSearchIndexFields); ++index)
            *searchIndexField(item, index) = entry[kSearchIndexFields[index]].stringValue();
        // An entry without an identifier is skipped, as the identifier is the key of m_positions.
        if (!item.uniqueIdentifier.empty())
            items.push_back(std::move(item));
    }
    return items;
}

std::vector<SearchableItem>& FileSearchableIndex::items()
{
    // The optional tells "not loaded yet" from "loaded and empty", so the file is read once. If it
    // repeats an identifier, emplace keeps the first position.
    if (!m_items) {
        m_items = readItems(m_file);
        for (std::size_t index = 0; index < m_items->size(); ++index)
            m_positions.emplace((*m_items)[index].uniqueIdentifier, index);
    }
    return *m_items;
}

void FileSearchableIndex::scheduleWrite()
{
    if (m_writeScheduled)
        return;
    m_writeScheduled = true;
    // The weak reference to m_alive lets a task that outlives the index do nothing instead of
    // using a dangling this.
    RunLoop::main().post([this, alive = std::weak_ptr<bool>(m_alive)] {
        if (alive.lock())
            write();
    });
}

void FileSearchableIndex::write()
{
    // Cleared first, so that a later change schedules a write of its own.
    m_writeScheduled = false;
    Array list;
    list.reserve(items().size());
    // Each item is a copy, since its strings are moved into the record and the list in memory must
    // keep its own.
    for (auto item : items()) {
        Dictionary record;
        for (std::size_t index = 0; index < std::size(kSearchIndexFields); ++index)
            record.emplace(kSearchIndexFields[index], std::move(*searchIndexField(item, index)));
        list.emplace_back(std::move(record));
    }
    std::error_code error;
    std::filesystem::create_directories(m_file.parent_path(), error);
    if (!writePropertyListFile(m_file, Value(std::move(list))))
        std::fprintf(stderr, "The search index could not be written to %s\n", m_file.c_str());
}

void FileSearchableIndex::indexItems(std::vector<SearchableItem> added)
{
    auto& list = items();
    for (auto& item : added) {
        // With three items held, a new identifier gets position 3, where push_back then puts it; a
        // known one keeps its position and its item is overwritten.
        auto [position, isNew] = m_positions.emplace(item.uniqueIdentifier, list.size());
        if (isNew)
            list.push_back(std::move(item));
        else
            list[position->second] = std::move(item);
    }
    scheduleWrite();
}

void FileSearchableIndex::deleteItems(std::vector<std::string> identifiers)
{
    auto& list = items();
    std::unordered_set<std::string> removed(identifiers.begin(), identifiers.end());
    std::erase_if(list, [&](auto& item) { return removed.contains(item.uniqueIdentifier); });
    // Erasing shifts the later items: without A, the list A, B, C has B at 0 and C at 1, so the
    // positions are counted anew.
    m_positions.clear();
    for (std::size_t index = 0; index < list.size(); ++index)
        m_positions.emplace(list[index].uniqueIdentifier, index);
    scheduleWrite();
}

void FileSearchableIndex::deleteAllItems()
{
    items().clear();
    m_positions.clear();
    scheduleWrite();
}

} // namespace platform
