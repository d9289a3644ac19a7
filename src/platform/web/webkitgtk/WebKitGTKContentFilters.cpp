#include "platform/web/webkitgtk/WebKitGTKContentFilters.h"

#include "platform/foundation/backend/GLibPointers.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/security/Digest.h"
#include "platform/web/ContentRuleList.h"
#include "platform/web/webkitgtk/FilterCompilerPool.h"
#include "platform/web/webkitgtk/GLibAsync.h"

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>

namespace platform {

namespace {

    using StorePtr = GObjectPtr<WebKitUserContentFilterStore>;

    // The compiled forms of one text of a list in one folder, shared by the lists of that text. They
    // stay, when no list uses them, until forms of another text of the list are in: a list the store
    // let go is often looked up again soon after, and letting the engine's forms go and loading them
    // again took the main loop tens of milliseconds a list.
    struct Compilation {
        // The folder and the identifier's part of the forms' names.
        std::string listKey;
        std::vector<std::weak_ptr<const ContentRuleList>> lists;
        // Names this compilation among those of the same forms, one after another.
        std::uint64_t ticket { 0 };
        bool isDone { false };
        ContentFilters filters;
        // Requests that came while the engine compiles.
        std::vector<ContentFilterCompletion> waiting;
    };

    // By the folder and name of the forms.
    std::map<std::string, Compilation>& compilations()
    {
        static std::map<std::string, Compilation> s_compilations;
        return s_compilations;
    }

    std::uint64_t s_nextTicket = 0;

    void compilationDidEnd(const std::string& key, std::uint64_t ticket, ContentFilters filters, const std::string& error)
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
            // The forms of the list's other texts that no list uses any more go.
            std::erase_if(compilations(), [&](const auto& entry) {
                auto& [otherKey, other] = entry;
                return otherKey != key && other.listKey == found->second.listKey && other.isDone
                    && std::ranges::all_of(other.lists, [](const auto& list) { return list.expired(); });
            });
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

    // The pieces of one list, each loaded where an earlier run kept it, the others compiled: by the
    // filter compiler programs, which keep the engine's reading of the JSON off the main loop, or
    // without them here, one piece handed to the engine per turn of the loop. A piece compiled
    // before a quit is kept, so a later run compiles only those still missing. Without the pieces'
    // JSON (forms found kept, the list's text not read) a missing piece hands the list on to
    // `whenAPieceIsMissing` instead.
    class PieceCompilation : public std::enable_shared_from_this<PieceCompilation> {
    public:
        PieceCompilation(std::string key, std::uint64_t ticket, std::string listIdentifier, std::string name,
            std::vector<std::string> names, std::vector<std::string> pieces, std::function<void()> whenAPieceIsMissing = {})
            : m_key(std::move(key))
            , m_ticket(ticket)
            , m_listIdentifier(std::move(listIdentifier))
            , m_name(std::move(name))
            , m_names(std::move(names))
            , m_filters(m_names.size())
            , m_whenAPieceIsMissing(std::move(whenAPieceIsMissing))
        {
            for (auto& piece : pieces)
                m_pieces.push_back(std::make_shared<const std::string>(std::move(piece)));
        }

        void start(const std::filesystem::path& folder)
        {
            m_folder = folder;
            m_store = StorePtr::adopt(webkit_user_content_filter_store_new(folder.c_str()));
            // Forms compiled in an earlier run from the same text are loaded in milliseconds.
            for (std::size_t index = 0; index < m_names.size(); ++index)
                load(index, false);
        }

    private:
        const std::string& name(std::size_t index) const { return m_names[index]; }

        void load(std::size_t index, bool isCompiled)
        {
            webkit_user_content_filter_store_load(m_store.get(), name(index).c_str(), nullptr, continueWith,
                callbackData([self = shared_from_this(), index, isCompiled](GObject*, GAsyncResult* result) {
                    auto* filter = webkit_user_content_filter_store_load_finish(self->m_store.get(), result, nullptr);
                    if (filter)
                        self->take(index, filter);
                    else if (isCompiled)
                        self->fail("the engine's compiled form could not be read back");
                    else
                        self->compile(index);
                }));
        }

        void compile(std::size_t index)
        {
            if (m_hasFailed)
                return;
            if (m_pieces.empty()) {
                m_hasFailed = true;
                m_whenAPieceIsMissing();
                return;
            }
            m_hasCompiled = true;
            auto& compilers = FilterCompilerPool::shared();
            if (!compilers.hasProgram()) {
                m_compiledHere.push_back(index);
                if (m_compiledHere.size() == 1)
                    compileHere();
                return;
            }
            compilers.compile(m_folder, name(index), m_pieces[index],
                [self = shared_from_this(), index](std::optional<std::string> refusal) {
                    if (refusal)
                        self->fail(*refusal);
                    else
                        self->load(index, true);
                });
        }

        // The first of the pieces compiled here, which the engine reads on this thread: the next
        // waits for the next turn of the loop.
        void compileHere()
        {
            if (m_compiledHere.empty() || m_hasFailed)
                return;
            auto index = m_compiledHere.front();
            auto& piece = m_pieces[index];
            // Handed over as it is: the engine keeps the text while it compiles.
            using Held = std::shared_ptr<const std::string>;
            auto held = std::make_unique<Held>(piece);
            auto& json = **held;
            GBytesPtr bytes(g_bytes_new_with_free_func(json.data(), json.size(),
                [](gpointer owned) { std::unique_ptr<Held>(static_cast<Held*>(owned)); }, held.release()));
            webkit_user_content_filter_store_save(m_store.get(), name(index).c_str(), bytes.get(), nullptr, continueWith,
                callbackData([self = shared_from_this(), index](GObject*, GAsyncResult* result) {
                    GError* rawError = nullptr;
                    auto* filter = webkit_user_content_filter_store_save_finish(self->m_store.get(), result, &rawError);
                    GErrorPtr error(rawError);
                    if (!filter) {
                        self->fail(error ? text(error->message) : std::string());
                        return;
                    }
                    self->take(index, filter);
                    self->m_compiledHere.pop_front();
                    RunLoop::main().post([self] { self->compileHere(); });
                }));
        }

        void take(std::size_t index, WebKitUserContentFilter* filter)
        {
            m_filters[index] = std::shared_ptr<WebKitUserContentFilter>(filter, webkit_user_content_filter_unref);
            if (index < m_pieces.size())
                m_pieces[index].reset();
            if (++m_loadedCount < m_filters.size() || m_hasFailed)
                return;
            if (m_hasCompiled)
                removeEarlierForms(m_store, identifierPrefix(m_listIdentifier), m_name);
            compilationDidEnd(m_key, m_ticket, std::move(m_filters), {});
        }

        void fail(const std::string& reason)
        {
            if (std::exchange(m_hasFailed, true))
                return;
            fmt::print(stderr, "webkitgtk: the engine did not compile rule list \"{}\": {}\n", m_listIdentifier, reason);
            compilationDidEnd(m_key, m_ticket, {}, reason);
        }

        std::string m_key;
        std::uint64_t m_ticket;
        std::string m_listIdentifier;
        // The name of the text's forms, which begins each piece's name.
        std::string m_name;
        std::vector<std::string> m_names;
        std::filesystem::path m_folder;
        // Each piece's JSON until its compiled form is in.
        std::vector<std::shared_ptr<const std::string>> m_pieces;
        StorePtr m_store;
        ContentFilters m_filters;
        std::size_t m_loadedCount { 0 };
        std::deque<std::size_t> m_compiledHere;
        std::function<void()> m_whenAPieceIsMissing;
        bool m_hasCompiled { false };
        bool m_hasFailed { false };
    };

    // The names of the forms of a text: its own name for one piece, else one per piece.
    std::vector<std::string> pieceNames(const std::string& name, std::size_t count)
    {
        std::vector<std::string> names;
        for (std::size_t index = 0; index < count; ++index)
            names.push_back(pieceName(name, index, count));
        return names;
    }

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

std::optional<std::vector<std::string>> keptContentFilterPieceNames(const std::vector<std::string>& identifiers, const std::string& name)
{
    std::optional<std::size_t> count;
    std::set<std::size_t> found;
    for (auto& identifier : identifiers) {
        if (identifier == name)
            return std::vector { name };
        if (!identifier.starts_with(name + "-"))
            continue;
        auto piece = std::string_view(identifier).substr(name.size() + 1);
        auto of = piece.find("of");
        if (of == std::string_view::npos)
            return std::nullopt;
        std::size_t index = 0, total = 0;
        auto [indexEnd, indexError] = std::from_chars(piece.data(), piece.data() + of, index);
        auto [totalEnd, totalError] = std::from_chars(piece.data() + of + 2, piece.data() + piece.size(), total);
        if (indexError != std::errc() || totalError != std::errc() || indexEnd != piece.data() + of
            || totalEnd != piece.data() + piece.size() || total < 2 || index == 0 || index > total || (count && *count != total))
            return std::nullopt;
        count = total;
        found.insert(index);
    }
    if (!count || found.size() != *count)
        return std::nullopt;
    return pieceNames(name, *count);
}

void compiledContentFilter(const std::shared_ptr<const ContentRuleList>& list, const std::filesystem::path& folder,
    std::shared_ptr<const std::string> text, ContentFilterCompletion completion)
{
    auto prefix = identifierPrefix(list->identifier());
    auto listKey = (folder / prefix).string();
    auto name = prefix + list->digest();
    auto key = (folder / name).string();
    auto [entry, isNew] = compilations().try_emplace(key, Compilation { listKey, {}, ++s_nextTicket, false, {}, {} });
    auto& compilation = entry->second;
    std::erase_if(compilation.lists, [](const auto& user) { return user.expired(); });
    if (std::ranges::none_of(compilation.lists, [&](const auto& user) { return user.lock() == list; }))
        compilation.lists.push_back(list);
    if (compilation.isDone) {
        completion(compilation.filters, {});
        return;
    }
    compilation.waiting.push_back(std::move(completion));
    if (!isNew)
        return;
    auto compileFromText = [weakList = std::weak_ptr(list), text = std::move(text), key, name, ticket = compilation.ticket,
                               folder]() mutable {
        // The pieces of a large list's JSON take a while, and a kept list's text is read from its
        // file: a worker does both.
        WorkerPool::shared().dispatch([weakList, text = std::move(text), key, name, ticket, folder]() mutable {
            auto list = weakList.lock();
            if (!text && list)
                text = list->encodedContentRuleList();
            if (!list || !text) {
                RunLoop::main().post([key, ticket, reason = std::string(list ? "the rule list's text is gone" : "the rule list is gone")] {
                    compilationDidEnd(key, ticket, {}, reason);
                });
                return;
            }
            auto pieces = contentFilterPieces(*text);
            auto names = pieceNames(name, pieces.size());
            auto compilation = std::make_shared<PieceCompilation>(key, ticket, list->identifier(), name, std::move(names), std::move(pieces));
            list.reset();
            text.reset();
            RunLoop::main().post([compilation, folder] { compilation->start(folder); });
        });
    };
    if (text) {
        compileFromText();
        return;
    }
    // A list found kept whose forms are all there loads them without reading its text, a large
    // list's some MiB; with a piece missing its text is read and the missing pieces compiled.
    auto store = StorePtr::adopt(webkit_user_content_filter_store_new(folder.c_str()));
    webkit_user_content_filter_store_fetch_identifiers(store.get(), nullptr, continueWith,
        callbackData([store, key, name, ticket = compilation.ticket, identifier = list->identifier(), folder,
                         compileFromText = std::move(compileFromText)](GObject*, GAsyncResult* result) mutable {
            std::vector<std::string> identifiers;
            if (gchar** found = webkit_user_content_filter_store_fetch_identifiers_finish(store.get(), result)) {
                for (gchar** entry = found; *entry; ++entry)
                    identifiers.emplace_back(*entry);
                g_strfreev(found);
            }
            auto names = keptContentFilterPieceNames(identifiers, name);
            if (!names) {
                compileFromText();
                return;
            }
            auto compilation = std::make_shared<PieceCompilation>(key, ticket, identifier, name, std::move(*names),
                std::vector<std::string> {}, [compileFromText]() mutable { compileFromText(); });
            compilation->start(folder);
        }));
}

} // namespace platform
