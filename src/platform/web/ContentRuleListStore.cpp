#include "platform/web/ContentRuleListStore.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/URL.h"
#include "platform/runloop/ProcessQuit.h"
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

static std::unexpected<Error> supersededError()
{
    return std::unexpected(makeWebViewError(WebViewErrorCode::ContentRuleListStoreCompileFailed,
        "Rule list compilation failed: a newer compilation or a removal of the list came after it."));
}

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

std::filesystem::path ContentRuleListStore::fileForIdentifier(const std::filesystem::path& folder, const std::string& identifier)
{
    auto name = std::string(kFilePrefix) + percentEncode(identifier, URLCharacterSet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"));
    if (name.size() <= kMaximumAtomicFileNameBytes)
        return folder / name;
    // Percent-encoded, a letter of two or three bytes takes six or nine: such a list is named by
    // its identifier's digest, and the identifier kept beside it, for the list of identifiers.
    return folder / (std::string(kFilePrefix) + std::string(kDigestMarker) + hexString(sha256(identifier)));
}

std::filesystem::path ContentRuleListStore::identifierFileFor(const std::filesystem::path& listFile)
{
    return listFile.string() + std::string(kIdentifierExtension);
}

Expected<std::shared_ptr<const ContentRuleList>> ContentRuleListStore::store(
    const std::filesystem::path& folder, std::shared_ptr<const ContentRuleList> list, const std::string& text)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    auto file = fileForIdentifier(folder, list->identifier());
    auto written = writeFileAtomically(file, text);
    if (written && file.filename().string().starts_with(std::string(kFilePrefix) + std::string(kDigestMarker)))
        written = writeFileAtomically(identifierFileFor(file), list->identifier());
    if (!written)
        return std::unexpected(makeWebViewError(
            WebViewErrorCode::ContentRuleListStoreCompileFailed, "Rule list compilation failed: " + written.error().message));
    return list;
}

Expected<std::shared_ptr<const ContentRuleList>> ContentRuleListStore::readList(
    const std::filesystem::path& folder, const std::string& identifier)
{
    auto file = fileForIdentifier(folder, identifier);
    // Once the process quits nobody takes the list: its file (some hundred MB for a large list's) is
    // not read, nor read on, while the workers are joined.
    auto bytes = readFile(file, kMaximumReadFileSize, [] { return isProcessQuitting(); });
    // The store writes whole lists that compiled; anything else there is no list of its own.
    if (!bytes || bytes->empty() || bytes->front() != '[' || bytes->back() != ']')
        return lookUpError();
    // Only the text's digest is kept: the list reads its text from the file when it is needed.
    auto digest = ContentRuleList::digestOf(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    return ContentRuleList::compiledBefore(identifier, std::move(digest), { folder, std::move(file) });
}

void ContentRuleListStore::compileContentRuleList(std::string identifier, std::string source, ListCompletion completion)
{
    auto [first, last] = m_compilations.equal_range(identifier);
    for (auto running = first; running != last; ++running) {
        if (!running->second.isSuperseded && *running->second.source == source) {
            running->second.waiting.push_back(std::move(completion));
            return;
        }
    }
    // An older compilation that ends after this one must not store its list over this one's.
    supersedeCompilations(identifier);
    auto ticket = ++m_nextTicket;
    auto text = std::make_shared<const std::string>(std::move(source));
    m_compilations.emplace(identifier, Compilation { text, ticket, { std::move(completion) } });
    // A list keeps its rules only for an engine that reads them: one that compiles the text into a
    // form of its own never does, and the rules of a large list take tens of MiB.
    bool keepsRules = !WebEngine::defaultEngine()->compilesContentRuleLists();
    // Reading a list of some MiB of JSON takes the better part of a second, and as much memory
    // again as its text many times over: a worker does it, one list at a time, while the files
    // are read and written beside it.
    m_compilationQueue.dispatch([weakThis = weak_from_this(), identifier = std::move(identifier), ticket,
                                    text = std::move(text), folder = m_folder, keepsRules]() mutable {
        auto list = ContentRuleList::compile(identifier, *text, { folder, fileForIdentifier(folder, identifier) }, keepsRules);
        text.reset();
        RunLoop::main().post([weakThis, identifier = std::move(identifier), ticket, list = std::move(list)]() mutable {
            if (auto store = weakThis.lock())
                store->compiled(identifier, ticket, std::move(list));
        });
    });
}

void ContentRuleListStore::supersedeCompilations(const std::string& identifier)
{
    auto [first, last] = m_compilations.equal_range(identifier);
    for (auto running = first; running != last; ++running)
        running->second.isSuperseded = true;
}

bool ContentRuleListStore::isSuperseded(const std::string& identifier, std::uint64_t ticket) const
{
    auto [first, last] = m_compilations.equal_range(identifier);
    auto running = std::find_if(first, last, [&](const auto& entry) { return entry.second.ticket == ticket; });
    return running != last && running->second.isSuperseded;
}

void ContentRuleListStore::compiled(
    const std::string& identifier, std::uint64_t ticket, Expected<std::shared_ptr<const ContentRuleList>> list)
{
    auto [first, last] = m_compilations.equal_range(identifier);
    auto running = std::find_if(first, last, [&](const auto& entry) { return entry.second.ticket == ticket; });
    // The engine is not asked for a list that would not be kept.
    if (!list || running == last || running->second.isSuperseded) {
        compilationDidEnd(identifier, ticket, std::move(list));
        return;
    }
    // The engine compiles the text, and the store keeps it, before the list is handed out.
    auto text = running->second.source;
    WebEngine::defaultEngine()->compileContentRuleList(*list, text, m_folder,
        [weakThis = weak_from_this(), list = *list, text, ticket](std::optional<Error> refused) {
            auto store = weakThis.lock();
            if (!store)
                return;
            if (refused || store->isSuperseded(list->identifier(), ticket)) {
                store->compilationDidEnd(list->identifier(), ticket,
                    refused ? std::unexpected(makeWebViewError(WebViewErrorCode::ContentRuleListStoreCompileFailed,
                                  "Rule list compilation failed: " + refused->message))
                            : Expected<std::shared_ptr<const ContentRuleList>>(list));
                return;
            }
            // A removal or a newer list asked for from now on is written after this one.
            store->m_files.dispatch([weakThis, list, text, ticket, folder = store->m_folder] {
                auto stored = ContentRuleListStore::store(folder, list, *text);
                RunLoop::main().post([weakThis, list, ticket, stored = std::move(stored)]() mutable {
                    if (auto self = weakThis.lock())
                        self->compilationDidEnd(list->identifier(), ticket, std::move(stored));
                });
            });
        });
}

void ContentRuleListStore::compilationDidEnd(
    const std::string& identifier, std::uint64_t ticket, Expected<std::shared_ptr<const ContentRuleList>> result)
{
    auto [first, last] = m_compilations.equal_range(identifier);
    auto running = std::find_if(first, last, [&](const auto& entry) { return entry.second.ticket == ticket; });
    if (running == last)
        return;
    if (running->second.isSuperseded)
        result = supersededError();
    else if (result)
        m_loaded[identifier] = *result;
    auto waiting = std::move(running->second.waiting);
    m_compilations.erase(running);
    for (auto& completion : waiting) {
        if (completion)
            completion(result);
    }
}

void ContentRuleListStore::lookUpContentRuleList(std::string identifier, ListCompletion completion)
{
    if (auto loaded = m_loaded.find(identifier); loaded != m_loaded.end()) {
        if (auto list = loaded->second.lock()) {
            RunLoop::main().post([list = std::move(list), completion = std::move(completion)]() mutable {
                if (completion)
                    completion(std::move(list));
            });
            return;
        }
    }
    // A list read while a removal or a new list of the identifier waits behind it is not kept.
    m_files.dispatch([weakThis = weak_from_this(), identifier = std::move(identifier), folder = m_folder,
                         generation = m_generation, completion = std::move(completion)]() mutable {
        auto result = readList(folder, identifier);
        RunLoop::main().post([weakThis, identifier = std::move(identifier), generation, result = std::move(result),
                                 completion = std::move(completion)]() mutable {
            auto store = weakThis.lock();
            if (!store || !result) {
                if (completion)
                    completion(std::move(result));
                return;
            }
            store->makeReady(std::move(identifier), generation, std::move(*result), std::move(completion));
        });
    });
}

void ContentRuleListStore::makeReady(
    std::string identifier, std::uint64_t generation, std::shared_ptr<const ContentRuleList> list, ListCompletion completion)
{
    // A list found is one the default engine can use at once: it loads its own compiled form of the
    // list now (compiling what a quit left missing), so that a page waiting for the list waits here.
    WebEngine::defaultEngine()->compileContentRuleList(list, nullptr, m_folder,
        [weakThis = weak_from_this(), identifier = std::move(identifier), generation, list,
            completion = std::move(completion)](std::optional<Error> refused) mutable {
            auto store = weakThis.lock();
            if (store && !refused && store->m_generation == generation)
                store->m_loaded[identifier] = list;
            if (!completion)
                return;
            if (refused)
                completion(lookUpError());
            else
                completion(std::move(list));
        });
}

void ContentRuleListStore::getAvailableContentRuleListIdentifiers(std::function<void(std::vector<std::string>)> completion)
{
    m_files.dispatch([folder = m_folder, completion = std::move(completion)]() mutable {
        std::vector<std::string> identifiers;
        std::error_code error;
        for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
            auto name = entry->path().filename().string();
            if (!name.starts_with(kFilePrefix))
                continue;
            auto encoded = std::string_view(name).substr(kFilePrefix.size());
            if (encoded.starts_with(kDigestMarker)) {
                // A list named by its digest counts when its identifier is kept beside it.
                if (encoded.ends_with(kIdentifierExtension))
                    continue;
                auto identifier = readFile(identifierFileFor(entry->path()));
                if (identifier && fileForIdentifier(folder, std::string(identifier->begin(), identifier->end())) == entry->path())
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
    });
}

void ContentRuleListStore::removeContentRuleList(
    std::string identifier, std::function<void(std::optional<Error>)> completion, EngineForms engineForms)
{
    supersedeCompilations(identifier);
    m_loaded.erase(identifier);
    ++m_generation;
    if (engineForms == EngineForms::removed)
        WebEngine::defaultEngine()->removeContentRuleListForms(identifier, m_folder);
    m_files.dispatch([file = fileForIdentifier(m_folder, identifier), completion = std::move(completion)]() mutable {
        std::optional<Error> failure;
        std::error_code error;
        std::filesystem::remove(identifierFileFor(file), error);
        if (!std::filesystem::remove(file, error))
            failure = makeWebViewError(WebViewErrorCode::ContentRuleListStoreRemoveFailed, "Rule list removal failed: Unspecified error during remove.");
        RunLoop::main().post([failure = std::move(failure), completion = std::move(completion)] {
            if (completion)
                completion(failure);
        });
    });
}

} // namespace platform
