// Compiling collections into the web engine's rule lists, the rule lists of each page, and the
// procedural filters that pages run by script.

#include "models/filters/FilterManager.h"

#include "models/filters/ContentBlockerRules.h"
#include "models/filters/CookieRuleSource.h"
#include "foundation/storage/MultiCompletionHandler.h"
#include "foundation/storage/PropertyList.h"
#include "foundation/text/JavaScriptLiteral.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/web/ContentRuleListStore.h"
#include "platform/web/UserContentController.h"
#include "users/Settings.h"
#include "users/User.h"

#include <fmt/format.h>

#include <array>

namespace vu {

namespace {

    constexpr std::array<double, 3> kProceduralRunDelays { 0.2, 0.5, 0.75 };

    const std::string* ruleListTextMember(const platform::Dictionary& record, std::string_view key)
    {
        auto* value = platform::find(record, key);
        return value ? value->string() : nullptr;
    }

    bool isEnabledCollection(const platform::Dictionary& record)
    {
        auto* enabled = platform::find(record, "enabled");
        return enabled && enabled->isBoolean() && enabled->boolValue();
    }

    constexpr std::string_view kCompilationErrorDomain = "FilterManager";
    constexpr int kSupersededCompilationCode = 1;

    platform::Error supersededCompilation(const std::string& identifier)
    {
        return platform::makeError(std::string(kCompilationErrorDomain), kSupersededCompilationCode,
            fmt::format("the compilation of \"{}\" came to nothing: its list was removed", identifier));
    }

} // namespace

bool FilterManager::isSupersededCompilation(const std::optional<platform::Error>& error)
{
    return error && error->domain == kCompilationErrorDomain && error->code == kSupersededCompilationCode;
}

void FilterManager::compileRuleList(std::optional<std::string> identifier, Rules rules, CompileCompletion completion)
{
    // Without a store nothing is compiled, and nothing would ever report: the caller hears so now.
    if (!identifier || !rules || !m_ruleListStore) {
        if (completion)
            completion(nullptr, std::nullopt);
        return;
    }
    // Compilations of one list may overlap (its rules switched on and straight off again): the
    // store keeps what the last one asked for, whichever ends last.
    auto& newest = m_newestCompilations[*identifier];
    auto generation = ++newest.generation;
    newest.isRemoval = false;
    newest.hasEnded = false;
    // The engine's forms stay for the new text, which compiles only the pieces it does not share
    // with the old one.
    m_ruleListStore->removeContentRuleList(*identifier,
        [weak = weakManager(), identifier = *identifier, generation, rules = std::move(rules),
            completion = std::move(completion)](auto) {
            if (auto* manager = lock(weak))
                manager->compileRules(identifier, generation, rules, completion);
        },
        platform::ContentRuleListStore::EngineForms::keptForANewText);
}

void FilterManager::removeRuleList(const std::string& identifier)
{
    if (!m_ruleListStore)
        return;
    auto& newest = m_newestCompilations[identifier];
    ++newest.generation;
    newest.isRemoval = true;
    m_ruleListStore->removeContentRuleList(identifier, {});
    // No compilation will end for those that waited for the newest: their list is gone.
    for (auto& waiting : std::exchange(newest.waiting, {}))
        waiting(nullptr, supersededCompilation(identifier));
}

bool FilterManager::isSuperseded(std::string_view identifier, std::uint64_t generation) const
{
    auto newest = m_newestCompilations.find(identifier);
    return newest != m_newestCompilations.end() && newest->second.generation != generation;
}

void FilterManager::compilationDidEnd(const std::string& identifier, std::uint64_t generation, RuleList list,
    std::optional<platform::Error> error, CompileCompletion completion)
{
    auto& newest = m_newestCompilations[identifier];
    if (newest.generation != generation) {
        // Superseded: what it made was not kept. Its caller hears what the newest compilation of
        // the list made, once that ends (the store's list when it ended before); after a removal,
        // nothing.
        if (!completion)
            return;
        if (newest.isRemoval)
            completion(nullptr, supersededCompilation(identifier));
        else if (!newest.hasEnded)
            newest.waiting.push_back(std::move(completion));
        else
            m_ruleListStore->lookUpContentRuleList(identifier,
                [completion = std::move(completion)](platform::Expected<RuleList> kept) { completion(kept ? *kept : nullptr, std::nullopt); });
        return;
    }
    newest.hasEnded = true;
    auto waiting = std::exchange(newest.waiting, {});
    if (completion)
        completion(list, error);
    for (auto& older : waiting)
        older(list, error);
}

void FilterManager::compileRules(
    const std::string& identifier, std::uint64_t generation, const Rules& rules, CompileCompletion completion)
{
    m_waitingCompilations.push_back({ identifier, generation, rules, std::move(completion) });
    startWaitingCompilations();
}

void FilterManager::startWaitingCompilations()
{
    while (m_compilationsUnderWay < kMostCompilationsUnderWay && !m_waitingCompilations.empty()) {
        auto [identifier, generation, rules, completion] = std::move(m_waitingCompilations.front());
        m_waitingCompilations.pop_front();
        ++m_compilationsUnderWay;
        // The next compilation starts at once; only the caller may wait for a newer one.
        auto ended = [weak = weakManager(), identifier, generation, completion = std::move(completion)](
                         RuleList list, std::optional<platform::Error> error) {
            auto* manager = lock(weak);
            if (!manager) {
                if (completion)
                    completion(std::move(list), std::move(error));
                return;
            }
            --manager->m_compilationsUnderWay;
            manager->startWaitingCompilations();
            manager->compilationDidEnd(identifier, generation, std::move(list), std::move(error), completion);
        };
        // The rules of a large list make some MiB of text: a worker writes it.
        platform::WorkerPool::shared().dispatch([weak = weakManager(), identifier = std::move(identifier), generation,
                                                    rules = std::move(rules), ended = std::move(ended)]() mutable {
            auto generated = contentBlockerJSON(*rules);
            rules.reset();
            platform::RunLoop::main().post([weak, identifier = std::move(identifier), generation,
                                               generated = std::move(generated), ended = std::move(ended)]() mutable {
                if (auto* manager = lock(weak))
                    manager->compileJSON(identifier, generation, std::move(generated), std::move(ended));
            });
        });
    }
}

void FilterManager::compileJSON(
    const std::string& identifier, std::uint64_t generation, ContentBlockerRules generated, CompileCompletion completion)
{
    // A newer compilation or a removal came meanwhile: this one's list would not be kept.
    if (isSuperseded(identifier, generation)) {
        completion(nullptr, std::nullopt);
        return;
    }
    if (generated.skippedCount)
        fmt::print("FilterManager: {} of the rules of \"{}\" are left out: the web engine cannot take them\n",
            generated.skippedCount, identifier);
    if (generated.json == "[]") {
        // No list: the engine's forms of the earlier ones go.
        m_ruleListStore->removeContentRuleList(identifier, {});
        completion(nullptr, std::nullopt);
        return;
    }
    m_ruleListStore->compileContentRuleList(identifier, std::move(generated.json),
        [weak = weakManager(), identifier, generation, completion = std::move(completion)](
            platform::Expected<RuleList> result) {
            auto* manager = lock(weak);
            if (!manager)
                return;
            // The store kept nothing of a superseded one: the newer compilation or removal decides.
            bool isSuperseded = manager->isSuperseded(identifier, generation);
            completion(result ? *result : nullptr, result ? std::nullopt : std::optional(result.error()));
            if (isSuperseded || !lock(weak))
                return;
            if (!result)
                fmt::print("{}\n", result.error().message);
            else
                manager->renewHashValue();
            manager->resetProceduralFilters(identifier);
        });
}

void FilterManager::compileCollection(const platform::Dictionary& collection, CompileCompletion completion)
{
    ensureContentsLoaded();
    auto* identifier = ruleListTextMember(collection, "id");
    auto name = identifier ? std::optional(*identifier) : std::nullopt;
    // The records are still being read: the collection as it is once they are in is compiled.
    if (!m_isLoaded && identifier) {
        whenLoaded([weak = weakManager(), identifier = *identifier, completion = std::move(completion)]() mutable {
            auto* manager = lock(weak);
            if (!manager)
                return;
            for (auto* collections : { &manager->m_customCollections, &manager->m_listCollections }) {
                for (auto& element : *collections) {
                    auto* record = element.dictionary();
                    auto* id = record ? ruleListTextMember(*record, "id") : nullptr;
                    if (id && *id == identifier) {
                        auto current = *record;
                        manager->compileCollection(current, std::move(completion));
                        return;
                    }
                }
            }
            if (completion)
                completion(nullptr, std::nullopt);
        });
        return;
    }
    if (auto* filters = platform::find(collection, "filters"); filters && isRecords(*filters)) {
        noteMainLoopRecords(filters->array()->size());
        compileRuleList(std::move(name), std::make_shared<const FilterRules>(filterRulesFromRecords(*filters->array())),
            std::move(completion));
        return;
    }
    // A group that keeps its rules apart is compiled from them, read from its rule file below when
    // no one holds them.
    if (auto rules = identifier && keptRulesOfGroup(collection) ? heldGroupRules(*identifier) : nullptr) {
        compileRuleList(std::move(name), std::move(rules), std::move(completion));
        return;
    }
    loadListFilters(identifier ? std::string_view(*identifier) : std::string_view("-"), true,
        [weak = weakManager(), name = std::move(name), completion = std::move(completion)](Rules rules) mutable {
            if (auto* manager = lock(weak))
                manager->compileRuleList(std::move(name), std::move(rules), std::move(completion));
        });
}

std::string FilterManager::pageRuleListKey(bool applyFilters, bool mustLoadImages)
{
    // The key names the collections, not their records: it is the same before they are read.
    ensureContentsLoaded();
    auto& settings = m_user.settings();
    bool filtersOn = applyFilters && settings.filtersEnabled();
    bool imagesBlocked = !mustLoadImages && !settings.showImages();
    auto* cookies = CookieRuleSource::forUser(m_user);
    std::string key = filtersOn ? hashValue() : "_";
    key += imagesBlocked ? "-I-" : "-_-";
    key += cookies ? cookies->ruleListHash() : std::string();
    if (!filtersOn)
        return key;
    for (auto& element : m_customCollections) {
        auto& group = *element.dictionary();
        auto* filters = platform::find(group, "filters");
        bool hasRules = (filters && isRecords(*filters)) || keptRulesOfGroup(group);
        if (!isEnabledCollection(group) || !hasRules)
            continue;
        auto* identifier = ruleListTextMember(group, "id");
        key += "-" + (identifier ? *identifier : std::string()) + "0";
    }
    for (auto& element : m_listCollections) {
        auto& list = *element.dictionary();
        auto* count = platform::find(list, "filtersCount");
        if (!isEnabledCollection(list) || !count || !count->isInteger())
            continue;
        auto* identifier = ruleListTextMember(list, "id");
        key += fmt::format("-{}{}", identifier ? *identifier : std::string(), count->integerValue());
    }
    return key;
}

void FilterManager::ruleListsForPage(bool applyFilters, bool mustLoadImages, std::string_view currentKey,
    std::weak_ptr<platform::UserContentController> controller, std::function<void(std::string)> completion)
{
    // A page never loads before the filters it must run with: it waits for the files' contents
    // (their rule lists are compiled; the groups' records may come later), and for a rule switched
    // or edited in the editor (the edit is made off the main loop), without holding the main loop.
    if (!m_areContentsLoaded || !m_groupEdits.empty()) {
        auto askAgain = [weak = weakManager(), applyFilters, mustLoadImages, currentKey = std::string(currentKey),
                            controller = std::move(controller), completion = std::move(completion)]() mutable {
            if (auto* manager = lock(weak))
                manager->ruleListsForPage(
                    applyFilters, mustLoadImages, currentKey, std::move(controller), std::move(completion));
            else if (completion)
                completion({});
        };
        if (!m_areContentsLoaded)
            whenContentsRead(std::move(askAgain));
        else
            whenGroupEditsLanded(std::move(askAgain));
        return;
    }
    auto key = pageRuleListKey(applyFilters, mustLoadImages);
    if (key == currentKey) {
        if (completion)
            completion(key);
        return;
    }
    m_resultHandlers.push_back([controller = std::move(controller), completion = std::move(completion)](
                                   bool apply, const std::string& key, const RuleLists& lists) {
        if (auto contentController = controller.lock(); apply && contentController) {
            contentController->removeAllContentRuleLists();
            for (auto& list : lists)
                contentController->addContentRuleList(list);
        }
        if (completion)
            completion(key);
    });
    if (m_resultHandlers.size() > 1)
        return;
    auto& settings = m_user.settings();
    collectRuleLists(key, applyFilters && settings.filtersEnabled(), !mustLoadImages && !settings.showImages());
}

void FilterManager::collectRuleLists(const std::string& key, bool filtersOn, bool imagesBlocked)
{
    std::vector<platform::Dictionary> collections;
    if (filtersOn) {
        // Copies of records (a group that keeps its rules apart holds none of them here).
        for (auto& element : m_customCollections) {
            auto* filters = platform::find(*element.dictionary(), "filters");
            noteMainLoopRecords(filters ? filters->size() : 0);
            collections.push_back(*element.dictionary());
        }
        for (auto& element : m_listCollections)
            collections.push_back(*element.dictionary());
    }
    if (imagesBlocked)
        collections.push_back(blockImageCollection());
    if (auto* cookies = CookieRuleSource::forUser(m_user)) {
        if (auto collection = cookies->cookieRuleCollection())
            collections.push_back(std::move(*collection));
    }
    if (collections.empty()) {
        deliverRuleListResults(true, key, {});
        return;
    }

    auto results = std::make_shared<RuleLists>();
    auto counter = std::make_shared<MultiCompletionHandler>(
        static_cast<int>(collections.size()), [weak = weakManager(), key, results] {
            if (auto* manager = lock(weak))
                manager->deliverRuleListResults(true, key, *results);
        });
    // Lookups and compilations report on the main loop; each hands its list on there.
    auto handOn = [results, counter](RuleList list) {
        platform::RunLoop::main().post([results, counter, list = std::move(list)] {
            if (list)
                results->push_back(list);
            counter->operationCompleted();
        });
    };
    for (auto& collection : collections) {
        if (collection.empty() || !isEnabledCollection(collection)) {
            counter->operationCompleted();
            continue;
        }
        auto* identifier = ruleListTextMember(collection, "id");
        // Without a store nothing can be looked up or compiled: the collection brings no list.
        if (!identifier || !m_ruleListStore) {
            handOn(nullptr);
            continue;
        }
        m_ruleListStore->lookUpContentRuleList(
            *identifier, [weak = weakManager(), collection, handOn](platform::Expected<RuleList> found) {
                if (found) {
                    handOn(*found);
                    return;
                }
                auto* manager = lock(weak);
                if (!manager)
                    return;
                manager->compileCollection(
                    collection, [handOn](RuleList list, std::optional<platform::Error>) { handOn(list); });
            });
    }
}

void FilterManager::deliverRuleListResults(bool apply, const std::string& key, const RuleLists& lists)
{
    auto handlers = std::exchange(m_resultHandlers, {});
    // Every web view that waited for this run gets its lists, not just the first: the key each
    // records must describe what it has.
    for (auto& handler : handlers)
        handler(apply, key, lists);
}

// Procedural filters.

void FilterManager::resetProceduralFilters(std::optional<std::string_view> listId)
{
    ensureLoaded();
    if (listId && !indexOfCollection(*listId))
        return;
    // A table being built from the lists as they were is built again.
    ++m_proceduralGeneration;
    if (m_proceduralFilters.isEmpty())
        return;
    m_proceduralFilters.clear();
    if (auto file = fileURL(ProceduralFilterTable::kFileName))
        m_proceduralFilters.write(*file);
}

std::vector<std::string> FilterManager::proceduralListIds() const
{
    std::vector<std::string> identifiers;
    for (auto& element : m_listCollections) {
        auto& list = *element.dictionary();
        if (!isEnabledCollection(list))
            continue;
        auto* identifier = ruleListTextMember(list, "id");
        identifiers.push_back(identifier ? *identifier : std::string("-"));
    }
    return identifiers;
}

void FilterManager::finishProceduralBuild(const std::vector<Rules>& rules)
{
    m_proceduralFilters.beginBuild();
    for (auto& listRules : rules) {
        if (!listRules)
            continue;
        noteMainLoopRecords(listRules->size());
        m_proceduralFilters.addRules(*listRules);
    }
    if (auto file = fileURL(ProceduralFilterTable::kFileName))
        m_proceduralFilters.write(*file);
}

const std::vector<std::string>* FilterManager::proceduralFiltersForURL(const platform::URL& address)
{
    if (!ensureLoaded() || !m_user.settings().filtersEnabled())
        return nullptr;
    auto host = address.host();
    if (!host || host->empty())
        return nullptr;
    if (!m_proceduralFilters.isBuilt()) {
        std::vector<Rules> rules;
        for (auto& identifier : proceduralListIds())
            rules.push_back(listFilters(identifier, false));
        finishProceduralBuild(rules);
    }
    return m_proceduralFilters.selectorsForHost(*host);
}

void FilterManager::buildProceduralFiltersLater()
{
    auto identifiers = proceduralListIds();
    auto generation = m_proceduralGeneration;
    auto rules = std::make_shared<std::vector<Rules>>(identifiers.size());
    // Once every list's rules are read: the table is built from them on a worker, since a large
    // list holds a million, and taken in on the main loop unless the lists changed meanwhile.
    auto finish = [weak = weakManager(), generation, rules] {
        // The rules go with the worker, which lets them go too.
        platform::WorkerPool::shared().dispatch([weak, generation, lists = std::move(*rules)]() mutable {
            ProceduralFilterTable table;
            table.beginBuild();
            for (auto& listRules : lists) {
                if (listRules)
                    table.addRules(*listRules);
            }
            lists = {};
            platform::RunLoop::main().post([weak, generation, table = std::move(table)]() mutable {
                auto* manager = lock(weak);
                if (!manager)
                    return;
                // The lists changed while their rules were read: read them again.
                if (generation != manager->m_proceduralGeneration) {
                    manager->buildProceduralFiltersLater();
                    return;
                }
                if (!manager->m_proceduralFilters.isBuilt()) {
                    manager->m_proceduralFilters = std::move(table);
                    if (auto file = manager->fileURL(ProceduralFilterTable::kFileName))
                        manager->m_proceduralFilters.write(*file);
                }
                for (auto& waiting : std::exchange(manager->m_proceduralWaiting, {}))
                    waiting();
            });
        });
    };
    if (identifiers.empty()) {
        finish();
        return;
    }
    auto counter = std::make_shared<MultiCompletionHandler>(static_cast<int>(identifiers.size()), std::move(finish));
    for (std::size_t position = 0; position < identifiers.size(); ++position) {
        loadListFilters(identifiers[position], false, [rules, position, counter](Rules listRules) {
            (*rules)[position] = std::move(listRules);
            counter->operationCompleted();
        });
    }
}

std::optional<std::string> FilterManager::proceduralFilterScript(const platform::URL& address)
{
    auto* selectors = proceduralFiltersForURL(address);
    if (!selectors || selectors->empty())
        return std::nullopt;
    std::string script;
    for (auto& selector : *selectors) {
        script += javaScriptCall("applyFilter", { selector });
        script += ';';
    }
    return script;
}

void FilterManager::applyProceduralFilters(
    const platform::URL& address, std::function<void(const std::string&)> evaluate)
{
    if (!m_isLoaded) {
        whenLoaded([weak = weakManager(), address, evaluate = std::move(evaluate)]() mutable {
            if (auto* manager = lock(weak))
                manager->applyProceduralFilters(address, std::move(evaluate));
        });
        return;
    }
    // The lists' rules are read off the main loop for a table to be built; the page waits for it.
    if (!m_proceduralFilters.isBuilt() && m_user.settings().filtersEnabled()) {
        m_proceduralWaiting.push_back([weak = weakManager(), address, evaluate = std::move(evaluate)]() mutable {
            if (auto* manager = lock(weak))
                manager->applyProceduralFilters(address, std::move(evaluate));
        });
        if (m_proceduralWaiting.size() == 1)
            buildProceduralFiltersLater();
        return;
    }
    auto script = proceduralFilterScript(address);
    if (!script || !evaluate)
        return;
    // Pages build their content while they load: the filters run again as it grows.
    std::erase_if(m_proceduralRuns, [](const auto& timer) { return !timer->isValid(); });
    for (auto delay : kProceduralRunDelays)
        m_proceduralRuns.push_back(platform::RunLoop::main().scheduleTimer(
            platform::RunLoop::Duration(delay), [evaluate, script = *script] { evaluate(script); }));
}

} // namespace vu
