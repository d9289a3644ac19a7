#include "platform/web/webkitgtk/WebKitGTKContentFilters.h"

#include "platform/security/Digest.h"
#include "platform/web/ContentRuleList.h"
#include "platform/web/webkitgtk/GLibAsync.h"
#include "platform/foundation/backend/GLibPointers.h"

#include <fmt/core.h>

#include <map>
#include <vector>

namespace platform {

namespace {

    using StorePtr = GObjectPtr<WebKitUserContentFilterStore>;

    struct Compilation {
        std::weak_ptr<const ContentRuleList> list;
        // The engine's name of the compiled form; digesting a large list takes a while.
        std::string identifier;
        std::shared_ptr<WebKitUserContentFilter> filter;
        // Requests that came while the engine compiles.
        std::vector<ContentFilterCompletion> waiting;
};

std::map<const ContentRuleList*, Compilation>& compilations()
{
    static std::map<const ContentRuleList*, Compilation> s_compilations;
    return s_compilations;
}

void compilationDidEnd(const ContentRuleList* key, WebKitUserContentFilter* filter, const std::string& error)
{
    auto found = compilations().find(key);
    if (found == compilations().end()) {
        if (filter)
            webkit_user_content_filter_unref(filter);
        return;
    }
    auto waiting = std::move(found->second.waiting);
    if (filter)
        found->second.filter = std::shared_ptr<WebKitUserContentFilter>(filter, webkit_user_content_filter_unref);
    else
        compilations().erase(found);
    for (const auto& completion : waiting)
        completion(filter, error);
}

// The engine's name of a list's compiled form: the digest of the identifier (the engine's
// store takes only some characters in its names), "-", the digest of the JSON.
std::string identifierPrefix(const std::string& identifier)
{
    return hexString(sha256(identifier)).substr(0, 32) + "-";
}

std::string digestIdentifier(const ContentRuleList& list)
{
    return identifierPrefix(list.identifier()) + hexString(sha256(list.encodedContentRuleList()));
}

// Removes the forms of the list's earlier texts.
void removeEarlierForms(const StorePtr& store, const std::string& prefix, const std::string& current)
{
    webkit_user_content_filter_store_fetch_identifiers(
        store.get(), nullptr, continueWith, callbackData([store, prefix, current](GObject*, GAsyncResult* result) {
            gchar** identifiers = webkit_user_content_filter_store_fetch_identifiers_finish(store.get(), result);
            if (!identifiers)
                return;
            for (gchar** entry = identifiers; *entry; ++entry) {
                std::string identifier(*entry);
                if (!identifier.starts_with(prefix) || identifier == current)
                    continue;
                webkit_user_content_filter_store_remove(store.get(), identifier.c_str(), nullptr, continueWith,
                    callbackData([store](GObject*, GAsyncResult* result) {
                        webkit_user_content_filter_store_remove_finish(store.get(), result, nullptr);
                    }));
            }
            g_strfreev(identifiers);
        }));
}

void saveContentFilter(const StorePtr& store, const std::shared_ptr<const ContentRuleList>& list)
{
    auto identifier = contentFilterIdentifier(*list);
    const auto& source = list->encodedContentRuleList();
    GBytesPtr bytes(g_bytes_new(source.data(), source.size()));
    webkit_user_content_filter_store_save(store.get(), identifier.c_str(), bytes.get(), nullptr, continueWith,
        callbackData([store, key = list.get(), name = list->identifier(), identifier](GObject*, GAsyncResult* result) {
            GError* rawError = nullptr;
            auto* filter = webkit_user_content_filter_store_save_finish(store.get(), result, &rawError);
            GErrorPtr error(rawError);
            std::string reason = error ? text(error->message) : std::string();
            if (!filter)
                fmt::print(stderr, "webkitgtk: the engine did not compile rule list \"{}\": {}\n", name, reason);
            else
                removeEarlierForms(store, identifierPrefix(name), identifier);
            compilationDidEnd(key, filter, reason);
        }));
}

} // namespace

std::string contentFilterIdentifier(const ContentRuleList& list)
{
    if (auto found = compilations().find(&list); found != compilations().end())
        return found->second.identifier;
    return digestIdentifier(list);
}

void compiledContentFilter(const std::shared_ptr<const ContentRuleList>& list, const std::filesystem::path& folder,
    ContentFilterCompletion completion)
{
    std::erase_if(compilations(), [](const auto& entry) { return entry.second.list.expired(); });
    auto [entry, isNew] = compilations().try_emplace(list.get(), Compilation { list, {}, nullptr, {} });
    if (isNew)
        entry->second.identifier = digestIdentifier(*list);
    if (entry->second.filter) {
        completion(entry->second.filter.get(), {});
        return;
    }
    entry->second.waiting.push_back(std::move(completion));
    if (!isNew)
        return;

    // A form compiled in an earlier run from the same text is loaded in milliseconds.
    auto store = StorePtr::adopt(webkit_user_content_filter_store_new(folder.c_str()));
    const auto& identifier = entry->second.identifier;
    webkit_user_content_filter_store_load(store.get(), identifier.c_str(), nullptr, continueWith,
        callbackData([store, weakList = std::weak_ptr(list), key = list.get()](GObject*, GAsyncResult* result) {
            auto* filter = webkit_user_content_filter_store_load_finish(store.get(), result, nullptr);
            if (filter) {
                compilationDidEnd(key, filter, {});
                return;
            }
            auto list = weakList.lock();
            if (!list) {
                compilationDidEnd(key, nullptr, "the rule list is gone");
                return;
            }
            saveContentFilter(store, list);
        }));
}

} // namespace platform
