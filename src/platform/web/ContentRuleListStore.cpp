#include "platform/web/ContentRuleListStore.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/URL.h"
#include "platform/runloop/RunLoop.h"
#include "platform/web/WebEngine.h"
#include "platform/web/WebKitError.h"

#include <algorithm>

namespace platform {

static constexpr std::string_view kFilePrefix = "ContentRuleList-";

static std::unexpected<Error> lookUpError()
{
    return std::unexpected(
        makeWebViewError(WebViewErrorCode::ContentRuleListStoreLookUpFailed, "Rule list lookup failed: Unspecified error during lookup."));
}

std::shared_ptr<ContentRuleListStore> ContentRuleListStore::storeWithFolder(std::filesystem::path folder)
{
    return std::shared_ptr<ContentRuleListStore>(new ContentRuleListStore(std::move(folder)));
}

std::filesystem::path ContentRuleListStore::fileForIdentifier(const std::string& identifier) const
{
    return m_folder / (std::string(kFilePrefix) + percentEncode(identifier, URLCharacterSet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_")));
}

Expected<std::shared_ptr<const ContentRuleList>> ContentRuleListStore::store(
    std::shared_ptr<const ContentRuleList> list)
{
    std::error_code error;
    std::filesystem::create_directories(m_folder, error);
    if (auto written = writeFileAtomically(fileForIdentifier(list->identifier()), list->encodedContentRuleList());
        !written)
        return std::unexpected(makeWebViewError(
            WebViewErrorCode::ContentRuleListStoreCompileFailed, "Rule list compilation failed: " + written.error().message));
    m_loaded[list->identifier()] = list;
    return list;
}

Expected<std::shared_ptr<const ContentRuleList>> ContentRuleListStore::lookUp(const std::string& identifier)
{
    if (auto loaded = m_loaded.find(identifier); loaded != m_loaded.end()) {
        if (auto list = loaded->second.lock())
            return list;
    }
    auto bytes = readFile(fileForIdentifier(identifier));
    // The store writes whole lists that compiled; anything else there is no list of its own.
    if (!bytes || bytes->empty() || bytes->front() != '[' || bytes->back() != ']')
        return lookUpError();
    auto list = ContentRuleList::compiledBefore(identifier, std::string(bytes->begin(), bytes->end()), m_folder);
    m_loaded[identifier] = list;
    return list;
}

void ContentRuleListStore::compileContentRuleList(std::string identifier, std::string source, ListCompletion completion)
{
    auto [first, last] = m_compilations.equal_range(identifier);
    for (auto running = first; running != last; ++running) {
        if (running->second.source == source) {
            running->second.waiting.push_back(std::move(completion));
            return;
        }
    }
    auto list = ContentRuleList::compile(identifier, source, m_folder);
    if (!list) {
        RunLoop::main().post([result = std::move(list), completion = std::move(completion)] {
            if (completion)
                completion(result);
        });
        return;
    }
    m_compilations.emplace(identifier, Compilation { std::move(source), { std::move(completion) } });
    WebEngine::defaultEngine()->compileContentRuleList(
        *list, m_folder, [weakThis = weak_from_this(), list = *list](std::optional<Error> refused) {
            auto store = weakThis.lock();
            if (!store)
                return;
            const auto& identifier = list->identifier();
            const auto& source = list->encodedContentRuleList();
            if (refused) {
                store->compilationDidEnd(identifier, source,
                    std::unexpected(makeWebViewError(WebViewErrorCode::ContentRuleListStoreCompileFailed,
                        "Rule list compilation failed: " + refused->message)));
                return;
            }
            store->compilationDidEnd(identifier, source, store->store(list));
        });
}

void ContentRuleListStore::compilationDidEnd(
    const std::string& identifier, const std::string& source, Expected<std::shared_ptr<const ContentRuleList>> result)
{
    auto [first, last] = m_compilations.equal_range(identifier);
    auto running = std::find_if(first, last, [&](const auto& entry) { return entry.second.source == source; });
    if (running == last)
        return;
    auto waiting = std::move(running->second.waiting);
    m_compilations.erase(running);
    for (auto& completion : waiting) {
        if (completion)
            completion(result);
    }
}

void ContentRuleListStore::lookUpContentRuleList(std::string identifier, ListCompletion completion)
{
    auto result = lookUp(identifier);
    RunLoop::main().post([result = std::move(result), completion = std::move(completion)] {
        if (completion)
            completion(result);
    });
}

void ContentRuleListStore::getAvailableContentRuleListIdentifiers(std::function<void(std::vector<std::string>)> completion)
{
    std::vector<std::string> identifiers;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(m_folder, error), end; !error && entry != end; entry.increment(error)) {
        auto name = entry->path().filename().string();
        if (!name.starts_with(kFilePrefix))
            continue;
        if (auto identifier = percentDecode(std::string_view(name).substr(kFilePrefix.size())))
            identifiers.push_back(std::move(*identifier));
    }
    std::ranges::sort(identifiers);
    RunLoop::main().post([identifiers = std::move(identifiers), completion = std::move(completion)]() mutable {
        if (completion)
            completion(std::move(identifiers));
    });
}

void ContentRuleListStore::removeContentRuleList(std::string identifier, std::function<void(std::optional<Error>)> completion)
{
    std::optional<Error> failure;
    std::error_code error;
    if (!std::filesystem::remove(fileForIdentifier(identifier), error))
        failure = makeWebViewError(WebViewErrorCode::ContentRuleListStoreRemoveFailed, "Rule list removal failed: Unspecified error during remove.");
    m_loaded.erase(identifier);
    RunLoop::main().post([failure = std::move(failure), completion = std::move(completion)] {
        if (completion)
            completion(failure);
    });
}

} // namespace platform
