#include "models/filters/ListRuleCache.h"

#include "foundation/text/FileNames.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/runloop/ProcessQuit.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/security/Digest.h"

#include <fmt/format.h>

namespace vu {

namespace {

    double cacheTime() { return platform::Date::now().timeIntervalSinceReferenceDate(); }

    // A list's rules leave memory on a worker: freeing a million of them held the main loop.
    void letGo(ListRuleCache::Rules rules)
    {
        if (rules)
            platform::WorkerPool::shared().dispatch([rules = std::move(rules)] { });
    }

} // namespace

ListRuleCache::ListRuleCache(std::optional<std::filesystem::path> folder)
    : m_folder(std::move(folder))
    , m_anchor(std::make_shared<ListRuleCache*>(this))
{
}

ListRuleCache::~ListRuleCache() = default;

std::string ListRuleCache::fileName(std::string_view listId)
{
    auto name = std::string(kFilePrefix) + sanitizedFileName(listId) + std::string(kFileExtension);
    if (name.size() <= platform::kMaximumAtomicFileNameBytes)
        return name;
    // A list's id holds its title, which may be long, and in a script of two or three bytes a
    // letter: such a name is the id's digest instead, which no plain name can look like.
    return std::string(kFilePrefix) + "~" + platform::hexString(platform::sha256(listId)) + std::string(kFileExtension);
}

std::string ListRuleCache::digestFileName(std::string_view listId)
{
    auto name = fileName(listId);
    name.resize(name.size() - kFileExtension.size());
    name += kDigestExtension;
    if (name.size() <= platform::kMaximumAtomicFileNameBytes)
        return name;
    return std::string(kFilePrefix) + "~" + platform::hexString(platform::sha256(listId)) + std::string(kDigestExtension);
}

namespace {

    // The digest file's text: the rules' digest and the size of the rule file written with them.
    std::string digestText(std::string_view digest, std::uintmax_t ruleFileSize)
    {
        return fmt::format("{} {}\n", digest, ruleFileSize);
    }

} // namespace

bool ListRuleCache::holdsRules(const std::filesystem::path& folder, std::string_view listId, std::string_view digest)
{
    std::error_code error;
    auto size = std::filesystem::file_size(folder / fileName(listId), error);
    if (error)
        return false;
    auto kept = platform::readFile(folder / digestFileName(listId), 1024);
    return kept && std::string_view(reinterpret_cast<const char*>(kept->data()), kept->size()) == digestText(digest, size);
}

platform::Expected<void> ListRuleCache::writeRules(const std::filesystem::path& folder, std::string_view listId,
    std::span<const FilterRule> rules, const std::optional<std::string>& digest, const std::function<bool()>& shouldStop)
{
    auto file = folder / fileName(listId);
    auto digestFile = folder / digestFileName(listId);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::filesystem::remove(digestFile, error);
    auto written = writeFilterRuleFile(file, rules, shouldStop);
    if (!written || !digest)
        return written;
    auto size = std::filesystem::file_size(file, error);
    // Without its digest the file is only written again at the next start.
    if (!error)
        (void)platform::writeFileAtomically(digestFile, digestText(*digest, size));
    return written;
}

std::optional<std::filesystem::path> ListRuleCache::fileURL(std::string_view listId) const
{
    if (!m_folder)
        return std::nullopt;
    return *m_folder / fileName(listId);
}

ListRuleCache::Rules ListRuleCache::cached(std::string_view listId)
{
    auto found = m_rules.find(listId);
    if (found == m_rules.end())
        return nullptr;
    m_lastAccess.insert_or_assign(std::string(listId), cacheTime());
    return found->second;
}

ListRuleCache::Rules ListRuleCache::pendingWrite(std::string_view listId) const
{
    auto pending = m_pendingWrites.find(listId);
    return pending == m_pendingWrites.end() ? nullptr : pending->second;
}

ListRuleCache::Rules ListRuleCache::readRules(const std::filesystem::path& file, const std::function<bool()>& isGivenUp)
{
    // Each record is read and let go in turn: a large list's dictionaries all at once took far
    // more memory than its rules.
    FilterRules rules;
    bool isRecords = true;
    auto read = platform::readPropertyListFileElements(file, [&](platform::Value element, std::size_t count) {
        auto* record = element.dictionary();
        isRecords = isRecords && record;
        if (!isRecords)
            return;
        if (rules.empty())
            rules.reserve(count);
        rules.push_back(FilterRule::fromRecord(*record));
    }, isGivenUp);
    if (!read || !isRecords)
        return nullptr;
    return std::make_shared<const FilterRules>(std::move(rules));
}

ListRuleCache::Rules ListRuleCache::readFile(std::string_view listId) const
{
    if (auto pending = pendingWrite(listId))
        return pending;
    auto file = fileURL(listId);
    return file ? readRules(*file) : nullptr;
}

void ListRuleCache::readFileLater(std::string_view listId, std::function<void(Rules)> completion)
{
    auto file = fileURL(listId);
    if (!file) {
        platform::RunLoop::main().post([completion = std::move(completion)] { completion(nullptr); });
        return;
    }
    m_files.dispatch([file = *file, listId = std::string(listId), weak = std::weak_ptr(m_anchor),
                         completion = std::move(completion)]() mutable {
        auto isGivenUp = [&weak] { return weak.expired() || platform::isProcessQuitting(); };
        auto rules = readRules(file, isGivenUp);
        // Nobody waits for a read given up: what it read would be half a list.
        if (!rules && isGivenUp())
            return;
        platform::RunLoop::main().post([rules = std::move(rules), listId, weak, completion = std::move(completion)] {
            auto anchor = weak.lock();
            if (!anchor)
                return;
            // A write asked for before failed (its report came first): the file is stale, and the
            // rules it did not take are the list's.
            auto& cache = **anchor;
            completion(cache.m_failedWrites.contains(listId) ? cache.pendingWrite(listId) : rules);
        });
    });
}

void ListRuleCache::cache(std::string_view listId, Rules rules)
{
    if (auto found = m_rules.find(listId); found != m_rules.end())
        letGo(std::exchange(found->second, std::move(rules)));
    else
        m_rules.emplace(std::string(listId), std::move(rules));
    m_lastAccess.insert_or_assign(std::string(listId), cacheTime());
    startEviction();
}

void ListRuleCache::writeFile(std::string_view listId, Rules rules, bool withDigest)
{
    if (!m_folder || !rules)
        return;
    m_pendingWrites.insert_or_assign(std::string(listId), rules);
    m_files.dispatch([folder = *m_folder, rules, listId = std::string(listId), withDigest, weak = std::weak_ptr(m_anchor)] {
        auto digest = withDigest ? std::optional(filterRulesDigest(*rules)) : std::nullopt;
        bool isWritten = writeRules(folder, listId, *rules, digest).has_value();
        platform::RunLoop::main().post([written = rules.get(), isWritten, listId, weak] {
            auto anchor = weak.lock();
            if (!anchor)
                return;
            auto& cache = **anchor;
            auto found = cache.m_pendingWrites.find(listId);
            // A later write of the list is still on its way: its rules stay.
            if (found == cache.m_pendingWrites.end() || found->second.get() != written)
                return;
            // The file kept what it held before: the rules stay in memory, or they would be lost.
            if (!isWritten) {
                cache.m_failedWrites.insert(listId);
                return;
            }
            cache.m_failedWrites.erase(listId);
            letGo(std::move(found->second));
            cache.m_pendingWrites.erase(found);
        });
    });
}

void ListRuleCache::remove(std::string_view listId)
{
    if (auto found = m_rules.find(listId); found != m_rules.end()) {
        letGo(std::move(found->second));
        m_rules.erase(found);
    }
    if (auto found = m_lastAccess.find(listId); found != m_lastAccess.end())
        m_lastAccess.erase(found);
    if (auto found = m_pendingWrites.find(listId); found != m_pendingWrites.end()) {
        letGo(std::move(found->second));
        m_pendingWrites.erase(found);
    }
    if (auto found = m_failedWrites.find(listId); found != m_failedWrites.end())
        m_failedWrites.erase(found);
    if (m_folder) {
        m_files.dispatch([folder = *m_folder, listId = std::string(listId)] {
            std::error_code error;
            std::filesystem::remove(folder / digestFileName(listId), error);
            std::filesystem::remove(folder / fileName(listId), error);
        });
    }
}

void ListRuleCache::purge()
{
    if (!m_folder)
        return;
    m_evictionTimer.reset();
    for (auto& [identifier, rules] : m_rules)
        letGo(std::move(rules));
    m_rules.clear();
    m_lastAccess.clear();
}

void ListRuleCache::startEviction()
{
    if (m_evictionTimer || !m_folder)
        return;
    m_evictionTimer = platform::RunLoop::main().scheduleRepeatingTimer(
        platform::RunLoop::Duration(kEvictionInterval), [this] { evictIdleEntries(); });
}

void ListRuleCache::evictIdleEntries()
{
    auto time = cacheTime();
    for (auto entry = m_rules.begin(); entry != m_rules.end();) {
        auto access = m_lastAccess.find(entry->first);
        if (access == m_lastAccess.end() || time - access->second <= kIdleLifetime) {
            ++entry;
            continue;
        }
        m_lastAccess.erase(access);
        letGo(std::move(entry->second));
        entry = m_rules.erase(entry);
    }
    if (m_rules.empty())
        m_evictionTimer.reset();
}

} // namespace vu
