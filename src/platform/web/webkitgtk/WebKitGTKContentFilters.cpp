#include "platform/web/webkitgtk/WebKitGTKContentFilters.h"

#include "platform/foundation/backend/GLibPointers.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/security/Digest.h"
#include "platform/web/ContentRuleList.h"
#include "platform/web/webkitgtk/GLibAsync.h"

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>

namespace platform {

namespace {

    using StorePtr = GObjectPtr<WebKitUserContentFilterStore>;

    struct Compilation {
        std::weak_ptr<const ContentRuleList> list;
        // Names this compilation among those of lists at the same address, one after another.
        std::uint64_t ticket { 0 };
        bool isDone { false };
        ContentFilters filters;
        // Requests that came while the engine compiles.
        std::vector<ContentFilterCompletion> waiting;
    };

    std::map<const ContentRuleList*, Compilation>& compilations()
    {
        static std::map<const ContentRuleList*, Compilation> s_compilations;
        return s_compilations;
    }

    std::uint64_t s_nextTicket = 0;

    void compilationDidEnd(const ContentRuleList* key, std::uint64_t ticket, ContentFilters filters, const std::string& error)
    {
        auto found = compilations().find(key);
        if (found == compilations().end() || found->second.ticket != ticket)
            return;
        auto waiting = std::move(found->second.waiting);
        if (filters.empty())
            compilations().erase(found);
        else {
            found->second.filters = filters;
            found->second.isDone = true;
        }
        for (const auto& completion : waiting)
            completion(filters, error);
    }

    // The engine's names of a list's compiled forms begin with the digest of the identifier (the
    // engine's store takes only some characters in its names) and "-", then the digest of the JSON.
    std::string identifierPrefix(const std::string& identifier)
    {
        return hexString(sha256(identifier)).substr(0, 32) + "-";
    }

    // The one piece of a list keeps the name a list always had.
    std::string pieceName(const std::string& name, std::size_t index, std::size_t count)
    {
        return count == 1 ? name : fmt::format("{}-{}of{}", name, index + 1, count);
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
                    if (!identifier.starts_with(prefix) || identifier.starts_with(current))
                        continue;
                    webkit_user_content_filter_store_remove(store.get(), identifier.c_str(), nullptr, continueWith,
                        callbackData([store](GObject*, GAsyncResult* result) {
                            webkit_user_content_filter_store_remove_finish(store.get(), result, nullptr);
                        }));
                }
                g_strfreev(identifiers);
            }));
    }

    // The pieces of one list, each loaded where an earlier run kept it, else compiled: one piece
    // handed to the engine per turn of the main loop.
    class PieceCompilation : public std::enable_shared_from_this<PieceCompilation> {
    public:
        PieceCompilation(const ContentRuleList* key, std::uint64_t ticket, std::string listIdentifier, std::string name,
            std::vector<std::string> pieces)
            : m_key(key)
            , m_ticket(ticket)
            , m_listIdentifier(std::move(listIdentifier))
            , m_prefix(identifierPrefix(m_listIdentifier))
            , m_name(std::move(name))
            , m_pieces(std::move(pieces))
        {
        }

        void start(const std::filesystem::path& folder)
        {
            m_store = StorePtr::adopt(webkit_user_content_filter_store_new(folder.c_str()));
            next();
        }

    private:
        void next()
        {
            auto index = m_filters.size();
            if (index == m_pieces.size()) {
                if (m_isSaving)
                    removeEarlierForms(m_store, m_prefix, m_name);
                compilationDidEnd(m_key, m_ticket, std::move(m_filters), {});
                return;
            }
            if (m_isSaving) {
                save(index);
                return;
            }
            // Forms compiled in an earlier run from the same text are loaded in milliseconds.
            auto name = pieceName(m_name, index, m_pieces.size());
            webkit_user_content_filter_store_load(m_store.get(), name.c_str(), nullptr, continueWith,
                callbackData([self = shared_from_this(), index](GObject*, GAsyncResult* result) {
                    auto* filter = webkit_user_content_filter_store_load_finish(self->m_store.get(), result, nullptr);
                    if (!filter) {
                        self->m_isSaving = true;
                        self->save(index);
                        return;
                    }
                    self->take(filter);
                    self->next();
                }));
        }

        void save(std::size_t index)
        {
            auto name = pieceName(m_name, index, m_pieces.size());
            // Handed over as it is: the engine keeps the text while it compiles.
            auto piece = std::make_unique<std::string>(std::exchange(m_pieces[index], {}));
            auto* data = piece->data();
            auto size = piece->size();
            GBytesPtr bytes(g_bytes_new_with_free_func(data, size,
                [](gpointer owned) { std::unique_ptr<std::string>(static_cast<std::string*>(owned)); }, piece.release()));
            webkit_user_content_filter_store_save(m_store.get(), name.c_str(), bytes.get(), nullptr, continueWith,
                callbackData([self = shared_from_this()](GObject*, GAsyncResult* result) {
                    GError* rawError = nullptr;
                    auto* filter = webkit_user_content_filter_store_save_finish(self->m_store.get(), result, &rawError);
                    GErrorPtr error(rawError);
                    if (!filter) {
                        std::string reason = error ? text(error->message) : std::string();
                        fmt::print(stderr, "webkitgtk: the engine did not compile rule list \"{}\": {}\n",
                            self->m_listIdentifier, reason);
                        compilationDidEnd(self->m_key, self->m_ticket, {}, reason);
                        return;
                    }
                    self->take(filter);
                    // The engine read the piece on this thread: the next waits for the next turn.
                    RunLoop::main().post([self] { self->next(); });
                }));
        }

        void take(WebKitUserContentFilter* filter)
        {
            m_filters.emplace_back(filter, webkit_user_content_filter_unref);
        }

        const ContentRuleList* m_key;
        std::uint64_t m_ticket;
        std::string m_listIdentifier;
        std::string m_prefix;
        std::string m_name;
        std::vector<std::string> m_pieces;
        StorePtr m_store;
        ContentFilters m_filters;
        bool m_isSaving { false };
    };

    // The elements of a JSON array as they stand in the text; nothing for text of another shape.
    std::optional<std::vector<std::string_view>> jsonArrayElements(std::string_view json)
    {
        std::vector<std::string_view> elements;
        std::size_t position = 0;
        auto skipSpace = [&] {
            while (position < json.size() && (json[position] == ' ' || json[position] == '\n' || json[position] == '\r' || json[position] == '\t'))
                ++position;
        };
        skipSpace();
        if (position == json.size() || json[position] != '[')
            return std::nullopt;
        ++position;
        skipSpace();
        if (position < json.size() && json[position] == ']')
            return elements;
        while (position < json.size()) {
            skipSpace();
            auto start = position;
            int depth = 0;
            bool inString = false;
            for (; position < json.size(); ++position) {
                char character = json[position];
                if (inString) {
                    if (character == '\\')
                        ++position;
                    else if (character == '"')
                        inString = false;
                    continue;
                }
                if (character == '"')
                    inString = true;
                else if (character == '{' || character == '[')
                    ++depth;
                else if (character == '}' || character == ']') {
                    if (depth == 0)
                        break;
                    --depth;
                } else if (character == ',' && depth == 0)
                    break;
            }
            if (position >= json.size() || inString)
                return std::nullopt;
            auto end = position;
            while (end > start && (json[end - 1] == ' ' || json[end - 1] == '\n' || json[end - 1] == '\r' || json[end - 1] == '\t'))
                --end;
            if (end == start)
                return std::nullopt;
            elements.push_back(json.substr(start, end - start));
            if (json[position++] == ']') {
                skipSpace();
                return position == json.size() ? std::optional(elements) : std::nullopt;
            }
        }
        return std::nullopt;
    }

    bool ignoresPreviousRules(std::string_view rule)
    {
        auto value = nlohmann::json::parse(rule, nullptr, false);
        if (!value.is_object())
            return false;
        auto action = value.find("action");
        if (action == value.end() || !action->is_object())
            return false;
        auto type = action->find("type");
        return type != action->end() && type->is_string() && type->get<std::string>() == "ignore-previous-rules";
    }

    std::string joinedRules(std::span<const std::string_view> rules)
    {
        std::string joined;
        for (auto& rule : rules) {
            if (!joined.empty())
                joined += ',';
            joined += rule;
        }
        return joined;
    }

} // namespace

std::vector<std::string> contentFilterPieces(std::string_view json, std::size_t rulesPerPiece)
{
    std::vector<std::string> whole { std::string(json) };
    auto rules = jsonArrayElements(json);
    if (!rules || rulesPerPiece == 0 || rules->size() <= rulesPerPiece)
        return whole;
    // The rules from the first that drops what matched before it on must see every rule before it.
    auto tailStart = rules->size();
    if (json.find("ignore-previous-rules") != std::string_view::npos) {
        for (std::size_t index = 0; index < rules->size(); ++index) {
            if (ignoresPreviousRules((*rules)[index])) {
                tailStart = index;
                break;
            }
        }
    }
    if (tailStart <= rulesPerPiece)
        return whole;
    auto tail = joinedRules(std::span(*rules).subspan(tailStart));
    std::vector<std::string> pieces;
    for (std::size_t start = 0; start < tailStart; start += rulesPerPiece) {
        auto piece = "[" + joinedRules(std::span(*rules).subspan(start, std::min(rulesPerPiece, tailStart - start)));
        if (!tail.empty())
            piece += "," + tail;
        pieces.push_back(piece + "]");
    }
    return pieces;
}

void compiledContentFilter(const std::shared_ptr<const ContentRuleList>& list, const std::filesystem::path& folder,
    ContentFilterCompletion completion)
{
    std::erase_if(compilations(), [](const auto& entry) { return entry.second.list.expired(); });
    auto [entry, isNew] = compilations().try_emplace(list.get(), Compilation { list, ++s_nextTicket, false, {}, {} });
    if (entry->second.isDone) {
        completion(entry->second.filters, {});
        return;
    }
    entry->second.waiting.push_back(std::move(completion));
    if (!isNew)
        return;
    // The digest and the pieces of a large list's JSON take a while: a worker makes them.
    WorkerPool::shared().dispatch([weakList = std::weak_ptr(list), key = list.get(), ticket = entry->second.ticket, folder] {
        auto list = weakList.lock();
        if (!list) {
            RunLoop::main().post([key, ticket] { compilationDidEnd(key, ticket, {}, "the rule list is gone"); });
            return;
        }
        const auto& json = list->encodedContentRuleList();
        auto compilation = std::make_shared<PieceCompilation>(key, ticket, list->identifier(),
            identifierPrefix(list->identifier()) + hexString(sha256(json)), contentFilterPieces(json));
        list.reset();
        RunLoop::main().post([compilation, folder] { compilation->start(folder); });
    });
}

} // namespace platform
