// The filter engine's store: start-up, loading and saving the collections, the ".defaults"
// copies, the files of earlier layouts, the lists' rules and the rule-list store at start-up.

#include "models/filters/FilterManager.h"

#include "foundation/locale/LocalizedString.h"
#include "foundation/storage/MultiCompletionHandler.h"
#include "foundation/storage/PropertyList.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/services/MemoryMonitor.h"
#include "platform/web/ContentRuleListStore.h"
#include "users/DictionaryReaders.h"
#include "users/Settings.h"
#include "users/User.h"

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
        std::error_code error;
        std::filesystem::remove(file, error);
    }

    bool writeStoreValue(const std::filesystem::path& file, const platform::Value& value)
    {
        auto data = PropertyList::data(value);
        return data && platform::writeFileAtomically(file, *data).has_value();
    }

    // The records of a collection file; a file that exists but gives none is kept aside, so that
    // the defaults that replace it cannot destroy the user's only copy.
    std::optional<platform::Array> readCollectionFile(
        const std::optional<std::filesystem::path>& file, std::string_view contents)
    {
        std::error_code error;
        if (!file || !std::filesystem::exists(*file, error))
            return std::nullopt;
        auto value = PropertyList::read(*file);
        if (value && isRecords(*value))
            return std::move(*value->array());
        keepUnreadableFileAside(*file, contents);
        return std::nullopt;
    }

    const std::string* storeTextMember(const platform::Dictionary& record, std::string_view key)
    {
        auto* value = platform::find(record, key);
        return value ? value->string() : nullptr;
    }

} // namespace

FilterManager::FilterManager(User& user, std::optional<std::filesystem::path> userFolder)
    : m_user(user)
    , m_userFolder(std::move(userFolder))
    , m_listRules(m_userFolder)
    , m_anchor(std::make_shared<FilterManager*>(this))
{
    if (m_userFolder) {
        auto folder = *m_userFolder / kRuleListFolderName;
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        m_ruleListStore = platform::ContentRuleListStore::storeWithFolder(folder);
        m_filtersWriter.emplace(*m_userFolder / kFiltersFileName);
    }
    loadFilters();
    loadProceduralFilters();
    syncRuleListStore();
    auto& settings = m_user.settings();
    auto installed = settings.valueForKey(kInstalledDefaultVersionKey);
    if (!installed.isInteger() || installed.integerValue() < 1) {
        installDefaultFilters();
        settings.setValue(1, kInstalledDefaultVersionKey);
    }
    m_memoryWarningObserver = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(platform::MemoryMonitor::kMemoryWarning),
        [this](const platform::Notification&) { purgeListFilterCache(); });
    scheduleListUpdates();
}

FilterManager::~FilterManager()
{
    // A save whose records a worker is still making would otherwise never reach the file.
    if (m_saveOnWorker && m_filtersWriter)
        m_filtersWriter->writeNow(platform::Value(savedCollections()));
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
    if (!std::ranges::all_of(domains, [](auto& domain) { return domain.string() != nullptr; }))
        return record;
    std::erase_if(domains, [](auto& domain) { return domain.string()->empty(); });
    return record;
}

void FilterManager::loadFilters()
{
    m_exceptionCollections
        = readCollectionFile(fileURL(kExceptionFiltersFileName), "Exception filters").value_or(platform::Array {});
    setFilterCollections(readCollectionFile(fileURL(kFiltersFileName), "Filters").value_or(platform::Array {}), false);
    if (m_listCollections.empty() && m_customCollections.empty()) {
        importLegacyFilters();
        if (m_listCollections.empty() && m_customCollections.empty())
            installDefaultFilters();
    }
    m_lastModification = 0;
    if (auto file = modificationDateFileURL()) {
        if (auto value = PropertyList::read(*file); value && value->isReal())
            m_lastModification = value->realValue();
    }
}

void FilterManager::setFilterCollections(const platform::Array& records, bool urlsOnly)
{
    m_listCollections.clear();
    m_customCollections.clear();
    forgetGroupRulesToSave();
    // A list of the earlier layout, rules inline, is dropped when its current record (a count,
    // no rules) comes along too.
    std::set<std::string, std::less<>> skipped;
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
    for (auto& element : records) {
        auto* record = element.dictionary();
        if (!record)
            continue;
        auto* url = storeTextMember(*record, "url");
        if (!url) {
            m_customCollections.push_back(element);
            continue;
        }
        if (skipped.contains(stringValueForKey("id", *record, "")))
            continue;
        if (!urlsOnly) {
            m_listCollections.push_back(element);
            continue;
        }
        bool isKnown = std::ranges::any_of(m_listCollections, [&](auto& list) {
            auto* known = storeTextMember(*list.dictionary(), "url");
            return known && *known == *url;
        });
        if (!isKnown)
            m_listCollections.emplace_back(platform::Dictionary { { "url", *url } });
    }
    if (urlsOnly) {
        for (int index = 0; index < static_cast<int>(m_listCollections.size()); ++index)
            updateList(index, true);
    }
}

void FilterManager::importLegacyFilters()
{
    if (!m_userFolder)
        return;
    auto legacyFilters = *m_userFolder / kLegacyFiltersFileName;
    if (auto value = PropertyList::read(legacyFilters); value && value->dictionary()) {
        if (auto* filters = platform::find(*value->dictionary(), "filters"); filters && isRecords(*filters)) {
            setFilterCollections(*filters->array(), true);
            markFiltersChanged();
        }
        removeStoreFile(legacyFilters);
    }
    auto legacyProcedural = *m_userFolder / kLegacyProceduralFileName;
    if (auto table = ProceduralFilterTable::read(legacyProcedural)) {
        bool isBuilt = table->erase(std::string(ProceduralFilterTable::kValidKey)) > 0;
        m_proceduralFilters.setTable(std::move(*table), isBuilt);
        m_proceduralFilters.write(*m_userFolder / ProceduralFilterTable::kFileName);
        removeStoreFile(legacyProcedural);
    }
    removeStoreFile(*m_userFolder / kLegacySettingsFileName);
}

std::optional<std::filesystem::path> FilterManager::listFiltersFileURL(std::string_view listId) const
{
    return m_listRules.fileURL(listId);
}

void FilterManager::purgeListFilterCache()
{
    m_listRules.purge();
    forgetGroupRulesToSave();
    for (auto& list : m_listCollections) {
        if (auto* record = list.dictionary())
            record->erase("filters");
    }
}

platform::Array FilterManager::savedCollections() const
{
    platform::Array collections = m_customCollections;
    collections.insert(collections.end(), m_listCollections.begin(), m_listCollections.end());
    return collections;
}

void FilterManager::saveDefaults()
{
    if (auto file = fileURL(kFiltersFileName))
        writeStoreValue(file->string() + std::string(kDefaultsExtension), savedCollections());
    if (auto file = fileURL(kExceptionFiltersFileName))
        writeStoreValue(file->string() + std::string(kDefaultsExtension), m_exceptionCollections);
}

void FilterManager::restoreDefaults()
{
    auto readDefaults = [&](std::string_view name) {
        auto file = fileURL(name);
        auto value = file ? PropertyList::read(file->string() + std::string(kDefaultsExtension)) : std::nullopt;
        return value && isRecords(*value) ? std::move(*value->array()) : platform::Array {};
    };
    setFilterCollections(readDefaults(kFiltersFileName), false);
    m_exceptionCollections = readDefaults(kExceptionFiltersFileName);
    m_user.settings().setValue(std::string(), kHashValueKey);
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
    std::set<std::string, std::less<>> knownFiles;
    for (auto& identifier : knownIds)
        knownFiles.insert(ListRuleCache::fileName(identifier));
    std::error_code error;
    std::vector<std::filesystem::path> stale;
    for (std::filesystem::directory_iterator entry(*m_userFolder, error), end; !error && entry != end;
         entry.increment(error)) {
        auto name = entry->path().filename().string();
        bool isStale = std::ranges::any_of(kStaleFilePrefixes, [&](auto prefix) { return name.starts_with(prefix); });
        if (name.starts_with(ListRuleCache::kFilePrefix) && name.ends_with(ListRuleCache::kFileExtension)
            && !knownFiles.contains(name))
            isStale = true;
        if (isStale)
            stale.push_back(entry->path());
    }
    for (auto& file : stale)
        removeStoreFile(file);
}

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

FilterManager::Rules FilterManager::listFilters(std::string_view listId, bool cache)
{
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
        setListFilters(listId, std::nullopt);
        return nullptr;
    }
    setListFilters(listId, filterRulesFromRecords(*inlineRules->array()));
    return m_listRules.cached(listId);
}

void FilterManager::setListFilters(std::string_view listId, std::optional<FilterRules> rules)
{
    if (!rules) {
        m_listRules.remove(listId);
        return;
    }
    if (auto index = indexOfCollection(listId))
        m_listCollections[static_cast<std::size_t>(*index)].dictionary()->insert_or_assign(
            "filtersCount", static_cast<int>(rules->size()));
    auto shared = std::make_shared<const FilterRules>(std::move(*rules));
    m_listRules.writeFile(listId, shared);
    m_listRules.cache(listId, std::move(shared));
}

void FilterManager::loadListFilters(std::string_view listId, bool cache, std::function<void(Rules)> completion)
{
    if (auto rules = m_listRules.cached(listId)) {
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
            else if (!rules)
                rules = manager->inlineListFilters(listId);
            completion(std::move(rules));
        });
}

void FilterManager::syncRuleListStore()
{
    if (!m_ruleListStore)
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
                known.push_back(*identifier);
                auto* filters = platform::find(group, "filters");
                if (!available.contains(*identifier) && filters && isRecords(*filters))
                    manager->compileCollection(group);
            }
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
                    manager->m_ruleListStore->removeContentRuleList(identifier, {});
            }
            manager->removeStaleFiles(known);
        });
}

void FilterManager::recompileCollections()
{
    auto collections = savedCollections();
    for (auto& element : collections) {
        if (auto* collection = element.dictionary(); collection && storeTextMember(*collection, "id"))
            compileCollection(*collection);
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
    std::ranges::sort(files);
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
    m_hashValue = shortestRealText(storeTime());
    m_user.settings().setValue(*m_hashValue, kHashValueKey);
}

void FilterManager::markFiltersChanged()
{
    scheduleICloudExport();
    if (!m_saveTimer) {
        m_saveTimer = platform::RunLoop::main().scheduleTimer(platform::RunLoop::Duration(kSaveDelay), [this] {
            auto timer = std::move(m_saveTimer);
            saveFilters();
        });
    }
    renewHashValue();
}

void FilterManager::forgetGroupRulesToSave(std::optional<std::string_view> groupId)
{
    if (!groupId) {
        m_groupRulesToSave.clear();
        return;
    }
    if (auto found = m_groupRulesToSave.find(*groupId); found != m_groupRulesToSave.end())
        m_groupRulesToSave.erase(found);
}

FilterManager::SavedGroups FilterManager::savedGroups() const
{
    SavedGroups saved;
    saved.groups.reserve(m_customCollections.size());
    std::set<std::string, std::less<>> remadeIds;
    for (auto& element : m_customCollections) {
        auto* group = element.dictionary();
        auto* identifier = group ? storeTextMember(*group, "id") : nullptr;
        auto rules = identifier ? m_groupRulesToSave.find(*identifier) : m_groupRulesToSave.end();
        auto* records = group ? platform::find(*group, "filters") : nullptr;
        if (rules == m_groupRulesToSave.end() || !records || !records->array()
            || records->array()->size() != rules->second->size() || !remadeIds.insert(*identifier).second) {
            saved.groups.push_back(element);
            continue;
        }
        platform::Dictionary withoutRecords;
        for (auto& [key, value] : *group) {
            if (key != "filters")
                withoutRecords.emplace(key, value);
        }
        saved.remade.emplace_back(saved.groups.size(), rules->second);
        saved.groups.emplace_back(std::move(withoutRecords));
    }
    return saved;
}

void FilterManager::SavedGroups::remakeRecords()
{
    for (auto& [position, rules] : remade)
        groups[position].dictionary()->insert_or_assign("filters", recordsFromFilterRules(*rules));
    remade.clear();
}

void FilterManager::saveFilters()
{
    if (!m_filtersWriter)
        return;
    m_saveOnWorker.reset();
    auto save = ++m_saveCount;
    auto saved = savedGroups();
    saved.groups.insert(saved.groups.end(), m_listCollections.begin(), m_listCollections.end());
    if (saved.remade.empty()) {
        m_filtersWriter->write(platform::Value(std::move(saved.groups)));
        return;
    }
    m_saveOnWorker = save;
    dispatchListWork([weak = weakManager(), save, saved = std::move(saved)]() mutable {
        saved.remakeRecords();
        platform::RunLoop::main().post([weak, save, value = platform::Value(std::move(saved.groups))]() mutable {
            auto* manager = lock(weak);
            if (manager && manager->m_saveOnWorker == save) {
                manager->m_saveOnWorker.reset();
                manager->m_filtersWriter->write(std::move(value));
                return;
            }
            // A newer save or a flush wrote over it: its records are freed on a worker too.
            platform::WorkerPool::shared().dispatch([stale = std::move(value)] { });
        });
    });
}

void FilterManager::flushStore()
{
    if (!m_saveTimer && !m_saveOnWorker)
        return;
    m_saveTimer.reset();
    // What a worker still makes is older than what is written now.
    m_saveOnWorker.reset();
    if (!m_filtersWriter)
        return;
    m_filtersWriter->writeNow(platform::Value(savedCollections()));
}

void FilterManager::scheduleICloudExport()
{
    if (m_iCloudExportLock)
        return;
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
    if (auto file = modificationDateFileURL())
        writeStoreValue(*file, m_lastModification);
}

void FilterManager::setLastModification(double time)
{
    m_lastModification = time;
    writeModificationDate();
}

std::string FilterManager::hashValue()
{
    if (!m_hashValue)
        m_hashValue = m_user.settings().stringForKey(kHashValueKey).value_or(std::string());
    return *m_hashValue;
}

void FilterManager::scheduleListUpdates()
{
    // The first check soon after start, then every half hour.
    m_listUpdateTimer
        = platform::RunLoop::main().scheduleTimer(platform::RunLoop::Duration(kFirstListUpdateDelay), [this] {
              auto first = std::move(m_listUpdateTimer);
              m_listUpdateTimer = platform::RunLoop::main().scheduleRepeatingTimer(
                  platform::RunLoop::Duration(kListUpdateInterval), [this] { updateDueLists(); });
              updateDueLists();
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
        return;
    }
}

void FilterManager::loadProceduralFilters()
{
    if (auto file = fileURL(ProceduralFilterTable::kFileName))
        m_proceduralFilters.load(*file);
}

} // namespace vu
