// Taking in filter lists and property lists (exports, "filters.plist", iCloud copies, grouped
// address lists), and giving the filters out as an export and to iCloud.

#include "models/filters/FilterManager.h"

#include "models/filters/FilterListFile.h"
#include "foundation/collections/iCloudFileWriter.h"
#include "foundation/storage/MultiCompletionHandler.h"
#include "foundation/storage/PropertyList.h"
#include "foundation/text/TextDecoding.h"
#include "platform/foundation/TerminalText.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/PropertyList.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/security/Digest.h"
#include "platform/web/ContentRuleListStore.h"
#include "users/DictionaryReaders.h"
#include "users/Settings.h"
#include "users/User.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

namespace vu {

namespace {

    // Gives null both when the key is missing and when its value is no text, so a record with the
    // number 7 under "id" counts as having no id. The pointer leads into the record and is good
    // only until that member is changed, erased or moved from.
    const std::string* importTextMember(const platform::Dictionary& record, std::string_view key)
    {
        auto* value = platform::find(record, key);
        return value ? value->string() : nullptr;
    }

    // Tests presence alone; a key whose value has the wrong type still counts, so callers check
    // the types where they read them.
    bool hasKeys(const platform::Dictionary& record, std::initializer_list<std::string_view> keys)
    {
        return std::ranges::all_of(keys, [&](auto key) { return platform::find(record, key) != nullptr; });
    }

    // A record of a property list as an import takes it: a list (it has "url") without its rules,
    // which travel beside it; a group as it is.
    ImportedList importedCollection(platform::Dictionary record)
    {
        ImportedList imported;
        if (platform::find(record, "url")) {
            if (auto found = record.find("filters"); found != record.end()) {
                // "filters" that are no records leave rules unset, which importFilterLists takes
                // as a list still to be downloaded. The member is erased in either case, so the
                // record never carries rules of its own into the list collections.
                if (isRecords(found->second))
                    imported.rules = filterRulesFromRecords(*found->second.array());
                record.erase(found);
            }
        }
        imported.record = std::move(record);
        return imported;
    }

    // Elements that are no dictionaries are left out, so the result can be shorter than the array
    // and positions in the two need not match.
    std::vector<ImportedList> importedCollections(const platform::Array& records)
    {
        std::vector<ImportedList> collections;
        for (auto& element : records) {
            if (auto* record = element.dictionary())
                collections.push_back(importedCollection(*record));
        }
        return collections;
    }

    // Stands in for a missing "lastUpdate" in importFilterLists and is compared with stored ones,
    // so it has to stay on the same scale: seconds since the reference date.
    double importTime() { return platform::Date::now().timeIntervalSinceReferenceDate(); }

    // What groups read from list text take in "filters.plist", where their rules are written as
    // records: each group counted as a file of its own, which is what it takes there within a
    // few bytes. Any thread.
    std::uint64_t savedSizeOfGroupRules(const std::vector<ImportedList>& collections)
    {
        std::uint64_t size = 0;
        for (auto& imported : collections) {
            // Groups whose rules are still in their record are not counted here; this covers only
            // rules that travel beside the record.
            if (!imported.rules || platform::find(imported.record, "url"))
                continue;
            // Measured on a copy, since the record itself is still to be imported and must not
            // gain an empty "filters".
            auto group = imported.record;
            auto placeholder = group.insert_or_assign("filters", platform::Array {}).first;
            // The placement refers to the placeholder by address. Moving the dictionary into the
            // value keeps that element where it is; a copy would leave the placement pointing at
            // an element outside the value being measured.
            platform::Value value(std::move(group));
            FilterRuleRecords records(*imported.rules);
            platform::PropertyListRecordsPlacement placement { &placeholder->second, &records };
            size += platform::binaryPropertyListSize(value, std::span(&placement, 1)).value_or(0);
        }
        return size;
    }

    // The same of groups a property list holds with their records (lists, which have "url", keep
    // their rules in files of their own).
    std::uint64_t savedSizeOfGroupRecords(const platform::Array& collections)
    {
        std::uint64_t size = 0;
        for (auto& element : collections) {
            auto* record = element.dictionary();
            if (record && !platform::find(*record, "url"))
                size += platform::binaryPropertyListSize(element).value_or(0);
        }
        return size;
    }

    // The lists as an export holds them: without their rules and their last update.
    platform::Array exportedLists(const platform::Array& collections)
    {
        // Works on a copy of each record, so the collections in memory keep both members. Each
        // element has to be a dictionary, as it is dereferenced without a test.
        platform::Array lists;
        for (auto& element : collections) {
            auto record = *element.dictionary();
            record.erase("filters");
            record.erase("lastUpdate");
            lists.emplace_back(std::move(record));
        }
        return lists;
    }

} // namespace

// The two kinds of input report differently. A property list is taken in during the call, and the
// result tells whether it was accepted. List text is only handed to a worker: true then means that
// reading has begun, and whether it worked is known from the completion alone.
bool FilterManager::importFilters(const platform::Data& data, std::string_view name,
    std::optional<platform::URL> source, std::optional<std::string> title, bool merge,
    std::optional<int> updateInterval, int flags, BoolCompletion completion)
{
    auto fail = [&] {
        if (completion)
            completion(false);
        return false;
    };
    m_importFailure.reset();
    if (isPropertyListData(data)) {
        auto value = platform::parsePropertyList(data);
        // The property list path changes the collections at once, so they must be loaded first.
        // The list text path needs no such test here because readList waits through whenLoaded.
        if (!value || !ensureLoaded())
            return fail();
        return importPropertyList(std::move(*value), merge, std::move(completion));
    }
    // The worker runs after this call has returned, so it gets a Data of its own instead of the
    // caller's reference.
    readList(platform::Data(data), listReaderOptions(name, std::move(source), std::move(title), updateInterval, flags),
        merge, std::move(completion));
    return true;
}

ABPListReader::Options FilterManager::listReaderOptions(std::string_view name, std::optional<platform::URL> source,
    std::optional<std::string> title, std::optional<int> updateInterval, int flags)
{
    // A given title wins over the name, and the ending is cut from whichever was taken: "ads.txt"
    // becomes "ads" even if it was passed as the title. This is only the default title, handed to
    // the reader together with the text.
    auto listTitle = title.value_or(std::string(name));
    if (listTitle.ends_with(".txt"))
        listTitle.resize(listTitle.size() - 4);
    return { .sourceURL = std::move(source),
        .defaultTitle = std::move(listTitle),
        .defaultUpdateInterval = updateInterval.value_or(0),
        .readExpiry = (flags & kReadExpiryFlag) != 0,
        .enabled = (flags & kEnabledFlag) != 0 };
}

// Control passes from here to a worker, back to the main loop, through whenLoaded and into
// importReadList. Each step holds the manager weakly; if it has gone by then, the chain ends there
// and the completion is not called.
void FilterManager::readList(
    platform::Data data, ABPListReader::Options options, bool merge, BoolCompletion completion)
{
    // Decoding and reading a list of some MiB would hold the main loop for seconds: a worker does
    // it, and the main loop takes in the rules it made, without a dictionary for each. A list read
    // before the engine's files waits for them.
    auto read = [weak = weakManager(), data = std::move(data), options = std::move(options), merge,
                    completion = std::move(completion)]() mutable {
        // Stays empty when the bytes cannot be decoded or read as a list. That is passed on like a
        // result, so that importReadList reports the failure on the main loop.
        std::optional<ABPList> list;
        if (auto text = decodeText(std::span<const std::uint8_t>(data), platform::TextEncoding::utf8()))
            list = ABPListReader::importList(*text, options);
        // The bytes are no longer needed once the rules are made; letting go of them here keeps
        // them from staying in memory while the result waits for the main loop.
        data = {};
        // Measured on the worker because it means sizing the records of each group; the main loop
        // only compares the finished number.
        auto groupBytes = list ? savedSizeOfGroupRules(list->lists) : 0;
        platform::RunLoop::main().post([weak, list = std::move(list), groupBytes, options = std::move(options), merge,
                                           completion = std::move(completion)]() mutable {
            auto* manager = lock(weak);
            if (!manager)
                return;
            manager->whenLoaded([weak, list = std::move(list), groupBytes, options = std::move(options), merge,
                                    completion = std::move(completion)]() mutable {
                // Locked anew, since whenLoaded may call this much later than the lock above was
                // taken.
                if (auto* manager = lock(weak))
                    manager->importReadList(std::move(list), groupBytes, options, merge, std::move(completion));
            });
        });
    };
    dispatchListWork(std::move(read));
}

// The work may run on another thread, so it must not touch the manager directly: both callers in
// this file give it a weak reference and post back to the main loop before using it. A dispatcher
// that has been set takes the work in place of the shared pool.
void FilterManager::dispatchListWork(std::function<void()> work)
{
    if (m_listReadingDispatcher)
        m_listReadingDispatcher(std::move(work));
    else
        platform::WorkerPool::shared().dispatch(std::move(work));
}

bool FilterManager::importReadList(std::optional<ABPList> list, std::uint64_t groupBytes,
    const ABPListReader::Options& options, bool merge, BoolCompletion completion)
{
    const auto& listTitle = options.defaultTitle;
    if (!list) {
        if (completion)
            completion(false);
        return false;
    }
    // Asked before anything changes. Without merge, importGroups begins by clearing the present
    // groups, so a refusal after that point would come too late to keep them.
    if (refusesImport(groupBytes, merge, completion))
        return false;
    // Counted, like the title below is read, before the lists are moved into importCollections.
    std::size_t ruleCount = 0;
    for (auto& imported : list->lists)
        ruleCount += imported.rules ? imported.rules->size() : 0;
    auto skipped = list->skipped.summary();
    // Relies on a list that was read having at least one entry; front() of an empty vector is
    // undefined.
    auto* importedTitle = platform::find(list->lists.front().record, "title");
    fmt::print("FilterManager ABP Importer: \"{}\": {} rules{}{}\n",
        platform::terminalSafe(importedTitle ? importedTitle->stringValue() : listTitle), ruleCount, skipped.empty() ? "" : "; skipped ",
        skipped);
    importCollections(std::move(list->lists), merge, std::move(completion));
    return true;
}

// Takes three shapes: an array of address groups ("urls" and "configuration"), an array of filter
// groups ("id", "title" and "filters"), or a dictionary with the parts "filters", "exceptions" and
// "lists". In an array the first record decides for all of them.
bool FilterManager::importPropertyList(platform::Value value, bool merge, BoolCompletion completion)
{
    if (auto* records = value.array(); records && !records->empty() && isRecords(value)) {
        auto& first = *records->front().dictionary();
        if (hasKeys(first, { "urls", "configuration" })) {
            auto groups = convertURLListGroups(*records);
            if (refusesImport(savedSizeOfGroupRecords(groups), merge, completion))
                return false;
            importCollections(importedCollections(groups), merge, std::move(completion));
            return true;
        }
        if (hasKeys(first, { "id", "title", "filters" })) {
            // The flag of the first record sends the whole array to the exceptions; a mixed array
            // is not split.
            auto* exception = platform::find(first, "exception");
            if (exception && exception->isBoolean() && exception->boolValue())
                importExceptionGroups(*records, merge, std::move(completion));
            else if (refusesImport(savedSizeOfGroupRecords(*records), merge, completion))
                return false;
            else
                importCollections(importedCollections(*records), merge, std::move(completion));
            return true;
        }
    }
    // An array that matched neither shape above also ends here, as it is no dictionary, and is
    // reported as failed.
    auto* dictionary = value.dictionary();
    if (!dictionary) {
        if (completion)
            completion(false);
        return false;
    }
    // A part that is missing and one that does not hold records both give null and are treated as
    // absent, so one malformed part does not stop the other two.
    auto part = [&](std::string_view key) -> const platform::Array* {
        auto* found = platform::find(*dictionary, key);
        return found && isRecords(*found) ? found->array() : nullptr;
    };
    auto* groups = part("filters");
    auto* exceptions = part("exceptions");
    auto* lists = part("lists");
    // Of the three parts only the groups are measured, because lists keep their rules in files of
    // their own. Asking before the first import means a refusal leaves all three collections
    // untouched.
    if (groups && refusesImport(savedSizeOfGroupRecords(*groups), merge, completion))
        return false;
    // True when any of the three parts went to an import, whenever those imports report.
    bool imported = groups || exceptions || lists;
    auto changed = std::make_shared<bool>(false);
    // Expects exactly three reports, so an absent part has to report false at once or the
    // completion would never come. With only "lists" present, two reports arrive immediately and
    // the third when the lists are done; the completion then gets true if that one was true.
    auto counter = std::make_shared<MultiCompletionHandler>(3, [changed, completion = std::move(completion)] {
        if (completion)
            completion(*changed);
    });
    // Copied into each import, but the copies share one flag and one counter, so a single true
    // among the reports is enough for the final result.
    auto report = [changed, counter](bool didChange) {
        *changed = *changed || didChange;
        counter->operationCompleted();
    };
    if (groups)
        importCollections(importedCollections(*groups), merge, report);
    else
        report(false);
    if (exceptions)
        importExceptionGroups(*exceptions, merge, report);
    else
        report(false);
    if (lists)
        importFilterLists(importedCollections(*lists), merge, report);
    else
        report(false);
    return imported;
}

// Splits the records by whether they have "url" and joins the two imports into one completion,
// which is true if either of them changed something.
void FilterManager::importCollections(std::vector<ImportedList> records, bool merge, BoolCompletion completion)
{
    ensureLoaded();
    std::vector<ImportedList> groups;
    std::vector<ImportedList> lists;
    for (auto& imported : records) {
        if (platform::find(imported.record, "url")) {
            lists.push_back(std::move(imported));
            continue;
        }
        groups.push_back(std::move(imported));
    }
    auto changed = std::make_shared<bool>(false);
    auto counter = std::make_shared<MultiCompletionHandler>(2, [changed, completion = std::move(completion)] {
        if (completion)
            completion(*changed);
    });
    auto report = [changed, counter](bool didChange) {
        *changed = *changed || didChange;
        counter->operationCompleted();
    };
    // An empty half reports here and does not reach its import. That matters without merge:
    // importGroups would clear all present groups even for an empty vector, so importing a lone
    // list would wipe them. The same holds for the lists below.
    if (groups.empty())
        report(false);
    else
        importGroups(std::move(groups), merge, report);
    if (lists.empty())
        report(false);
    else
        importFilterLists(std::move(lists), merge, report);
}

// For groups whose rules are in their records. The rules beside them are left unset, which makes
// importGroups read "filters" from the record instead of keeping the rules apart.
void FilterManager::importFilterGroups(platform::Array groups, bool merge, BoolCompletion completion)
{
    ensureLoaded();
    std::vector<ImportedList> imported;
    for (auto& element : groups) {
        if (auto* group = element.dictionary())
            imported.push_back({ std::move(*group), std::nullopt });
    }
    importGroups(std::move(imported), merge, std::move(completion));
}

void FilterManager::importGroups(std::vector<ImportedList> groups, bool merge, BoolCompletion completion)
{
    // Replacing begins with the rules and compiled lists of the old groups. Their ids are read
    // from the records, so this has to come before the collection is cleared.
    if (!merge) {
        for (auto& element : m_customCollections) {
            auto* identifier = importTextMember(*element.dictionary(), "id");
            if (!identifier)
                continue;
            setListFilters(*identifier, std::nullopt);
            removeRuleList(*identifier);
        }
        m_customCollections.clear();
        // Edits under way belong to the groups just removed and must not land on new ones with the
        // same id. This also runs the functions waiting for the edits to end, which therefore
        // already see an empty collection.
        dropGroupEdits();
        m_keptGroupRules.clear();
        markFiltersChanged();
    }
    // Has to come before finish and the counter are made, as both use the number of groups. Of
    // three records with one lacking a text id, two remain and the counter expects two reports.
    std::erase_if(groups, [](auto& group) { return !importTextMember(group.record, "id"); });
    auto finish = [weak = weakManager(), changed = !groups.empty(), completion = std::move(completion)] {
        if (auto* manager = lock(weak))
            manager->markFiltersChanged();
        if (completion)
            completion(changed);
    };
    // Without a group no compilation would ever report to a counter, so the end is run directly.
    // The completion gets false here, even if the old groups were cleared above.
    if (groups.empty()) {
        finish();
        return;
    }
    auto counter = std::make_shared<MultiCompletionHandler>(static_cast<int>(groups.size()), std::move(finish));
    for (auto& imported : groups) {
        auto& group = imported.record;
        // A copy, because the record it comes from is moved into the collection further down while
        // the id is still needed for compiling.
        auto identifier = *importTextMember(group, "id");
        // A group read from list text keeps its rules apart from its record, never as a dictionary
        // per record: those are made only where a file or an export holds them. Its rules go to
        // its rule file and leave memory once written and compiled, as a subscribed list's do.
        bool keepsRules = imported.rules.has_value();
        if (keepsRules)
            group.erase("filters");
        auto* filters = platform::find(group, "filters");
        // Worked out now since the rules are moved away below. The compilation's callback uses it
        // to tell a group that failed from one that had nothing to compile.
        bool hasRules = keepsRules ? !imported.rules->empty() : filters && isRecords(*filters) && !filters->array()->empty();
        Rules rules;
        if (!keepsRules && filters && isRecords(*filters)) {
            noteMainLoopRecords(filters->array()->size());
            rules = std::make_shared<const FilterRules>(filterRulesFromRecords(*filters->array()));
        } else if (!keepsRules)
            rules = listFilters(identifier, false);
        // Also finds groups added by earlier rounds of this loop. With merge, a second group of
        // the same id replaces the first; without merge, both stay. The iterator is used again
        // below, so nothing in between may add to or remove from the collection.
        auto existing = std::ranges::find_if(m_customCollections, [&](auto& current) {
            auto* id = importTextMember(*current.dictionary(), "id");
            return id && *id == identifier;
        });
        // The replaced group's kept rules have to go before the new ones are stored, as both are
        // filed under the same id.
        if (merge && existing != m_customCollections.end())
            forgetGroupRules(identifier);
        if (keepsRules && existing != m_customCollections.end() && !merge) {
            // A second group of the id, which the first keeps its rules under: this one holds
            // its records.
            noteMainLoopRecords(imported.rules->size());
            group.insert_or_assign("filters", recordsFromFilterRules(*imported.rules));
            rules = std::make_shared<const FilterRules>(std::move(*imported.rules));
        } else if (keepsRules)
            rules = storeGroupRules(identifier, std::move(*imported.rules), false);
        if (merge && existing != m_customCollections.end())
            *existing = std::move(group);
        else
            m_customCollections.emplace_back(std::move(group));
        compileRuleList(identifier, std::move(rules),
            [weak = weakManager(), identifier, hasRules, counter](RuleList list, std::optional<platform::Error> error) {
                // A group whose rules the engine does not take stays, switched off; one compiled
                // again meanwhile is the newer compilation's business.
                auto* manager = lock(weak);
                // Switched off only if a rule list was to be expected: the group had rules, there
                // is a store to compile them, and no newer compilation took over. An empty group
                // thus stays enabled.
                if (manager && !list && hasRules && manager->m_ruleListStore && !isSupersededCompilation(error)) {
                    // Goes through all groups, since an import without merge can leave several
                    // with one id, and finds them by id because positions may have changed while
                    // compiling.
                    for (auto& current : manager->m_customCollections) {
                        auto* id = importTextMember(*current.dictionary(), "id");
                        if (id && *id == identifier)
                            current.dictionary()->insert_or_assign("enabled", false);
                    }
                }
                // Reported even if the manager is gone or compiling failed; one missing report
                // would hold back the completion of the whole import.
                counter->operationCompleted();
            });
    }
}

std::string FilterManager::uniqueListIdentifier(std::string identifier, std::string_view url) const
{
    // The id counts as taken only if its holder has another address or none. A list of the same id
    // and address is the same list and keeps the id.
    bool isTaken = std::ranges::any_of(m_listCollections, [&](auto& element) {
        auto& record = *element.dictionary();
        auto* id = importTextMember(record, "id");
        auto* address = importTextMember(record, "url");
        return id && *id == identifier && (!address || *address != url);
    });
    if (!isTaken)
        return identifier;
    // Two lists of one title from different addresses would share one rule file and rule list.
    return identifier + "-" + platform::hexString(platform::sha256(url)).substr(0, 12);
}

void FilterManager::importFilterLists(std::vector<ImportedList> lists, bool merge, BoolCompletion completion)
{
    ensureLoaded();
    if (!merge) {
        std::set<std::string, std::less<>> importedURLs;
        for (auto& list : lists) {
            if (auto* url = importTextMember(list.record, "url"))
                importedURLs.insert(*url);
        }
        // Runs from the end because removing an entry moves those after it: taking out index 2
        // leaves 0 and 1 in place for the next steps. Lists without an address are passed over and
        // stay.
        for (auto index = static_cast<int>(m_listCollections.size()) - 1; index >= 0; --index) {
            auto* url = importTextMember(*m_listCollections[static_cast<std::size_t>(index)].dictionary(), "url");
            if (!url || importedURLs.contains(*url))
                continue;
            removeFilterGroup(index, FilterCollectionKind::lists);
            if (!m_proceduralFilters.isEmpty()) {
                m_proceduralFilters.clear();
                if (auto file = fileURL(ProceduralFilterTable::kFileName))
                    m_proceduralFilters.write(*file);
            }
        }
    }

    // What the entries leave for the end of the import. It is shared because compilations report
    // after this function has returned. The downloads are positions in m_listCollections, so they
    // hold only while no list before them is removed or moved.
    struct Round {
        bool changed { false };
        bool appended { false };
        std::vector<int> downloads;
    };
    auto round = std::make_shared<Round>();
    auto finish = [weak = weakManager(), round, completion = std::move(completion)] {
        if (auto* manager = lock(weak)) {
            for (auto index : round->downloads)
                manager->updateList(index, true);
            // Lists that were only brought up to date need not go to iCloud again.
            auto wasLocked = manager->m_iCloudExportLock;
            if (!round->appended)
                manager->m_iCloudExportLock = true;
            manager->markFiltersChanged();
            manager->m_iCloudExportLock = wasLocked;
        }
        if (completion)
            completion(round->changed);
    };
    if (lists.empty()) {
        finish();
        return;
    }
    auto counter = std::make_shared<MultiCompletionHandler>(static_cast<int>(lists.size()), std::move(finish));
    // Takes the rules from m_listRules, so setListFilters has to be called for the id first. Using
    // this is fine for the call itself, which happens inside the loop; the callback comes later
    // and goes through the weak reference.
    auto compile = [this, counter](const std::string& identifier) {
        compileRuleList(identifier, m_listRules.cached(identifier),
            [weak = weakManager(), identifier, counter](RuleList list, std::optional<platform::Error> error) {
                auto* manager = lock(weak);
                if (manager && !list && manager->m_ruleListStore && !isSupersededCompilation(error)) {
                    // Looked up by id when the result arrives, as the list may have moved or been
                    // removed meanwhile.
                    if (auto index = manager->indexOfCollection(identifier))
                        manager->m_listCollections[static_cast<std::size_t>(*index)].dictionary()->insert_or_assign(
                            "enabled", false);
                }
                counter->operationCompleted();
            });
    };

    for (auto& list : lists) {
        auto* url = importTextMember(list.record, "url");
        // An entry without an address has nothing to keep: it reports at once.
        if (!url) {
            counter->operationCompleted();
            continue;
        }
        // Set for each entry with an address, even one skipped below as current. It and the other
        // fields must be written before the entry reports, since the last report may run finish,
        // which reads them.
        round->changed = true;
        auto address = *url;
        auto identifier = stringValueForKey("id", list.record, "");
        auto* lastUpdate = platform::find(list.record, "lastUpdate");
        // An entry without a numeric date counts as made now, and so normally as newer than the
        // list already here.
        double time = lastUpdate && lastUpdate->isNumber() ? lastUpdate->realValue() : importTime();
        // The address must match and the id too, unless the present list has none. The same
        // address under another id is therefore not this list and is added as a new one below.
        auto current = std::ranges::find_if(m_listCollections, [&](auto& element) {
            auto& record = *element.dictionary();
            auto* currentURL = importTextMember(record, "url");
            auto* currentId = platform::find(record, "id");
            return currentURL && *currentURL == address
                && (!currentId || (currentId->string() && *currentId->string() == identifier));
        });
        if (current != m_listCollections.end()) {
            auto& record = *current->dictionary();
            auto* currentUpdate = platform::find(record, "lastUpdate");
            auto* count = platform::find(record, "filtersCount");
            // Strictly newer: equal dates do not count. If the present list has no numeric date,
            // any time above zero will do.
            bool isNewer = currentUpdate && currentUpdate->isNumber() ? time > currentUpdate->realValue() : time > 0;
            // Skipped only if the present list is at least as recent and has rules. With both
            // dates at 700 and a count of 5000 the entry is skipped; with a count of 0 it goes on,
            // so a list that came out empty gets another chance.
            if (currentUpdate && !isNewer && count && count->isInteger() && count->integerValue() != 0) {
                counter->operationCompleted();
                continue;
            }
            // With no rules to take over, the present record stays as it is and the list is
            // fetched once all entries have reported.
            if (!list.rules) {
                round->downloads.push_back(static_cast<int>(current - m_listCollections.begin()));
                counter->operationCompleted();
                continue;
            }
            *current = list.record;
            setListFilters(identifier, std::move(list.rules));
            compile(identifier);
            continue;
        }
        identifier = uniqueListIdentifier(identifier, address);
        // A record without an id is not given one here; only an existing id is replaced by the
        // unique one.
        if (platform::find(list.record, "id"))
            list.record.insert_or_assign("id", identifier);
        // Rules without a "lastUpdate" are stored as well, but the list is then downloaded instead
        // of being compiled from them.
        bool compiles = lastUpdate && list.rules.has_value();
        m_listCollections.emplace_back(list.record);
        round->appended = true;
        setListFilters(identifier, std::move(list.rules));
        if (compiles)
            compile(identifier);
        else {
            // The entry just added is the last one: with three lists now present, its position is
            // 2.
            round->downloads.push_back(static_cast<int>(m_listCollections.size()) - 1);
            counter->operationCompleted();
        }
    }
}

// Nothing is compiled here, so the completion is called before this returns, and with true even
// for an empty array.
void FilterManager::importExceptionGroups(const platform::Array& groups, bool merge, BoolCompletion completion)
{
    ensureLoaded();
    if (!merge)
        m_exceptionCollections.clear();
    for (auto& element : groups) {
        auto* group = element.dictionary();
        if (!group)
            continue;
        auto* identifier = importTextMember(*group, "id");
        auto existing = identifier ? std::ranges::find_if(m_exceptionCollections,
                            [&](auto& current) {
                                auto* id = importTextMember(*current.dictionary(), "id");
                                return id && *id == *identifier;
                            })
                                   : m_exceptionCollections.end();
        // A group with a known id is replaced in its place, so of two with one id in the import
        // the later wins. Groups without a text id cannot be matched and are added each time.
        if (existing != m_exceptionCollections.end())
            *existing = element;
        else
            m_exceptionCollections.push_back(element);
    }
    exceptionsDidChange();
    if (completion)
        completion(true);
}

// Captures the collections as they are at the call, while rules kept apart are represented by
// placements. Both callers have to run place() successfully before serializing the value with
// them.
std::shared_ptr<FilterManager::WrittenCollections> FilterManager::writtenExport() const
{
    auto written = std::make_shared<WrittenCollections>();
    // Moved in, never copied: the placeholders are found by their addresses.
    platform::Dictionary exported;
    exported.emplace("filters", writtenGroups(*written));
    exported.emplace("exceptions", m_exceptionCollections);
    exported.emplace("lists", exportedLists(m_listCollections));
    written->value = std::move(exported);
    return written;
}

std::optional<platform::Data> FilterManager::exportData() const
{
    if (!ensureLoaded())
        return std::nullopt;
    // Edits still on a worker are not yet in the stored rules; this completes them on the spot, so
    // the export holds what the user entered. It can block the caller for that long.
    settleGroupEdits();
    auto written = writtenExport();
    // If the rules of one group cannot be had, the whole export is given up instead of being
    // written without them.
    if (!written->place())
        return std::nullopt;
    auto data = platform::serializePropertyList(written->value, written->placements);
    return data ? std::optional(std::move(*data)) : std::nullopt;
}

void FilterManager::exportToICloud()
{
    if (!ensureLoaded() || iCloudSyncMode() != iCloudSyncModeType::on || !m_user.icloudManager())
        return;
    // The export of a large list's groups is encoded on a worker from their rules; an export asked
    // for meanwhile makes this one stale.
    auto exported = ++m_exportCount;
    // The collections and the modification time are captured together here, so the time that goes
    // with the file is that of its contents and not of the later write.
    dispatchListWork([weak = weakManager(), exported, modification = m_lastModification, written = writtenExport()]() mutable {
        auto encoded = written->place() ? platform::serializePropertyList(written->value, written->placements)
                                        : platform::unexpectedError("FilterManager", 0, "a filter group's rule file could not be read");
        // Frees the copied collections on the worker, before the encoded data waits for the main
        // loop.
        written.reset();
        auto data = encoded ? std::optional(std::move(*encoded)) : std::nullopt;
        platform::RunLoop::main().post([weak, exported, modification, data = std::move(data)] {
            auto* manager = lock(weak);
            // Things may have changed during encoding. If exports 4 and 5 were asked for, the data
            // of 4 finds the count at 5 and is dropped. Syncing may also have been switched off,
            // and a failed encoding arrives here without data.
            if (!manager || !data || exported != manager->m_exportCount
                || manager->iCloudSyncMode() != iCloudSyncModeType::on)
                return;
            auto* writer = manager->m_user.icloudManager();
            if (!writer)
                return;
            writer->writeFile(writer->userFilePrefix() + std::string(kICloudFileName), *data, modification,
                [weak](std::optional<double> modificationTime) {
                    auto* manager = lock(weak);
                    // Without a time from the writer the last known modification stays in force.
                    if (manager && modificationTime)
                        manager->setLastModification(*modificationTime);
                });
        });
    });
}

void FilterManager::importFromICloud(const platform::Data& data, double modificationTime, bool merge)
{
    if (!ensureLoaded())
        return;
    // Keeps the changes made by this import from being sent straight back to iCloud. It is
    // released in the completion and not after the call, because reading list text and compiling
    // go on after importFilters has returned.
    m_iCloudExportLock = true;
    setLastModification(modificationTime);
    importFilters(data, kICloudFileName, std::nullopt, std::nullopt, merge, std::nullopt,
        kReadExpiryFlag | kEnabledFlag, [weak = weakManager()](bool) {
            if (auto* manager = lock(weak))
                manager->m_iCloudExportLock = false;
        });
}

// The general iCloud switch comes first: while it is off the result is off, whatever was chosen
// for the filters. The stored choice is not changed and applies again once iCloud is on.
iCloudSyncModeType FilterManager::iCloudSyncMode() const
{
    auto& settings = m_user.settings();
    return settings.iCloudEnabled() ? settings.iCloudSyncFilters() : iCloudSyncModeType::off;
}

// Only stores the choice; it starts no export, and iCloudSyncMode goes on giving off while iCloud
// as a whole is disabled.
void FilterManager::setICloudSyncMode(iCloudSyncModeType mode)
{
    m_user.settings().setValue(static_cast<int>(mode), "iCloudSyncFilters");
}

} // namespace vu
