#include "platform/web/webkitgtk/WebKitGTKContentFilters.h"

#include "platform/web/ContentRuleList.h"
#include "platform/web/webkitgtk/GLibAsync.h"
#include "platform/web/webkitgtk/GLibPointers.h"

#include <fmt/core.h>

#include <map>
#include <vector>

namespace platform {

namespace {

using Completion = std::function<void(WebKitUserContentFilter*)>;

struct Compilation {
    std::weak_ptr<const ContentRuleList> list;
    std::shared_ptr<WebKitUserContentFilter> filter;
    // Requests that came while the engine compiles.
    std::vector<Completion> waiting;
};

std::map<const ContentRuleList*, Compilation>& compilations()
{
    static std::map<const ContentRuleList*, Compilation> s_compilations;
    return s_compilations;
}

void compilationDidEnd(const ContentRuleList* key, WebKitUserContentFilter* filter)
{
    auto found = compilations().find(key);
    if (found == compilations().end())
        return;
    auto waiting = std::move(found->second.waiting);
    if (filter)
        found->second.filter = std::shared_ptr<WebKitUserContentFilter>(filter, webkit_user_content_filter_unref);
    else
        compilations().erase(found);
    for (const auto& completion : waiting)
        completion(filter);
}

} // namespace

void compiledContentFilter(
    const std::shared_ptr<const ContentRuleList>& list, const std::filesystem::path& folder, Completion completion)
{
    std::erase_if(compilations(), [](const auto& entry) { return entry.second.list.expired(); });
    auto [entry, isNew] = compilations().try_emplace(list.get(), Compilation { list, nullptr, {} });
    if (entry->second.filter) {
        completion(entry->second.filter.get());
        return;
    }
    entry->second.waiting.push_back(std::move(completion));
    if (!isNew)
        return;

    auto store = GObjectPtr<WebKitUserContentFilterStore>::adopt(webkit_user_content_filter_store_new(folder.c_str()));
    const auto& source = list->encodedContentRuleList();
    GBytesPtr bytes(g_bytes_new(source.data(), source.size()));
    webkit_user_content_filter_store_save(store.get(), list->identifier().c_str(), bytes.get(), nullptr, continueWith,
        callbackData([key = list.get(), identifier = list->identifier()](GObject* source, GAsyncResult* result) {
            GError* rawError = nullptr;
            auto* filter = webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &rawError);
            GErrorPtr error(rawError);
            if (!filter)
                fmt::print(stderr, "webkitgtk: the engine did not compile rule list \"{}\": {}\n", identifier, error ? error->message : "");
            compilationDidEnd(key, filter);
        }));
}

} // namespace platform
