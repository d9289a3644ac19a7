#include "platform/web/ContentRuleListStore.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/URL.h"
#include "platform/runloop/RunLoop.h"
#include "platform/security/Digest.h"
#include "platform/web/WebEngine.h"
#include "platform/web/WebKitError.h"

#include <algorithm>

namespace platform {

static constexpr std::string_view kFilePrefix = "ContentRuleList-";
// Marks a name made of the identifier's digest (never in a percent-encoded one).
static constexpr std::string_view kDigestMarker = "~";
static constexpr std::string_view kIdentifierExtension = ".identifier";

static std::unexpected<Error> lookUpError()
{
    return std::unexpected(
        makeWebViewError(WebViewErrorCode::ContentRuleListStoreLookUpFailed, "Rule list lookup failed: Unspecified error during lookup."));
}

std::shared_ptr<ContentRuleListStore> ContentRuleListStore::storeWithFolder(std::filesystem::path folder)
{
    // What saves killed in the middle left behind.
    removeStaleTemporaryFiles(folder);
    return std::shared_ptr<ContentRuleListStore>(new ContentRuleListStore(std::move(folder)));
}

std::filesystem::path ContentRuleListStore::fileForIdentifier(const std::string& identifier) const
{
    auto name = std::string(kFilePrefix) + percentEncode(identifier, URLCharacterSet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"));
    if (name.size() <= kMaximumAtomicFileNameBytes)
        return m_folder / name;
    // Percent-encoded, a letter of two or three bytes takes six or nine: such a list is named by
    // its identifier's digest, and the identifier kept beside it, for the list of identifiers.
    return m_folder / (std::string(kFilePrefix) + std::string(kDigestMarker) + hexString(sha256(identifier)));
}

std::filesystem::path ContentRuleListStore::identifierFileFor(const std::filesystem::path& listFile)
{
    return listFile.string() + std::string(kIdentifierExtension);
}

Expected<std::shared_ptr<const ContentRuleList>> ContentRuleListStore::store(
    std::shared_ptr<const ContentRuleList> list)
{
    std::error_code error;
    std::filesystem::create_directories(m_folder, error);
    auto file = fileForIdentifier(list->identifier());
    auto written = writeFileAtomically(file, list->encodedContentRuleList());
    if (written && file.filename().string().starts_with(std::string(kFilePrefix) + std::string(kDigestMarker)))
        written = writeFileAtomically(identifierFileFor(file), list->identifier());
    if (!written)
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
        auto encoded = std::string_view(name).substr(kFilePrefix.size());
        if (encoded.starts_with(kDigestMarker)) {
            // A list named by its digest counts when its identifier is kept beside it.
            if (encoded.ends_with(kIdentifierExtension))
                continue;
            auto identifier = readFile(identifierFileFor(entry->path()));
            if (identifier && fileForIdentifier(std::string(identifier->begin(), identifier->end())) == entry->path())
                identifiers.emplace_back(identifier->begin(), identifier->end());
            continue;
        }
        if (auto identifier = percentDecode(encoded))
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
    auto file = fileForIdentifier(identifier);
    std::filesystem::remove(identifierFileFor(file), error);
    if (!std::filesystem::remove(file, error))
        failure = makeWebViewError(WebViewErrorCode::ContentRuleListStoreRemoveFailed, "Rule list removal failed: Unspecified error during remove.");
    m_loaded.erase(identifier);
    RunLoop::main().post([failure = std::move(failure), completion = std::move(completion)] {
        if (completion)
            completion(failure);
    });
}

} // namespace platform
