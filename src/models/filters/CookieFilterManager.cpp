/*
 * Keeps a user's cookie rules in titled collections, decides from them and the cookie policy which
 * domains may keep cookies, and turns them into a rule collection for the web engine. The editing
 * methods change m_cookieCollections and end in rulesDidChange, which saves the file and, through
 * markChanged, renews the hash, recompiles the engine's rules and starts the cookie cleaner. The
 * domain index is derived from the collections and the policy, built when a decision first needs
 * it and dropped on changes. A save also schedules a delayed iCloud export, except while data from
 * iCloud is being imported.
 */
#include "models/filters/CookieFilterManager.h"

#include "models/filters/FilterManager.h"
#include "foundation/collections/MoveElement.h"
#include "foundation/collections/iCloudFileWriter.h"
#include "foundation/locale/LocalizedString.h"
#include "foundation/storage/PropertyList.h"
#include "foundation/text/WildcardMatch.h"
#include "models/loading/LoadingStores.h"
#include "models/loading/WebStorage.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/runloop/RunLoop.h"
#include "users/DictionaryReaders.h"
#include "users/Settings.h"
#include "users/User.h"

#include <algorithm>

namespace vu {

namespace {

    // Marks a title that is a key of the interface texts. An import looks up the whole key;
    // cookieFilterGroup only cuts the prefix off.
    constexpr std::string_view kFMPrefix = "_FM_";

    // Seconds since the reference date, used both as the modification time and as the text of the
    // hash.
    double cookieStoreTime() { return platform::Date::now().timeIntervalSinceReferenceDate(); }

    // Built-in collections carry engine records under "filters", while the user's collections
    // carry cookie rules under "childs".
    platform::Dictionary builtInCollection(std::string id, std::string title, platform::Array filters)
    {
        return { { "enabled", true }, { "filters", std::move(filters) }, { "id", std::move(id) },
            { "title", std::move(title) } };
    }

    // A load type of 0 sets no limit; 2 limits the record to third-party loads.
    platform::Dictionary blockEverythingRecord(int loadType)
    {
        return { { "enabled", true }, { "filter", ".*" }, { "action", 1 }, { "loadtype", loadType } };
    }

    bool isEnabled(const platform::Dictionary& record) { return dictionaryBool("enabled", record); }

    // A rule takes part only when its "enabled" is present and reads true.
    bool isEnabledRule(const platform::Dictionary& rule) { return !rule.empty() && isEnabled(rule); }

    // Gives nothing unless "childs" is a list of dictionaries. Callers rely on this and use each
    // rule's dictionary without a check of their own.
    const platform::Array* rulesOfCollection(const platform::Dictionary& collection)
    {
        auto* childs = platform::find(collection, "childs");
        return childs && isRecords(*childs) ? childs->array() : nullptr;
    }

    // Every enabled rule of every enabled collection, in order.
    template<typename Visit> void forEachEnabledRule(const platform::Array& collections, Visit&& visit)
    {
        // A collection that is switched off hides its rules, whatever their own switches say.
        for (auto& element : collections) {
            auto* collection = element.dictionary();
            if (!collection || !isEnabled(*collection))
                continue;
            if (auto* rules = rulesOfCollection(*collection)) {
                for (auto& rule : *rules) {
                    if (isEnabledRule(*rule.dictionary()))
                        visit(*rule.dictionary());
                }
            }
        }
    }

    // 1 blocks, 2 accepts, 3 accepts and keeps. A rule without a type reads as 0 and has no effect
    // on decisions.
    std::int64_t ruleType(const platform::Dictionary& rule) { return intValueForKey("type", rule, 0); }
    std::string ruleDomain(const platform::Dictionary& rule) { return stringValueForKey("domain", rule, ""); }

    // Works on a copy, so the stored title keeps its prefix.
    platform::Dictionary withoutFMPrefix(platform::Dictionary collection)
    {
        if (auto* title = platform::find(collection, "title"); title && title->string()
            && title->string()->starts_with(kFMPrefix))
            collection["title"] = title->string()->substr(kFMPrefix.size());
        return collection;
    }

    // The current form of an imported collection: "_FM_" titles become their interface text,
    // domain texts become rules, rules without a type are switched off.
    platform::Dictionary normalizedCollection(platform::Dictionary collection)
    {
        if (auto* title = platform::find(collection, "title"); title && title->string()
            && title->string()->starts_with(kFMPrefix))
            collection["title"] = localizedString(*title->string());
        auto found = collection.find("childs");
        if (found == collection.end() || !found->second.array())
            return collection;
        auto& childs = *found->second.array();
        if (isRecords(found->second)) {
            for (auto& element : childs) {
                auto& rule = *element.dictionary();
                auto* type = platform::find(rule, "type");
                // Only an integer other than 0 counts as a type; a number stored as text does not.
                bool hasType = type && type->isInteger() && type->integerValue() != 0;
                if (!hasType) {
                    rule["type"] = 1;
                    // Overrides an "enabled" that came with the rule: without a type its purpose
                    // is unknown, and as type 1 it would start to block.
                    rule["enabled"] = false;
                } else if (!platform::find(rule, "enabled")) {
                    // Needed because isEnabledRule takes a missing switch as off.
                    rule["enabled"] = true;
                }
            }
        } else if (std::ranges::all_of(childs, [](auto& element) { return element.isString(); })) {
            // A list of bare texts: "example.com" becomes an enabled type 1 rule for that domain.
            // A list that mixes texts and dictionaries stays as it is.
            platform::Array rules;
            for (auto& domain : childs)
                rules.emplace_back(platform::Dictionary { { "enabled", true }, { "domain", domain }, { "type", 1 } });
            // Assigned only after the loop, which still reads the texts from childs.
            childs = std::move(rules);
        }
        return collection;
    }

    // Takes two shapes of file: a dictionary that holds the collections under "childs", or the
    // bare array of collections.
    std::optional<platform::Array> collectionsFromFileRoot(const platform::Value& root)
    {
        if (auto* dictionary = root.dictionary(); dictionary && !dictionary->empty()) {
            if (auto* childs = platform::find(*dictionary, "childs"); childs && isRecords(*childs))
                return *childs->array();
        }
        if (isRecords(root))
            return *root.array();
        return std::nullopt;
    }

} // namespace

std::string cookieFilterTypeTitle(const platform::Dictionary& rule)
{
    switch (ruleType(rule)) {
    case 1:
        return localizedString("BlockCookies");
    case 2:
        return localizedString("AcceptCookies");
    case 3:
        return localizedString("AcceptKeepCookies");
    default:
        // Also the title of a rule without a type, which reads as 0.
        return localizedString("Off");
    }
}

// m_anchor holds this manager's address in a shared pointer. The export timer and the iCloud
// callback keep weak pointers to it, so they do nothing once the manager is gone.
CookieFilterManager::CookieFilterManager(User& user, std::optional<std::filesystem::path> userFolder)
    : m_user(user)
    , m_userFolder(std::move(userFolder))
    , m_blockAllCookiesCollection(
          builtInCollection("blockallcookies", "Block All Cookies", { blockEverythingRecord(0) }))
    , m_block3rdCookiesCollection(
          builtInCollection("blockallcookies", "Block Third-Party Cookies", { blockEverythingRecord(2) }))
    , m_customCookiesCollection(builtInCollection("customcookies", "Custom Cookie Filters", {}))
    , m_anchor(std::make_shared<CookieFilterManager*>(this))
{
    // The stored hash is taken over, not renewed: loading the collections is no change, and the
    // rules keep their identity between launches.
    m_hashValue = user.settings().stringForKey(FilterManager::kHashValueKey).value_or(std::string());
    loadCollections();
    // The website data outlives the user's stores: a manager made again after a logout answers it.
    if (LoadingStores::shared().hasWebStorage(user))
        LoadingStores::shared().webStorage(user).setCookieFilters(this);
}

CookieFilterManager::~CookieFilterManager()
{
    // The web storage outlives this manager and would be left with a dangling pointer.
    if (LoadingStores::shared().hasWebStorage(m_user))
        LoadingStores::shared().webStorage(m_user).setCookieFilters(nullptr);
}

void CookieFilterManager::install()
{
    // Asks the user for the manager at each call instead of keeping a pointer, so a manager made
    // anew is found. The two wrappers below convert the same pointer to each of its interfaces.
    auto provide = [](User& user) { return &user.cookieFilters(); };
    CookieRuleSource::setProvider([provide](User& user) -> CookieRuleSource* { return provide(user); });
    LoadingStores::shared().setCookieFilterProvider([provide](User& user) -> CookieFilters* { return provide(user); });
}

CookieFilterManager::Policy CookieFilterManager::policy() const
{
    // Read from the settings on each call, so a changed policy takes effect without notice to this
    // class. A value that is no integer, or an unknown one, accepts all cookies.
    auto value = m_user.settings().valueForKey("cookieAccept");
    if (!value.isInteger())
        return Policy::acceptAll;
    switch (value.integerValue()) {
    case 1:
        return Policy::blockAll;
    case 2:
        return Policy::blockThirdParty;
    default:
        return Policy::acceptAll;
    }
}

// MARK: Files

std::optional<std::filesystem::path> CookieFilterManager::fileURL() const
{
    if (!m_userFolder)
        return std::nullopt;
    return *m_userFolder / kFileName;
}

std::optional<std::filesystem::path> CookieFilterManager::defaultsFileURL() const
{
    auto file = fileURL();
    // replace_extension supplies the dot and swaps the last extension: "name.plist" becomes
    // "name.plist.defaults".
    if (file)
        file->replace_extension("plist.defaults");
    return file;
}

void CookieFilterManager::restoreDefaults()
{
    // Cleared first, so that without a readable defaults file the list ends up empty. The result
    // stays in memory: this method neither saves nor recompiles.
    m_cookieCollections.clear();
    if (auto file = defaultsFileURL()) {
        if (auto value = PropertyList::read(*file); value && isRecords(*value))
            m_cookieCollections = std::move(*value->array());
    }
    m_domainIndex.reset();
}

void CookieFilterManager::saveDefaults()
{
    auto file = defaultsFileURL();
    auto data = PropertyList::data(platform::Value(m_cookieCollections));
    if (file && data)
        (void)platform::writeFileAtomically(*file, *data);
}

void CookieFilterManager::loadCollections()
{
    auto file = fileURL();
    // Without a file the user starts with no collections. The default resource is used only when a
    // file can be parsed but holds no collections.
    if (!file || !std::filesystem::exists(*file))
        return;
    auto data = platform::readFile(*file);
    // Brings a failed read and a failed parse into the same error, so that one branch below
    // handles both.
    auto root = data ? platform::parsePropertyList(*data) : platform::Expected<platform::Value>(std::unexpected(data.error()));
    if (!root) {
        // The next change would write over the user's only copy.
        keepUnreadableFileAside(*file, "Cookie filters", root.error().message);
        return;
    }
    if (auto collections = collectionsFromFileRoot(*root)) {
        m_cookieCollections = std::move(*collections);
    } else if (auto defaults = PropertyList::load(kDefaultsResourceName, "plist"); defaults && isRecords(*defaults)) {
        m_cookieCollections = std::move(*defaults->array());
    }
    m_domainIndex.reset();
    // The modification time lives in a file of its own beside the rules, with ".date" added to the
    // full name. Without a readable one it is 0, older than any real change.
    std::filesystem::path dateFile = file->string() + ".date";
    auto date = PropertyList::read(dateFile);
    m_lastModification = date && date->isReal() ? date->realValue() : 0;
}

void CookieFilterManager::saveCollections()
{
    // While data from iCloud is being imported, a new time or an export would send the same rules
    // straight back as if the user had changed them.
    if (!m_iCloudExportLock) {
        m_lastModification = cookieStoreTime();
        // The first save starts the timer and later ones join it, so a run of quick edits leads to
        // one export with the state at the time it fires.
        if (!m_saveCloudTimer) {
            std::weak_ptr<CookieFilterManager*> weak = m_anchor;
            m_saveCloudTimer = platform::RunLoop::main().scheduleTimer(
                platform::RunLoop::Duration(kICloudExportDelay), [weak] {
                    auto anchor = weak.lock();
                    if (!anchor)
                        return;
                    // The local keeps the timer object alive until its own callback has finished.
                    auto timer = std::move((*anchor)->m_saveCloudTimer);
                    (*anchor)->exportToICloud();
                });
        }
    }
    // The local file is written during an iCloud import as well; only the time and the export
    // depend on the lock.
    if (auto file = fileURL()) {
        if (auto data = PropertyList::data(platform::Value(m_cookieCollections)))
            (void)platform::writeFileAtomically(*file, *data);
    }
    markChanged();
    // During an iCloud import this writes the time that came with the data, because the block
    // above left it alone.
    writeModificationDate();
}

void CookieFilterManager::writeModificationDate()
{
    auto file = fileURL();
    if (!file)
        return;
    if (auto data = PropertyList::data(platform::Value(m_lastModification)))
        (void)platform::writeFileAtomically(file->string() + ".date", *data);
}

// MARK: Collections and rules

platform::Array* CookieFilterManager::rulesOf(int collection)
{
    // The pointer returned leads into m_cookieCollections and lasts only until the collections are
    // changed or replaced. Out-of-range numbers and malformed collections give null, which the
    // callers treat as nothing to do.
    if (collection < 0 || collection >= std::ssize(m_cookieCollections))
        return nullptr;
    auto* record = m_cookieCollections[collection].dictionary();
    if (!record)
        return nullptr;
    auto found = record->find("childs");
    if (found == record->end() || !isRecords(found->second))
        return nullptr;
    return found->second.array();
}

const platform::Array* CookieFilterManager::rulesOf(int collection) const
{
    // The shared lookup changes nothing, and the result is const again for the caller.
    return const_cast<CookieFilterManager*>(this)->rulesOf(collection);
}

// To be called once at the end of an edit, not once per rule: it writes the file and recompiles
// the engine's rules each time.
void CookieFilterManager::rulesDidChange()
{
    m_domainIndex.reset();
    saveCollections();
}

int CookieFilterManager::cookieRuleCount() const
{
    int count = 0;
    for (auto& element : m_cookieCollections) {
        // Counts entries as stored, including those that are switched off.
        if (auto* collection = element.dictionary()) {
            if (auto* childs = platform::find(*collection, "childs"); childs && childs->array())
                count += static_cast<int>(childs->array()->size());
        }
    }
    return count;
}

std::optional<platform::Dictionary> CookieFilterManager::cookieFilterGroup(int index) const
{
    if (index < 0 || index >= std::ssize(m_cookieCollections) || !m_cookieCollections[index].dictionary())
        return std::nullopt;
    // The caller gets a copy with the bare title. Passing that copy to replaceCookieFilterGroup
    // stores the title without its prefix.
    return withoutFMPrefix(*m_cookieCollections[index].dictionary());
}

void CookieFilterManager::replaceCookieFilterGroup(int index, platform::Dictionary collection)
{
    if (index < 0 || index >= std::ssize(m_cookieCollections))
        return;
    m_cookieCollections[index] = std::move(collection);
    rulesDidChange();
}

void CookieFilterManager::setCookieFilterGroupEnabled(int index, bool all, bool on)
{
    // An index that hits no collection must not cause a save and a recompile. Setting a switch to
    // the value it already has still counts as a change.
    bool changed = false;
    for (int position = 0; position < std::ssize(m_cookieCollections); ++position) {
        auto* collection = m_cookieCollections[position].dictionary();
        if (collection && (all || position == index)) {
            (*collection)["enabled"] = on;
            changed = true;
        }
    }
    if (changed)
        rulesDidChange();
}

void CookieFilterManager::addCookieFilterGroup(std::string title)
{
    m_cookieCollections.emplace_back(
        platform::Dictionary { { "enabled", true }, { "title", std::move(title) }, { "childs", platform::Array {} } });
    rulesDidChange();
}

void CookieFilterManager::addCookieFilter(std::string domain, int collection)
{
    // Starts as an enabled blocking rule.
    appendCookieFilter({ { "domain", std::move(domain) }, { "enabled", true }, { "type", 1 } }, collection);
}

void CookieFilterManager::appendCookieFilter(platform::Dictionary rule, int collection)
{
    // Makes a first collection when there is none, so that adding to collection 0 works on an
    // empty list.
    if (m_cookieCollections.empty())
        m_cookieCollections.emplace_back(platform::Dictionary {
            { "enabled", true }, { "title", localizedString("MyFilters") }, { "childs", platform::Array {} } });
    if (collection < 0 || collection >= std::ssize(m_cookieCollections) || !m_cookieCollections[collection].dictionary())
        return;
    auto& record = *m_cookieCollections[collection].dictionary();
    auto& childs = record["childs"];
    // Covers a collection without "childs", for which the lookup above has just made an empty
    // entry, and one whose "childs" is no list of records; what that held is dropped.
    if (!isRecords(childs))
        childs = platform::Array {};
    childs.array()->emplace_back(std::move(rule));
    rulesDidChange();
}

int CookieFilterManager::cookieFilterCount(int collection) const
{
    auto* rules = rulesOf(collection);
    return rules ? static_cast<int>(rules->size()) : 0;
}

void CookieFilterManager::removeCookieFilter(int index, int collection)
{
    auto* rules = rulesOf(collection);
    // A wrong index returns before rulesDidChange, so nothing is saved or recompiled.
    if (!rules || index < 0 || index >= std::ssize(*rules))
        return;
    rules->erase(rules->begin() + index);
    rulesDidChange();
}

void CookieFilterManager::moveCookieFilter(int collection, int from, int to)
{
    auto* rules = rulesOf(collection);
    if (!rules || from < 0 || from >= std::ssize(*rules))
        return;
    moveElement(*rules, from, to);
    rulesDidChange();
}

std::optional<platform::Dictionary> CookieFilterManager::cookieFilter(int index, int collection) const
{
    auto* rules = rulesOf(collection);
    if (!rules || index < 0 || index >= std::ssize(*rules))
        return std::nullopt;
    // A copy: changes to it take effect only through replaceCookieFilter.
    return *(*rules)[index].dictionary();
}

void CookieFilterManager::replaceCookieFilter(platform::Dictionary rule, int index, int collection)
{
    auto* rules = rulesOf(collection);
    if (!rules || index < 0 || index >= std::ssize(*rules))
        return;
    (*rules)[index] = std::move(rule);
    rulesDidChange();
}

void CookieFilterManager::setCookieFilterEnabled(int index, bool all, int collection, bool on)
{
    auto* rules = rulesOf(collection);
    if (!rules)
        return;
    // With all set, index is ignored. An empty collection or an index that hits no rule leaves
    // this false and skips the save.
    bool changed = false;
    for (int position = 0; position < std::ssize(*rules); ++position) {
        if (all || position == index) {
            (*(*rules)[position].dictionary())["enabled"] = on;
            changed = true;
        }
    }
    if (changed)
        rulesDidChange();
}

// MARK: Decisions

const CookieDomainIndex& CookieFilterManager::domainIndex() const
{
    // The policy decides which rules count; it is part of what the index holds.
    bool blockAll = policy() == Policy::blockAll;
    // A policy change in the settings does not pass through markChanged, so it is noticed here.
    // Only the step to or from blockAll matters: the other two policies use the same rules.
    if (m_domainIndex && m_indexBlocksAll != blockAll)
        m_domainIndex.reset();
    if (!m_domainIndex) {
        m_indexBlocksAll = blockAll;
        m_domainIndex.emplace();
        forEachEnabledRule(m_cookieCollections, [&](const platform::Dictionary& rule) {
            auto type = ruleType(rule);
            // The index holds only exceptions to the policy. Under blockAll these are the
            // accepting types 2 and 3; otherwise they are the blocking type 1.
            if (blockAll ? type > 1 : type == 1)
                m_domainIndex->add(ruleDomain(rule));
        });
    }
    return *m_domainIndex;
}

// Cookies set for "Domain=a.example" are stored as ".a.example"; a rule for "a.example" is
// meant for them as well.
bool CookieFilterManager::blocksCookiesForDomain(std::string_view domain) const
{
    bool blockAll = policy() == Policy::blockAll;
    auto& index = domainIndex();
    // For ".a.example" the stored form is tried first, then "a.example".
    bool matched = index.matchesAny(domain)
        || (domain.starts_with('.') && index.matchesAny(domain.substr(1)));
    // A match turns the policy's answer round: under blockAll a match with an accepting rule gives
    // false, and no match gives true. Under the other policies a match with a blocking rule gives
    // true.
    return matched ? !blockAll : blockAll;
}

std::optional<std::vector<std::string>> CookieFilterManager::keptCookieDomains() const
{
    std::vector<std::string> domains;
    forEachEnabledRule(m_cookieCollections, [&](const platform::Dictionary& rule) {
        // Types that accept without keeping are left out. The domains are returned as the rules
        // write them, wildcards included.
        if (ruleType(rule) >= 3)
            domains.push_back(ruleDomain(rule));
    });
    if (domains.empty())
        return std::nullopt;
    return domains;
}

std::optional<std::string> CookieFilterManager::engineDomain(std::string_view pattern)
{
    std::string_view host = pattern;
    bool withSubdomains = false;
    // Tested before the lone "*", which would leave the dot in place. "*.Example.com" and
    // "*example.com" both give "*example.com", the engine's form for a domain with its subdomains.
    if (host.starts_with("*.")) {
        host.remove_prefix(2);
        withSubdomains = true;
    } else if (host.starts_with('*')) {
        host.remove_prefix(1);
        withSubdomains = true;
    }
    // Refuses what the engine's domains cannot express: a wildcard further in, as in "ads*.com",
    // and "*" alone, which leaves no host.
    if (host.empty() || host.find_first_of("*?[]") != std::string_view::npos)
        return std::nullopt;
    std::string result = withSubdomains ? "*" : "";
    for (char character : host)
        result += character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a') : character;
    return result;
}

std::optional<platform::Dictionary> CookieFilterManager::cookieRuleCollection()
{
    // Switches only the user's own rules; the policy's built-in record applies either way.
    bool enabled = boolFromValue(m_user.settings().valueForKey("cookieFiltersEnabled"));
    const platform::Dictionary* base = nullptr;
    switch (policy()) {
    case Policy::blockAll:
        base = &m_blockAllCookiesCollection;
        break;
    case Policy::blockThirdParty:
        base = &m_block3rdCookiesCollection;
        break;
    case Policy::acceptAll:
        break;
    }
    if (!enabled) {
        // Nothing to compile only when all cookies are accepted and the user's rules are off.
        if (!base)
            return std::nullopt;
        return *base;
    }
    if (!base)
        base = &m_customCookiesCollection;
    // base points to a member that serves every call, so the rules must go into a copy or they
    // would pile up.
    platform::Dictionary collection = *base;
    auto* baseFilters = platform::find(collection, "filters");
    platform::Array filters = baseFilters && isRecords(*baseFilters) ? *baseFilters->array() : platform::Array {};
    bool appended = false;
    forEachEnabledRule(m_cookieCollections, [&](const platform::Dictionary& rule) {
        auto type = ruleType(rule);
        auto domain = ruleDomain(rule);
        // A record without a domain would apply to every site, because contentBlockerJSON writes
        // no restriction for empty domains.
        if (type < 1 || domain.empty())
            return;
        // The cleaner still applies a pattern the engine cannot read.
        auto engineForm = engineDomain(domain);
        if (!engineForm)
            return;
        // Added behind the built-in record, and that order must stay: an exception in the engine's
        // list lifts only rules that come before it.
        filters.emplace_back(platform::Dictionary { { "enabled", true }, { "domains", platform::Array { *engineForm } },
            { "filter", ".*" }, { "domaintype", 0 }, { "action", type == 1 ? 1 : 3 } });
        appended = true;
    });
    if (appended)
        collection["filters"] = std::move(filters);
    return collection;
}

std::string CookieFilterManager::ruleListHash()
{
    // The policy is part of the hash, so changing it alone gives another hash without a new time.
    return std::to_string(static_cast<int>(policy())) + m_hashValue;
}

void CookieFilterManager::markChanged()
{
    m_domainIndex.reset();
    // Set before compileCollection, so that a compile that asks for ruleListHash gets the new one.
    m_hashValue = shortestRealText(cookieStoreTime());
    m_user.settings().setValue(m_hashValue, FilterManager::kHashValueKey);
    // Called even when there is no collection, with an empty dictionary in its place.
    m_user.filters().compileCollection(cookieRuleCollection().value_or(platform::Dictionary {}));
    // The engine's rules act on loads; the cleaner applies the changed rules to website data, and
    // only where the user already has a web storage.
    if (LoadingStores::shared().hasWebStorage(m_user))
        LoadingStores::shared().webStorage(m_user).startCookieCleaner();
}

// MARK: Import

bool CookieFilterManager::importCookieFilters(const platform::Data* data, bool merge)
{
    if (!data)
        return false;
    auto root = platform::parsePropertyList(*data);
    if (!root || !isRecords(*root))
        return false;
    // Everything is brought into the current form before the stored collections are touched; the
    // refusals above leave them unchanged.
    platform::Array normalized;
    for (auto& element : *root->array())
        normalized.emplace_back(normalizedCollection(*element.dictionary()));
    if (!merge) {
        m_cookieCollections = std::move(normalized);
        rulesDidChange();
        return true;
    }
    for (auto& element : normalized) {
        auto& imported = *element.dictionary();
        auto* title = platform::find(imported, "title");
        if (!title || !title->string())
            continue;
        // Collections are paired by exact title. The imported one is already normalized, so a
        // "_FM_" title is compared by its interface text.
        auto found = std::ranges::find_if(m_cookieCollections, [&](const platform::Value& stored) {
            auto* storedTitle = stored.dictionary() ? platform::find(*stored.dictionary(), "title") : nullptr;
            return storedTitle && storedTitle->string() && *storedTitle->string() == *title->string();
        });
        if (found == m_cookieCollections.end()) {
            // Taken over whole, with its switches. A later imported collection of the same title
            // then finds this one and is merged into it.
            m_cookieCollections.push_back(element);
            continue;
        }
        auto* importedRules = rulesOfCollection(imported);
        if (!importedRules)
            continue;
        auto& target = *found->dictionary();
        auto& childs = target["childs"];
        if (!isRecords(childs))
            childs = platform::Array {};
        for (auto& rule : *importedRules) {
            auto* domain = platform::find(*rule.dictionary(), "domain");
            if (!domain || !domain->string())
                continue;
            // A stored rule wins over an imported one with the same domain text: if "a.com" is
            // stored as accepting and imported as blocking, it stays accepting. Rules added in
            // this loop are seen too, so a domain repeated in the import is added once.
            bool present = std::ranges::any_of(*childs.array(), [&](const platform::Value& stored) {
                auto* storedDomain = platform::find(*stored.dictionary(), "domain");
                return storedDomain && storedDomain->string() && *storedDomain->string() == *domain->string();
            });
            if (!present)
                childs.array()->push_back(rule);
        }
    }
    rulesDidChange();
    return true;
}

// MARK: iCloud

iCloudSyncModeType CookieFilterManager::iCloudSyncMode() const
{
    auto& settings = m_user.settings();
    // The general iCloud switch comes first; the mode for cookie filters counts only while it is
    // on.
    return settings.iCloudEnabled() ? settings.iCloudSyncCookieFilters() : iCloudSyncModeType::off;
}

void CookieFilterManager::setICloudSyncMode(iCloudSyncModeType mode)
{
    m_user.settings().setValue(static_cast<int>(mode), "iCloudSyncCookieFilters");
}

std::optional<platform::Data> CookieFilterManager::exportData() const
{
    return PropertyList::data(platform::Value(m_cookieCollections));
}

void CookieFilterManager::importFromICloud(const platform::Data& data, double modificationTime, bool merge)
{
    // Held across importCookieFilters, whose save would otherwise stamp the present time over
    // modificationTime and schedule an export.
    m_iCloudExportLock = true;
    m_lastModification = modificationTime;
    writeModificationDate();
    importCookieFilters(&data, merge);
    m_iCloudExportLock = false;
}

void CookieFilterManager::setLastModification(double time)
{
    // Writes only the date file. Going through saveCollections would count as a change and
    // schedule another export.
    m_lastModification = time;
    writeModificationDate();
}

void CookieFilterManager::exportToICloud()
{
    // Checked when the timer fires, so switching the sync off after an edit still stops the
    // export.
    if (iCloudSyncMode() != iCloudSyncModeType::on)
        return;
    auto data = exportData();
    auto* manager = data ? m_user.icloudManager() : nullptr;
    if (!manager)
        return;
    std::weak_ptr<CookieFilterManager*> weak = m_anchor;
    manager->writeFile(manager->userFilePrefix() + std::string(kICloudFileName), *data, m_lastModification,
        [weak](std::optional<double> modificationTime) {
            // The write may finish after the manager is gone. A reported time replaces the local
            // one; without one, the local time stays as it was.
            auto anchor = weak.lock();
            if (anchor && modificationTime)
                (*anchor)->setLastModification(*modificationTime);
        });
}

} // namespace vu
