// The filter engine's store: start-up, loading and saving the collections, the ".defaults"
// copies, the files of earlier layouts, the lists' rules and the rule-list store at start-up.

#include "models/filters/FilterManager.h"

#include "foundation/locale/LocalizedString.h"
#include "foundation/storage/MultiCompletionHandler.h"
#include "foundation/storage/PropertyList.h"
#include "foundation/text/ValueFormatting.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/RunLoopPasses.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/runloop/WorkerTask.h"
#include "platform/services/MemoryMonitor.h"
#include "platform/web/ContentRuleListStore.h"
#include "ui/controls/AlertController.h"
#include "users/DictionaryReaders.h"
#include "users/Settings.h"
#include "users/User.h"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <set>

namespace vu {

namespace {

    constexpr std::string_view kLegacyFiltersFileName = "WKFilters.plist";
    constexpr std::string_view kLegacyProceduralFileName = "WKFilters.plistproc";
    constexpr std::string_view kLegacySettingsFileName = "wkSettingsFilters.plist";
    constexpr std::string_view kDefaultsExtension = ".defaults";
    constexpr std::string_view kDateExtension = ".date";

    // Files of earlier layouts that start-up deletes by the beginning of their names.
    constexpr std::array<std::string_view, 13> kStaleFilePrefixes { "ContentRuleList-", "WKFilters.",
        "cookieFiltersWK.", "cssFilters.", "cookiesfilter.", "cssFilters2.", "wkSettingsFilters.", "cssFiltersWK.",
        "urlFiltersWK.", "wkCSSFilters.", "wkCookieFilters.", "wkCookieSettings.", "wkUrlFilters." };

    double storeTime() { return platform::Date::now().timeIntervalSinceReferenceDate(); }

    void removeStoreFile(const std::filesystem::path& file)
    {
        // The overload with an error code does not throw: a file that is missing or cannot be
        // deleted is passed over.
        std::error_code error;
        std::filesystem::remove(file, error);
    }

    bool writeStoreValue(const std::filesystem::path& file, const platform::Value& value)
    {
        auto data = PropertyList::data(value);
        return data && platform::writeFileAtomically(file, *data).has_value();
    }

    // Null stands both for a missing key and for a value that is no text. The pointer leads into
    // the record itself, so it holds only as long as that entry is neither replaced nor erased.
    const std::string* storeTextMember(const platform::Dictionary& record, std::string_view key)
    {
        auto* value = platform::find(record, key);
        return value ? value->string() : nullptr;
    }

} // namespace

// The list rules are built from the member m_userFolder, because the parameter has been moved from
// by then. Callbacks that may come after the manager's end take weakManager() and do nothing when
// lock() gives null.
FilterManager::FilterManager(User& user, std::optional<std::filesystem::path> userFolder)
    : m_user(user)
    , m_userFolder(std::move(userFolder))
    , m_listRules(m_userFolder)
    , m_anchor(std::make_shared<FilterManager*>(this))
{
    // Without a folder there is neither a rule-list store nor a writer: syncRuleListStore() and
    // saveFilters() return early, and the filters live in memory only.
    if (m_userFolder) {
        auto folder = *m_userFolder / kRuleListFolderName;
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        m_ruleListStore = platform::ContentRuleListStore::storeWithFolder(folder);
        m_filtersWriter.emplace(*m_userFolder / kFiltersFileName);
        m_filtersWriter->setReport([weak = weakManager()](const platform::Expected<void>& outcome) {
            if (auto* manager = lock(weak))
                manager->filtersSaveDidEnd(outcome);
        });
    }
    m_memoryWarningObserver = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(platform::MemoryMonitor::kMemoryWarning),
        [this](const platform::Notification&) { purgeListFilterCache(); });
    scheduleListUpdates();
    // With nothing to read, both stages of loading run here with empty values, in the same order
    // as after a read. The engine is thus loaded when the constructor returns, and
    // didReadContents() turns to the bundled filters.
    if (!m_userFolder) {
        didReadContents({});
        didReadRecords({});
        return;
    }
    // A file of some hundred MiB (a large list imported from a file) takes seconds to read: the
    // main loop goes on meanwhile. A page waits for what it needs of it, which comes first.
    m_reading.emplace(*m_userFolder);
    // Two handovers, contents first and records second. Either may be overtaken by
    // ensureContentsLoaded() or ensureLoaded(), which take the same results out of m_reading when
    // a caller cannot wait for the main loop.
    m_reading->start(
        [weak = weakManager()](FilterStoreContents contents) {
            if (auto* manager = lock(weak))
                manager->didReadContents(std::move(contents));
        },
        [weak = weakManager()](PendingRecords records) {
            if (auto* manager = lock(weak))
                manager->didReadRecords(std::move(records));
        });
}

FilterManager::~FilterManager()
{
    // A read still under way stops; so do edits of groups not landed (the user's stores were
    // flushed, which lands them).
    m_reading.reset();
    for (auto& [identifier, pending] : m_groupEdits) {
        if (pending.task)
            pending.task->cancel();
    }
}

// The first of the two loading stages, on demand. False means that there was nothing to take, and
// callers that would write must then leave the files alone. The const_cast lets const accessors
// load lazily: to their callers the state looks as if it had been there from the start.
bool FilterManager::ensureContentsLoaded() const
{
    if (m_areContentsLoaded)
        return true;
    auto contents = m_reading ? m_reading->takeContents() : std::nullopt;
    if (!contents)
        return false;
    const_cast<FilterManager*>(this)->didReadContents(std::move(*contents));
    return true;
}

bool FilterManager::ensureLoaded() const
{
    if (m_isLoaded)
        return true;
    // The stages cannot be swapped: the records are assigned by the places that didReadContents()
    // works out. Taking in the contents can also finish the second stage, for instance through
    // importLegacyFilters(), setFilterCollections() and back into ensureLoaded().
    if (!ensureContentsLoaded())
        return false;
    // Taking in the contents may have taken in the records too.
    if (m_isLoaded)
        return true;
    auto records = m_reading ? m_reading->takeRecords() : std::nullopt;
    if (!records)
        return false;
    // Read here, or waited for here: either way the main loop went through them.
    for (auto& [position, read] : *records)
        noteMainLoopRecords(std::visit(
            [](auto& taken) {
                // Rules that the read already wrote to their own file come as a bare count. The
                // other two kinds, plain records and rules still in memory, are containers and
                // give their size.
                if constexpr (std::is_same_v<std::decay_t<decltype(taken)>, WrittenGroupRules>)
                    return taken.count;
                else
                    return taken.size();
            },
            read));
    const_cast<FilterManager*>(this)->didReadRecords(std::move(*records));
    return true;
}

namespace {

    // Runs the function now when what it needs is there, else once it comes.
    void runWhen(bool isThere, std::vector<std::function<void()>>& waiting, std::function<void()> function)
    {
        // The function may run before this call returns, so a caller must have its own state in
        // order beforehand.
        if (isThere)
            function();
        else
            waiting.push_back(std::move(function));
    }

} // namespace

// Unlike ensureLoaded(), this does not hurry the read: the function waits until the records come
// by themselves or until some other caller needs them at once.
void FilterManager::whenLoaded(std::function<void()> function) { runWhen(m_isLoaded, m_loadWaiters, std::move(function)); }

void FilterManager::whenContentsRead(std::function<void()> function)
{
    runWhen(m_areContentsLoaded, m_contentsWaiters, std::move(function));
}

// Start-up, once the files but the records are read: the collections, the defaults and legacy
// files when there are none, the procedural filters, the rule-list store, then the pages that
// waited. The groups' and lists' "filters" stay empty until their records come (didReadRecords);
// whatever needs them waits for those.
void FilterManager::didReadContents(FilterStoreContents contents)
{
    // Set before anything else, because calls further down, such as syncRuleListStore(), come back
    // to ensureContentsLoaded(). They must find this stage done and not try to take the contents a
    // second time.
    m_areContentsLoaded = true;
    m_exceptionCollections = std::move(contents.exceptionCollections);
    m_exceptionMatcher.addSlowPatterns(contents.slowExceptionPatterns);
    // The count right after the stored marks went in is the baseline: a higher count later means
    // that a search has marked a pattern since.
    m_writtenSlowMarks = m_exceptionMatcher.markCount();
    m_proceduralFilters = std::move(contents.proceduralFilters);
    auto places = placeCollections(std::move(contents.collections), false);
    // pendingPositions and pendingCounts run in parallel, while a place gives the index within
    // groups or lists. Take positions 0 and 2 with counts 500 and 90, both groups, and a list at
    // position 1. The places become 0 to group 0 and 2 to group 1, and the counts become 500 for
    // group 0 and 90 for group 1.
    for (std::size_t pending = 0; pending < contents.pendingPositions.size(); ++pending) {
        auto position = contents.pendingPositions[pending];
        // An element that placeCollections() dropped has no place. Its records are then passed
        // over in takeRecords() too, since no entry is made for its position.
        if (position >= places.size() || !places[position])
            continue;
        m_pendingPlaces.emplace(position, *places[position]);
        if (auto [kind, index] = *places[position]; kind == FilterCollectionKind::groups && pending < contents.pendingCounts.size())
            m_pendingGroupCounts.emplace(index, contents.pendingCounts[pending]);
    }
    // The sources are tried in turn: the user's own collections, then the file of an earlier
    // layout, then the bundled filters. Each is used only when the ones before it left both
    // collections empty.
    if (m_listCollections.empty() && m_customCollections.empty()) {
        importLegacyFilters();
        if (m_listCollections.empty() && m_customCollections.empty())
            installDefaultFilters();
    }
    // Assigned after the legacy import, whose markFiltersChanged() may set the time to now. What
    // stands at this point is the time read from the file.
    m_lastModification = contents.lastModification;
    syncRuleListStore();
    auto& settings = m_user.settings();
    // A missing version, one that is no integer and one below 1 all count as not installed.
    // Writing 1 afterwards keeps later starts out of this branch, even for a user who has deleted
    // the bundled filters.
    auto installed = settings.valueForKey(kInstalledDefaultVersionKey);
    if (!installed.isInteger() || installed.integerValue() < 1) {
        installDefaultFilters();
        settings.setValue(1, kInstalledDefaultVersionKey);
    }
    // The waiting list is emptied before its functions run, so one that comes back to
    // whenContentsRead() cannot change the vector being walked.
    for (auto& waiting : std::exchange(m_contentsWaiters, {}))
        waiting();
}

// The records come: the engine is whole, and what waited for it goes on.
void FilterManager::didReadRecords(PendingRecords records)
{
    // The reader's callback can still arrive after ensureLoaded() has taken the records. A second
    // pass would put the start's rules over later edits.
    if (m_isLoaded)
        return;
    m_reading.reset();
    // Set before the waiting functions run, so that ensureLoaded() inside them returns at once.
    // The pending counts go as well, since from here on groupFilterCount() answers from the kept
    // rules or the records themselves.
    m_isLoaded = true;
    m_pendingGroupCounts.clear();
    takeRecords(std::exchange(m_pendingPlaces, {}), std::move(records));
    for (auto& waiting : std::exchange(m_loadWaiters, {}))
        waiting();
}

// A group that may keeps its rules apart; the others, and the lists, take their records.
void FilterManager::takeRecords(const CollectionPlaces& places, PendingRecords records)
{
    for (auto& [position, read] : records) {
        auto place = places.find(position);
        if (place == places.end())
            continue;
        auto [kind, index] = place->second;
        // The index counts within the collection as placeCollections() left it. Nothing may
        // insert, remove or reorder groups or lists between the placing and this call, or rules
        // would land in another record.
        auto& record = *(kind == FilterCollectionKind::groups ? m_customCollections : m_listCollections)[index].dictionary();
        if (auto* elements = std::get_if<platform::Array>(&read)) {
            record.insert_or_assign("filters", std::move(*elements));
            continue;
        }
        if (kind != FilterCollectionKind::groups)
            continue;
        // A missing "filters" is the sign that a group's rules are kept apart: keptRulesOfGroup()
        // ignores the kept entry of any record that still has the key. So the key goes whenever an
        // entry is made in m_keptGroupRules.
        record.erase("filters");
        auto& identifier = *storeTextMember(record, "id");
        // Rules the read could not write to their file (or a file of no folder) are written now.
        if (auto* rules = std::get_if<FilterRules>(&read))
            storeGroupRules(identifier, std::move(*rules), false);
        else
            m_keptGroupRules.insert_or_assign(identifier, KeptGroupRules { std::get<WrittenGroupRules>(read).count, {} });
    }
}

// Goes through the same two stages as the start, but reads both at once on the calling thread. A
// copy that is missing or does not read still empties both collections, because placeCollections()
// then gets an empty array. restoreDefaults() relies on this to notice that the bundled filters
// are needed.
void FilterManager::restoreCollections(std::string_view name)
{
    auto file = fileURL(name);
    auto files = FilterStoreFiles::collectionsFile(file ? file->string() + std::string(kDefaultsExtension) : std::string());
    auto contents = file ? files.readContents() : std::nullopt;
    auto records = contents ? files.readRecords() : std::nullopt;
    auto places = placeCollections(contents ? std::move(contents->collections) : platform::Array {}, false);
    CollectionPlaces pending;
    for (auto position : contents ? contents->pendingPositions : std::vector<std::size_t> {}) {
        if (position < places.size() && places[position])
            pending.emplace(position, *places[position]);
    }
    takeRecords(pending, records.value_or(PendingRecords {}));
}

// The records come as they are held: a group whose rules are kept apart has no "filters" here. A
// caller that needs the rules inside the record takes customCollection() instead.
const platform::Array& FilterManager::customCollections() const
{
    ensureLoaded();
    return m_customCollections;
}

bool FilterManager::hasPendingRecords(FilterCollectionKind kind) const
{
    // didReadRecords() empties m_pendingPlaces as it hands the records out, so this is false once
    // loading has ended.
    return std::ranges::any_of(m_pendingPlaces, [kind](auto& place) { return place.second.first == kind; });
}

const platform::Array& FilterManager::listCollections() const
{
    // Lists keep their rules in files of their own: only those of an earlier layout have records
    // in "filters.plist", which the list must wait for.
    if (ensureContentsLoaded() && hasPendingRecords(FilterCollectionKind::lists))
        ensureLoaded();
    return m_listCollections;
}

const platform::Array& FilterManager::exceptionCollections() const
{
    // The exception groups are whole in the files' first pass.
    ensureContentsLoaded();
    return m_exceptionCollections;
}

const ProceduralFilterTable& FilterManager::proceduralFilters() const
{
    ensureLoaded();
    return m_proceduralFilters;
}

const ExceptionMatcher& FilterManager::exceptionMatcher() const
{
    ensureLoaded();
    return m_exceptionMatcher;
}

// Keeps the largest number of records that the main loop went through in a single pass. With 300
// and then 500 in one pass, inPass is 800 and so is most. If the next pass handles 600, inPass
// starts again and reaches 600, while most stays at 800.
void FilterManager::noteMainLoopRecords(std::size_t count) const
{
    auto pass = platform::mainLoopPassCount();
    auto& records = m_mainLoopRecords;
    if (pass != records.pass) {
        records.pass = pass;
        records.inPass = 0;
    }
    records.inPass += count;
    records.most = std::max(records.most, records.inPass);
}

// A group has its rules either in its record or in m_keptGroupRules, and the record wins if both
// are there. Null therefore means that the rules, if there are any, are in the record's "filters".
const FilterManager::KeptGroupRules* FilterManager::keptRulesOfGroup(const platform::Dictionary& group) const
{
    if (m_keptGroupRules.empty() || platform::find(group, "filters"))
        return nullptr;
    auto* identifier = storeTextMember(group, "id");
    auto found = identifier ? m_keptGroupRules.find(*identifier) : m_keptGroupRules.end();
    return found == m_keptGroupRules.end() ? nullptr : &found->second;
}

const FilterManager::KeptGroupRules* FilterManager::keptRulesOfGroupAt(int group) const
{
    auto* record = groupAt(group);
    return record ? keptRulesOfGroup(*record) : nullptr;
}

// Looks in memory only and does not touch the disk: first the rules someone still holds, then a
// write under way, then the cache. Null can thus also mean that the rules are merely not loaded,
// which writtenGroups() uses to put off the reading.
FilterManager::Rules FilterManager::heldGroupRules(std::string_view groupId) const
{
    auto kept = m_keptGroupRules.find(groupId);
    if (kept == m_keptGroupRules.end())
        return nullptr;
    if (auto rules = kept->second.rules.lock())
        return rules;
    // Rules a compilation read through the cache are the rule file's as well.
    auto rules = m_listRules.pendingWrite(groupId);
    return rules ? rules : m_listRules.cached(groupId);
}

// Like heldGroupRules(), but reads the rule file on the calling thread when nobody holds the
// rules. Null means either that the group keeps no rules apart or that its file did not read, and
// callers must not take it for an empty group.
FilterManager::Rules FilterManager::groupRules(std::string_view groupId) const
{
    if (auto rules = heldGroupRules(groupId))
        return rules;
    auto kept = m_keptGroupRules.find(groupId);
    if (kept == m_keptGroupRules.end())
        return nullptr;
    auto rules = m_listRules.readFile(groupId);
    if (!rules)
        return nullptr;
    noteMainLoopRecords(rules->size());
    // An editor goes on with the group: its next change finds the rules in memory.
    m_listRules.cache(groupId, rules);
    // This link does not keep the rules alive. Once the cache and the last user let go, lock()
    // fails and the next call reads the file again.
    kept->second.rules = rules;
    return rules;
}

FilterManager::Rules FilterManager::rulesOfGroupAt(int group) const
{
    if (!keptRulesOfGroupAt(group))
        return nullptr;
    // A kept entry was found, so the index is in range and the record has a text "id": both were
    // checked on the way there.
    return groupRules(*storeTextMember(*m_customCollections[static_cast<std::size_t>(group)].dictionary(), "id"));
}

FilterManager::Rules FilterManager::storeGroupRules(std::string_view groupId, FilterRules rules, bool cache)
{
    return storeGroupRules(groupId, std::make_shared<const FilterRules>(std::move(rules)), cache);
}

FilterManager::Rules FilterManager::storeGroupRules(std::string_view groupId, Rules shared, bool cache)
{
    // The entry holds the count and a link that does not own the rules. After this call they live
    // through the cache, a write under way or whoever keeps the returned pointer. An entry under
    // the same id is replaced.
    m_keptGroupRules.insert_or_assign(std::string(groupId), KeptGroupRules { shared->size(), shared });
    m_listRules.writeFile(groupId, shared, true);
    // Without a folder the cache is all that holds them.
    if (cache || !m_listRules.fileURL(groupId))
        m_listRules.cache(groupId, shared);
    return shared;
}

// Moves a group's rules back into its record. Edits under way land first, or the records would be
// made from older rules. False means that the group keeps no rules apart or that its file did not
// read, and its rules then stay where they were.
bool FilterManager::keepRecordsOfGroupAt(int group)
{
    settleGroupEdits();
    auto rules = rulesOfGroupAt(group);
    if (!rules)
        return false;
    auto records = recordsFromFilterRules(*rules);
    noteMainLoopRecords(records.size());
    auto& record = *m_customCollections[static_cast<std::size_t>(group)].dictionary();
    // The records are already made at this point: forgetting the rules also removes the rule file.
    // The "filters" key follows at once, so the group again has its rules in exactly one place.
    forgetGroupRules(*storeTextMember(record, "id"));
    record.insert_or_assign("filters", std::move(records));
    return true;
}

void FilterManager::forgetGroupRules(std::string_view groupId)
{
    auto found = m_keptGroupRules.find(groupId);
    if (found == m_keptGroupRules.end())
        return;
    // Edits still under way are dropped before the entry goes, as they belong to rules that will
    // no longer be there. groupId is used once more after the erase, so it must not be a view of
    // the map's own key.
    dropGroupEdits(groupId);
    m_keptGroupRules.erase(found);
    // The rule file goes too; the cache lets the rules go on a worker.
    m_listRules.remove(groupId);
}

// Does not load anything itself: callers see to the stage they need before asking. The pointer
// leads into m_customCollections and holds only until that collection changes.
const platform::Dictionary* FilterManager::groupAt(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_customCollections.size()))
        return nullptr;
    return m_customCollections[static_cast<std::size_t>(index)].dictionary();
}

// Gives a full copy with the rules as records, so the cost grows with the size of the group;
// groupSummary() and groupFilterCount() avoid that. If a kept rule file does not read, the copy
// comes without "filters", which is not the same as a group with none.
std::optional<platform::Dictionary> FilterManager::customCollection(int index) const
{
    ensureLoaded();
    settleGroupEdits();
    auto* group = groupAt(index);
    if (!group)
        return std::nullopt;
    auto whole = *group;
    if (auto rules = rulesOfGroupAt(index)) {
        noteMainLoopRecords(rules->size());
        whole.insert_or_assign("filters", recordsFromFilterRules(*rules));
    }
    return whole;
}

int FilterManager::groupCount() const
{
    // The first stage is enough: groups have their places before their records arrive, and taking
    // the records in does not change how many there are.
    ensureContentsLoaded();
    return static_cast<int>(m_customCollections.size());
}

std::optional<platform::Dictionary> FilterManager::groupSummary(int index) const
{
    ensureContentsLoaded();
    auto* group = groupAt(index);
    if (!group)
        return std::nullopt;
    if (!m_pendingGroupCounts.contains(static_cast<std::size_t>(index)))
        return *group;
    // Its "filters" is a stand-in, empty until the records come.
    auto summary = *group;
    // Without the key a caller can tell rules that have not come yet from a group that is really
    // empty.
    summary.erase("filters");
    return summary;
}

// Answers without reading any rules. While a group of 500 filters waits for its records, its
// "filters" is empty and counting it would give 0, so the 500 comes from the pending counts. Later
// the number comes from the kept entry, or else from the record.
int FilterManager::groupFilterCount(int index) const
{
    if (!m_isLoaded && ensureContentsLoaded()) {
        if (auto pending = m_pendingGroupCounts.find(static_cast<std::size_t>(index)); pending != m_pendingGroupCounts.end())
            return static_cast<int>(pending->second);
        return filterCountOfCollection(index, m_customCollections);
    }
    ensureLoaded();
    if (auto* kept = keptRulesOfGroupAt(index))
        return static_cast<int>(kept->count);
    return filterCountOfCollection(index, m_customCollections);
}

std::optional<std::filesystem::path> FilterManager::fileURL(std::string_view name) const
{
    if (!m_userFolder)
        return std::nullopt;
    return *m_userFolder / name;
}

std::optional<std::filesystem::path> FilterManager::modificationDateFileURL() const
{
    if (!m_userFolder)
        return std::nullopt;
    return *m_userFolder / (std::string(kFiltersFileName) + std::string(kDateExtension));
}

// Has the shape of a stored group, with one filter whose pattern fits any address and which is
// limited to images. Action 0 is the one that actionTitle() names "BlockResource". Built on the
// first call and shared by reference from then on.
const platform::Dictionary& FilterManager::blockImageCollection()
{
    static const platform::Dictionary s_collection {
        { "enabled", true },
        { "filters",
            platform::Array { platform::Dictionary {
                { "enabled", true }, { "filter", ".*" }, { "image", true }, { "action", 0 } } } },
        { "id", std::string(kBlockImageIdentifier) },
        { "title", "Block Images" },
    };
    return s_collection;
}

std::optional<std::string> FilterManager::actionTitle(const platform::Dictionary& record)
{
    auto* action = platform::find(record, "action");
    if (!action || !action->isInteger())
        return std::nullopt;
    static constexpr std::array<std::string_view, 5> kTitleKeys { "BlockResource", "BlockCookies", "HidePageElement",
        "IgnorePrevious", "MakeHTTPS" };
    auto value = action->integerValue();
    // Values beyond the table read as the last action, as the editors have always shown them.
    auto index = value > 4 ? 4 : value;
    if (index < 0)
        return std::nullopt;
    return localizedString(kTitleKeys[static_cast<std::size_t>(index)]);
}

int FilterManager::filterCountOfCollection(int index, const platform::Array& collections)
{
    if (index < 0 || index >= static_cast<int>(collections.size()))
        return 0;
    auto* record = collections[static_cast<std::size_t>(index)].dictionary();
    if (!record)
        return 0;
    // The stored count goes before the inline rules, because a list's rules usually live in a file
    // of their own and its record then has only "filtersCount". Without either key the answer is
    // 0, as for an index out of range.
    if (auto* count = platform::find(*record, "filtersCount"); count && count->isInteger())
        return static_cast<int>(count->integerValue());
    if (auto* filters = platform::find(*record, "filters"); filters && filters->array())
        return static_cast<int>(filters->array()->size());
    return 0;
}

platform::Dictionary FilterManager::removeEmptyDomains(platform::Dictionary record)
{
    auto found = record.find("domains");
    if (found == record.end() || !found->second.array())
        return record;
    auto& domains = *found->second.array();
    // The erase below reads each element as text, so a single element of another kind leaves the
    // whole record as it was. A list of "a.example" and an empty text becomes just "a.example"; an
    // empty text and a number stay both.
    if (!std::ranges::all_of(domains, [](auto& domain) { return domain.string() != nullptr; }))
        return record;
    std::erase_if(domains, [](auto& domain) { return domain.string()->empty(); });
    return record;
}

void FilterManager::loadFilters()
{
    // The start's read, taken in now if the worker has not handed it over yet.
    ensureLoaded();
}

void FilterManager::setFilterCollections(platform::Array records, bool urlsOnly)
{
    // The start's records must be in before the collections are replaced. Records that arrived
    // later would be assigned by position to groups and lists that are no longer the ones they
    // were read for.
    ensureLoaded();
    placeCollections(std::move(records), urlsOnly);
}

// Replaces both collections: a record with a text "url" is a list, any other a group. The result
// has one element per input position, telling where that record went. It is empty for elements
// that are no dictionary, for superseded lists and, with urlsOnly, for lists altogether.
std::vector<std::optional<std::pair<FilterCollectionKind, std::size_t>>> FilterManager::placeCollections(
    platform::Array records, bool urlsOnly)
{
    m_listCollections.clear();
    m_customCollections.clear();
    // Rule files of groups that come again are written anew; the cache lets go of the others.
    dropGroupEdits();
    m_keptGroupRules.clear();
    std::vector<std::optional<std::pair<FilterCollectionKind, std::size_t>>> places(records.size());
    // A list of the earlier layout, rules inline, is dropped when its current record (a count,
    // no rules) comes along too.
    std::set<std::string, std::less<>> skipped;
    // Two passes, since the two records of a list may come in either order. Say one record has an
    // address and a count of 500, and another has the same address, the id "a" and inline rules.
    // The first pass notes the address, the second puts "a" among the skipped, and the list
    // appears once.
    if (!urlsOnly) {
        std::set<std::string, std::less<>> countedURLs;
        for (auto& element : records) {
            auto& record = *element.dictionary();
            auto* url = storeTextMember(record, "url");
            auto* count = platform::find(record, "filtersCount");
            if (url && count && count->isInteger() && !platform::find(record, "filters"))
                countedURLs.insert(*url);
        }
        for (auto& element : records) {
            auto& record = *element.dictionary();
            auto* url = storeTextMember(record, "url");
            auto* identifier = storeTextMember(record, "id");
            if (url && identifier && platform::find(record, "filters") && countedURLs.contains(*url))
                skipped.insert(*identifier);
        }
    }
    for (std::size_t position = 0; position < records.size(); ++position) {
        auto& element = records[position];
        auto* record = element.dictionary();
        if (!record)
            continue;
        auto* url = storeTextMember(*record, "url");
        if (!url) {
            places[position] = std::pair(FilterCollectionKind::groups, m_customCollections.size());
            m_customCollections.push_back(std::move(element));
            continue;
        }
        if (skipped.contains(stringValueForKey("id", *record, "")))
            continue;
        if (!urlsOnly) {
            places[position] = std::pair(FilterCollectionKind::lists, m_listCollections.size());
            m_listCollections.push_back(std::move(element));
            continue;
        }
        // With urlsOnly a list is reduced to its address, so two records with the same address
        // become one list. It gets no place, because nothing else of the old record is carried
        // over.
        bool isKnown = std::ranges::any_of(m_listCollections, [&](auto& list) {
            auto* known = storeTextMember(*list.dictionary(), "url");
            return known && *known == *url;
        });
        if (!isKnown)
            m_listCollections.emplace_back(platform::Dictionary { { "url", *url } });
    }
    // The lists now hold nothing but addresses, and updateList() is asked to bring in the rest.
    // This waits until all records are placed, so that no update starts on a half-filled
    // collection.
    if (urlsOnly) {
        for (int index = 0; index < static_cast<int>(m_listCollections.size()); ++index)
            updateList(index, true);
    }
    return places;
}

void FilterManager::importLegacyFilters()
{
    if (!m_userFolder)
        return;
    auto legacyFilters = *m_userFolder / kLegacyFiltersFileName;
    // A file that does not read as a dictionary stays where it is, and is tried again at a later
    // start that finds no collections.
    if (auto value = PropertyList::read(legacyFilters); value && value->dictionary()) {
        if (auto* filters = platform::find(*value->dictionary(), "filters"); filters && isRecords(*filters)) {
            // Groups are taken whole, while lists come over as addresses only and are updated from
            // there.
            setFilterCollections(*filters->array(), true);
            markFiltersChanged();
        }
        removeStoreFile(legacyFilters);
    }
    auto legacyProcedural = *m_userFolder / kLegacyProceduralFileName;
    if (auto table = ProceduralFilterTable::read(legacyProcedural)) {
        // In the old table the valid mark is an entry among the filters. It is taken out, so that
        // it is not read as one, and its presence lives on as the separate isBuilt flag.
        bool isBuilt = table->erase(std::string(ProceduralFilterTable::kValidKey)) > 0;
        m_proceduralFilters.setTable(std::move(*table), isBuilt);
        m_proceduralFilters.write(*m_userFolder / ProceduralFilterTable::kFileName);
        removeStoreFile(legacyProcedural);
    }
    // The old settings are deleted without being read: nothing is taken over from them.
    removeStoreFile(*m_userFolder / kLegacySettingsFileName);
}

std::optional<std::filesystem::path> FilterManager::listFiltersFileURL(std::string_view listId) const
{
    return m_listRules.fileURL(listId);
}

void FilterManager::purgeListFilterCache()
{
    // Rules that were cached are read from their files again when next asked for. Only list
    // records are gone through below; a group's "filters" is not touched.
    m_listRules.purge();
    // Before the files are read there are no records to let go of.
    for (auto& list : m_listCollections) {
        if (auto* record = list.dictionary())
            record->erase("filters");
    }
}

// Fills the gaps that writtenGroups() left: rules nobody held are read from their files now. False
// means that one did not read, and the caller must then give up the whole write, or the group
// would be saved with the empty placeholder. The lists are cleared first, so the call can be
// repeated.
bool FilterManager::WrittenCollections::place()
{
    records.clear();
    placements.clear();
    records.reserve(groups.size());
    for (auto& group : groups) {
        if (!group.rules)
            group.rules = ListRuleCache::readRules(group.ruleFile);
        if (!group.rules)
            return false;
        records.emplace_back(*group.rules);
    }
    // The placements point at elements of records, so they are made only when that vector has its
    // final size.
    for (std::size_t index = 0; index < records.size(); ++index)
        placements.push_back({ groups[index].placeholder, &records[index] });
    return true;
}

platform::Array FilterManager::writtenGroups(WrittenCollections& written) const
{
    platform::Array groups;
    groups.reserve(m_customCollections.size());
    for (auto& element : m_customCollections) {
        auto* group = element.dictionary();
        // A group with its rules in the record is copied with all of them, and this copy is made
        // on the main loop, hence the count. Groups with rules kept apart cost only their few
        // other members.
        if (!group || !keptRulesOfGroup(*group)) {
            auto* records = group ? platform::find(*group, "filters") : nullptr;
            noteMainLoopRecords(records ? records->size() : 0);
            groups.push_back(element);
            continue;
        }
        auto copy = *group;
        // A map's entries stay where they are when the map moves: the placeholder can be found by
        // its address in the written value.
        auto placeholder = copy.insert_or_assign("filters", platform::Array {}).first;
        auto& identifier = *storeTextMember(*group, "id");
        // Rules no one holds are read where they are written, never kept here meanwhile.
        auto file = m_listRules.fileURL(identifier);
        // The rules may be null here. place() then reads them from the file named beside them, so
        // both are handed over.
        written.groups.push_back({ &placeholder->second, heldGroupRules(identifier), file.value_or(std::filesystem::path {}) });
        groups.emplace_back(std::move(copy));
    }
    return groups;
}

std::shared_ptr<FilterManager::WrittenCollections> FilterManager::writtenCollections() const
{
    auto written = std::make_shared<WrittenCollections>();
    auto collections = writtenGroups(*written);
    // Groups are written before lists, whatever order they were read in. That loses nothing, as
    // placeCollections() tells them apart by "url" and keeps the order within each kind.
    collections.insert(collections.end(), m_listCollections.begin(), m_listCollections.end());
    written->value = platform::Value(std::move(collections));
    return written;
}

void FilterManager::saveDefaults()
{
    // When the filters could not be loaded nothing is written: the earlier defaults would be
    // replaced by empty collections.
    if (!ensureLoaded())
        return;
    settleGroupEdits();
    if (auto file = fileURL(kFiltersFileName)) {
        auto written = writtenCollections();
        // Unlike in saveFilters(), the rules are read and the file is written before this call
        // returns. If a rule file does not read, the earlier copy of the groups and lists stays as
        // it is.
        if (written->place())
            (void)platform::writePropertyListFile(
                file->string() + std::string(kDefaultsExtension), written->value, written->placements);
    }
    if (auto file = fileURL(kExceptionFiltersFileName))
        writeStoreValue(file->string() + std::string(kDefaultsExtension), m_exceptionCollections);
}

void FilterManager::restoreDefaults()
{
    if (!ensureLoaded())
        return;
    auto readDefaults = [&](std::string_view name) {
        auto file = fileURL(name);
        auto value = file ? PropertyList::read(file->string() + std::string(kDefaultsExtension)) : std::nullopt;
        return value && isRecords(*value) ? std::move(*value->array()) : platform::Array {};
    };
    restoreCollections(kFiltersFileName);
    m_exceptionCollections = readDefaults(kExceptionFiltersFileName);
    m_user.settings().setValue(std::string(), kHashValueKey);
    // The copy in memory goes together with the stored one, since hashValue() looks into the
    // settings only while there is none. markFiltersChanged() below gives the restored filters a
    // new value.
    m_hashValue.reset();
    if (m_listCollections.empty() && m_customCollections.empty())
        installDefaultFilters();
    // What was restored must last and reach the pages: it is saved and compiled like any change.
    exceptionsDidChange();
    markFiltersChanged();
    recompileCollections();
}

void FilterManager::removeStaleFiles(const std::vector<std::string>& knownIds)
{
    if (!m_userFolder)
        return;
    // Each known id stands for two files, its rules and their digest. If "a" is known and "b" is
    // not, both files of "a" stay and both of "b" are collected.
    std::set<std::string, std::less<>> knownFiles;
    for (auto& identifier : knownIds) {
        knownFiles.insert(ListRuleCache::fileName(identifier));
        knownFiles.insert(ListRuleCache::digestFileName(identifier));
    }
    std::error_code error;
    std::vector<std::filesystem::path> stale;
    std::vector<std::filesystem::path> ruleFiles;
    // A "filters.plist" that could not be read was kept aside with the groups it names: their rule
    // files may be the last whole copy of their rules, and stay as long as that copy does.
    auto keptAside = std::string(kFiltersFileName) + std::string(platform::kUnreadableFileSuffix);
    bool isFiltersFileKeptAside = false;
    // Files are only collected during the walk and removed after it. Whether a rule file may go is
    // known only at the end, because the file kept aside can come after it in the folder. The
    // stale prefixes do not depend on that.
    for (std::filesystem::directory_iterator entry(*m_userFolder, error), end; !error && entry != end;
         entry.increment(error)) {
        auto name = entry->path().filename().string();
        isFiltersFileKeptAside = isFiltersFileKeptAside || name.starts_with(keptAside);
        if (std::ranges::any_of(kStaleFilePrefixes, [&](auto prefix) { return name.starts_with(prefix); }))
            stale.push_back(entry->path());
        else if (name.starts_with(ListRuleCache::kFilePrefix)
            && (name.ends_with(ListRuleCache::kFileExtension) || name.ends_with(ListRuleCache::kDigestExtension))
            && !knownFiles.contains(name))
            ruleFiles.push_back(entry->path());
    }
    if (!isFiltersFileKeptAside)
        stale.insert(stale.end(), ruleFiles.begin(), ruleFiles.end());
    for (auto& file : stale)
        removeStoreFile(file);
}

// Searches the lists only; the id of a group gives nothing. The index holds until the lists next
// change.
std::optional<int> FilterManager::indexOfCollection(std::string_view identifier) const
{
    for (std::size_t index = 0; index < m_listCollections.size(); ++index) {
        auto* record = m_listCollections[index].dictionary();
        auto* id = record ? storeTextMember(*record, "id") : nullptr;
        if (id && *id == identifier)
            return static_cast<int>(index);
    }
    return std::nullopt;
}

// Looks in the cache, then in the list's own file, then in the record as an earlier layout kept
// the rules. The cache flag matters only for rules read from the file: those taken from the record
// are cached in any case by setListFilters().
FilterManager::Rules FilterManager::listFilters(std::string_view listId, bool cache)
{
    ensureLoaded();
    if (auto rules = m_listRules.cached(listId))
        return rules;
    if (auto rules = m_listRules.readFile(listId)) {
        if (cache)
            m_listRules.cache(listId, rules);
        return rules;
    }
    return inlineListFilters(listId);
}

FilterManager::Rules FilterManager::inlineListFilters(std::string_view listId)
{
    auto index = indexOfCollection(listId);
    if (!index)
        return nullptr;
    auto& record = *m_listCollections[static_cast<std::size_t>(*index)].dictionary();
    auto* inlineRules = platform::find(record, "filters");
    if (!inlineRules || !isRecords(*inlineRules)) {
        // There are no rules to move, so whatever is left under this id is removed and the caller
        // gets null.
        setListFilters(listId, std::nullopt);
        return nullptr;
    }
    noteMainLoopRecords(inlineRules->array()->size());
    // Moves the rules out of the record: setListFilters() notes the count, writes the list's own
    // file and fills the cache, where the next line finds them. Later calls then no longer get as
    // far as this function.
    setListFilters(listId, filterRulesFromRecords(*inlineRules->array()));
    return m_listRules.cached(listId);
}

void FilterManager::setListFilters(std::string_view listId, std::optional<FilterRules> rules)
{
    ensureLoaded();
    // No value and an empty set differ: no value removes the stored rules, while an empty set is
    // stored like any other, with a count of 0.
    if (!rules) {
        m_listRules.remove(listId);
        return;
    }
    // The size is taken here, before the rules are moved from below. An id that is not among the
    // lists gets its file and cache entry all the same, only without a count.
    if (auto index = indexOfCollection(listId))
        m_listCollections[static_cast<std::size_t>(*index)].dictionary()->insert_or_assign(
            "filtersCount", static_cast<int>(rules->size()));
    // Writer and cache share one set that cannot change, so a large list is held once, and storing
    // newer rules does not disturb a write under way.
    auto shared = std::make_shared<const FilterRules>(std::move(*rules));
    m_listRules.writeFile(listId, shared);
    m_listRules.cache(listId, std::move(shared));
}

void FilterManager::loadListFilters(std::string_view listId, bool cache, std::function<void(Rules)> completion)
{
    if (auto rules = m_listRules.cached(listId)) {
        // On a cache hit the completion runs before this call returns; otherwise it comes later.
        // It gets null when the list has no rules, and is not called when the manager is gone
        // before the file has been read.
        completion(std::move(rules));
        return;
    }
    m_listRules.readFileLater(listId,
        [weak = weakManager(), listId = std::string(listId), cache, completion = std::move(completion)](Rules rules) {
            auto* manager = lock(weak);
            if (!manager)
                return;
            // Rules stored meanwhile are newer than the file as it was read.
            if (auto current = manager->m_listRules.cached(listId))
                rules = std::move(current);
            else if (rules && cache)
                manager->m_listRules.cache(listId, rules);
            if (rules) {
                completion(std::move(rules));
                return;
            }
            // The rules an earlier layout kept in the list's record come with the records.
            manager->whenLoaded([weak, listId, completion = std::move(completion)] {
                auto* manager = lock(weak);
                completion(manager ? manager->inlineListFilters(listId) : nullptr);
            });
        });
}

// Brings the compiled rule lists in line with the collections, once the store has named what it
// has. If the store has a, b and c while the collections have b, c and d, then d is compiled and a
// is removed.
void FilterManager::syncRuleListStore()
{
    if (!m_ruleListStore || !ensureContentsLoaded())
        return;
    m_ruleListStore->getAvailableContentRuleListIdentifiers(
        [weak = weakManager()](std::vector<std::string> identifiers) {
            auto* manager = lock(weak);
            if (!manager)
                return;
            std::set<std::string, std::less<>> available(identifiers.begin(), identifiers.end());
            std::vector<std::string> known;
            // The groups by position, never a copy of them: a group of a large list holds a
            // million records.
            for (std::size_t index = 0; index < manager->m_customCollections.size(); ++index) {
                auto& group = *manager->m_customCollections[index].dictionary();
                auto* identifier = storeTextMember(group, "id");
                if (!identifier)
                    continue;
                // The id is noted before any check for rules, so a group without rules does not
                // lose its compiled list or its files further down.
                known.push_back(*identifier);
                auto* filters = platform::find(group, "filters");
                bool hasRules = (filters && isRecords(*filters)) || manager->keptRulesOfGroup(group);
                if (!available.contains(*identifier) && hasRules)
                    manager->compileCollection(group);
            }
            // Here a copy is taken, because loadListFilters() may answer at once from the cache
            // and a compilation may change the collections. Their rules are normally in files of
            // their own, so the records are small.
            auto lists = manager->m_listCollections;
            for (auto& element : lists) {
                auto* identifier = storeTextMember(*element.dictionary(), "id");
                if (!identifier)
                    continue;
                known.push_back(*identifier);
                if (available.contains(*identifier))
                    continue;
                manager->loadListFilters(*identifier, true, [weak, identifier = *identifier](Rules rules) {
                    auto* manager = lock(weak);
                    if (manager && rules && !rules->empty())
                        manager->compileRuleList(identifier, std::move(rules));
                });
            }
            for (auto& identifier : identifiers) {
                if (std::ranges::find(known, identifier) == known.end())
                    manager->removeRuleList(identifier);
            }
            // Comes last and inside the callback, because only here is the list of known ids
            // complete. An id missing from it would cost that group or list its rule file.
            manager->removeStaleFiles(known);
        });
}

void FilterManager::recompileCollections()
{
    for (auto* collections : { &m_customCollections, &m_listCollections }) {
        // A compilation may change the collections (a group whose rules do not compile is switched
        // off): each is compiled from a copy of its record, which holds no rules kept apart.
        auto records = *collections;
        for (auto& element : records) {
            // Compiled lists are stored under the id of their collection, so one without an id is
            // passed over.
            if (auto* collection = element.dictionary(); collection && storeTextMember(*collection, "id"))
                compileCollection(*collection);
        }
    }
}

void FilterManager::installDefaultFilters(Completion completion)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    auto folder = PropertyList::resourceBundle().resourcePath();
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->path().extension() == "." + std::string(kDefaultFilterExtension))
            files.push_back(entry->path());
    }
    if (files.empty()) {
        if (completion)
            completion();
        return;
    }
    // A folder is walked in no fixed order. Sorting by path starts the imports in the same order
    // each time.
    std::ranges::sort(files);
    // The counter expects one call per file, so each way through the loop must report exactly
    // once. A file that does not read reports at once; otherwise the completion would never run.
    auto counter = std::make_shared<MultiCompletionHandler>(static_cast<int>(files.size()), std::move(completion));
    for (auto& file : files) {
        auto data = platform::readFile(file);
        if (!data) {
            counter->operationCompleted();
            continue;
        }
        importFilters(*data, file.filename().string(), std::nullopt, std::nullopt, true, std::nullopt, kEnabledFlag,
            [counter](bool) { counter->operationCompleted(); });
    }
}

void FilterManager::renewHashValue()
{
    // This is the time of the change as text, not a digest of the contents. Equal filters saved at
    // two moments therefore get different values, and it tells only whether something was changed
    // since.
    m_hashValue = shortestRealText(storeTime());
    m_user.settings().setValue(*m_hashValue, kHashValueKey);
}

void FilterManager::markFiltersChanged()
{
    // A save of what was not read yet would replace the file with nothing.
    ensureLoaded();
    scheduleICloudExport();
    // The first change starts the timer and later ones do not push it back, so a long run of
    // changes is still saved after one delay.
    if (!m_saveTimer) {
        m_saveTimer = platform::RunLoop::main().scheduleTimer(platform::RunLoop::Duration(kSaveDelay), [this] {
            // The timer moves to a local variable and lives until its own callback has ended. A
            // change made during the save can then start a new timer.
            auto timer = std::move(m_saveTimer);
            saveFilters();
        });
    }
    renewHashValue();
}

void FilterManager::saveFilters()
{
    if (!m_filtersWriter || !ensureLoaded())
        return;
    // Saves are numbered as they are asked for. refusesImport() notes an import under the number
    // of the next save, and filtersSaveDidEnd() compares it with the last number written.
    auto number = ++m_savesAsked;
    // The records of a large group are never copied here: the writer makes them from its rules.
    // A group's rule file that does not read leaves the file as it was, its rules in it.
    m_filtersWriter->write([written = writtenCollections(), number, lastWritten = m_lastSaveWritten](
                               const std::filesystem::path& file) -> platform::Expected<void> {
        if (!written->place())
            return platform::unexpectedError("FilterManager", 0, "a filter group's rule file could not be read");
        auto saved = platform::writePropertyListFile(file, written->value, written->placements);
        // Stored only after a successful write. A failed save leaves the earlier number, so the
        // imports it should have held still count as unsaved.
        if (saved)
            lastWritten->store(number);
        return saved;
    });
}

void FilterManager::filtersSaveDidEnd(const platform::Expected<void>& outcome)
{
    auto written = m_lastSaveWritten->load();
    // If save 7 was the last written, imports noted under 7 or lower are part of the file and
    // count through its size. One noted under 8 stays until a later save holds it.
    std::erase_if(m_unsavedImportBytes, [written](auto& imported) { return imported.first <= written; });
    if (outcome) {
        m_hasUnsavedFilters = false;
        // A success clears the mark, so a new run of failures is told once again.
        m_wasToldOfFailedSave = false;
        return;
    }
    // Nothing is lost yet: the filters are all in memory, and the next change or the quit saves
    // them again. The person hears of it once, not at every try.
    m_hasUnsavedFilters = true;
    if (std::exchange(m_wasToldOfFailedSave, true))
        return;
    AlertController::notify(localizedString("FilterSettings"), {}, localizedFormat("FiltersNotSaved#", outcome.error().message), nullptr);
}

// True means refused: the completion has then been called with false, and the caller must not call
// it again. On false the bytes are already noted, so this is asked once for each import.
bool FilterManager::refusesImport(std::uint64_t addedBytes, bool merge, const BoolCompletion& completion)
{
    std::uint64_t size = addedBytes;
    if (merge) {
        std::error_code error;
        auto file = fileURL(kFiltersFileName);
        auto onDisk = file ? std::filesystem::file_size(*file, error) : 0;
        // What the file would grow to is estimated from bytes. With 100 MiB on disk, 30 MiB
        // imported but not yet saved and 20 MiB to add, the sum is 150 MiB. A file whose size
        // cannot be had counts as 0.
        size += error ? 0 : onDisk;
        for (auto& [number, bytes] : m_unsavedImportBytes)
            size += bytes;
    }
    if (size <= platform::kMaximumPropertyListFileSize) {
        // Groups that replace the others leave nothing of what was imported before them.
        if (!merge && addedBytes)
            m_unsavedImportBytes.clear();
        // The next save will be the first to hold these bytes, hence the number one above those
        // asked for so far.
        m_unsavedImportBytes.emplace_back(m_savesAsked + 1, addedBytes);
        return false;
    }
    fmt::print(stderr, "FilterManager: an import is refused: the filters would take {} bytes, more than the {} a file of them may hold\n",
        size, platform::kMaximumPropertyListFileSize);
    m_importFailure = localizedFormat("FilterImportTooLarge#", formatByteCount(static_cast<std::int64_t>(size)));
    if (completion)
        completion(false);
    return true;
}

void FilterManager::flushStore()
{
    // The edits entered land first: their save is part of this one.
    settleGroupEdits();
    if (!m_filtersWriter)
        return;
    // A save under way ends first: one that failed is tried again now, as one that waits is.
    m_filtersWriter->flush();
    // The flag is looked at after the first flush, because the outcome of a save under way decides
    // whether another is needed.
    if (!m_saveTimer && !m_hasUnsavedFilters)
        return;
    // The waiting timer is dropped, as the save that it stood for is made right here.
    m_saveTimer.reset();
    saveFilters();
    m_filtersWriter->flush();
}

void FilterManager::scheduleICloudExport()
{
    // While the export lock is set, a change neither moves the modification time nor starts an
    // export.
    if (m_iCloudExportLock || !ensureLoaded())
        return;
    // The time moves with every change, but the timer starts only once: the export that comes
    // covers all changes up to then.
    m_lastModification = storeTime();
    if (m_saveCloudTimer)
        return;
    m_saveCloudTimer = platform::RunLoop::main().scheduleTimer(platform::RunLoop::Duration(kICloudExportDelay), [this] {
        auto timer = std::move(m_saveCloudTimer);
        exportToICloud();
    });
}

void FilterManager::writeModificationDate()
{
    if (!ensureLoaded())
        return;
    if (auto file = modificationDateFileURL())
        writeStoreValue(*file, m_lastModification);
}

void FilterManager::setLastModification(double time)
{
    if (!ensureLoaded())
        return;
    m_lastModification = time;
    // A time set from outside is written at once, whereas scheduleICloudExport() changes it only
    // in memory.
    writeModificationDate();
}

double FilterManager::lastModification() const
{
    ensureContentsLoaded();
    return m_lastModification;
}

std::string FilterManager::hashValue()
{
    // Read from the settings once and then kept; renewHashValue() updates both places together.
    if (!m_hashValue)
        m_hashValue = m_user.settings().stringForKey(kHashValueKey).value_or(std::string());
    return *m_hashValue;
}

void FilterManager::scheduleListUpdates()
{
    // The first check soon after start, then every half hour.
    m_listUpdateTimer
        = platform::RunLoop::main().scheduleTimer(platform::RunLoop::Duration(kFirstListUpdateDelay), [this] {
              // Assigning the repeating timer would otherwise destroy the first one while its
              // callback is still running.
              auto first = std::move(m_listUpdateTimer);
              m_listUpdateTimer = platform::RunLoop::main().scheduleRepeatingTimer(
                  platform::RunLoop::Duration(kListUpdateInterval), [this] { updateDueLists(); });
              // The first check may come before a large file has been read. It waits for the
              // records and does not force the main loop to take them in.
              whenLoaded([weak = weakManager()] {
                  if (auto* manager = lock(weak))
                      manager->updateDueLists();
              });
          });
}

void FilterManager::addStandardList(std::string_view catalogueKey)
{
    auto catalogue = PropertyList::load(kCatalogueResourceName, "plist");
    if (!catalogue || !isRecords(*catalogue))
        return;
    for (auto& element : *catalogue->array()) {
        auto& entry = *element.dictionary();
        auto* key = storeTextMember(entry, "key");
        if (!key || *key != catalogueKey)
            continue;
        auto* url = storeTextMember(entry, "url");
        if (auto address = url ? platform::URL::create(*url) : std::nullopt)
            downloadFilterList(*address, std::nullopt, 0, true);
        // The search ends at the first entry with this key, even if its address is missing or
        // malformed. An unknown key does nothing.
        return;
    }
}

void FilterManager::loadProceduralFilters()
{
    // Taking in the start's contents assigns m_proceduralFilters. Done after the load below, it
    // would put the older table over the one just read.
    ensureLoaded();
    if (auto file = fileURL(ProceduralFilterTable::kFileName))
        m_proceduralFilters.load(*file);
}

} // namespace vu
