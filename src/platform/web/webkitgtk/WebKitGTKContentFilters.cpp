#include "platform/web/webkitgtk/WebKitGTKContentFilters.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/backend/GLibPointers.h"
#include "platform/runloop/ProcessQuit.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/SerialQueue.h"
#include "platform/runloop/WorkerPool.h"
#include "platform/security/Digest.h"
#include "platform/web/ContentRuleList.h"
#include "platform/web/webkitgtk/FilterCompilerPool.h"
#include "platform/web/webkitgtk/GLibAsync.h"

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <span>

namespace platform {

namespace {

    using StorePtr = GObjectPtr<WebKitUserContentFilterStore>;

    // Beside a text's forms, when it has more than one piece: "<the text's name>.pieces", the names
    // of its pieces, one a line.
    constexpr std::string_view kPieceNamesExtension = ".pieces";
    // The engine's file of a form is "ContentRuleList-" and its name.
    constexpr std::string_view kEngineFilePrefix = "ContentRuleList-";
    // No piece is longer than this many times the average.
    constexpr std::size_t kLongestPieceFactor = 4;

    // The start of the names of all the forms of a list: the digest of its identifier and "-".
    std::string identifierPrefix(const std::string& identifier)
    {
        return hexString(sha256(identifier)).substr(0, 32) + "-";
    }

    // What the main loop knows of one list's texts in one folder: the newest (the last given with
    // its text, else the first asked for in this run), and the names of its pieces once they are
    // all in; or that the list was removed.
    struct ListTexts {
        std::string newest;
        std::optional<std::set<std::string>> newestPieces;
        bool isRemoved { false };
    };

    // By the list's key: the folder and the identifier's part of the forms' names.
    std::map<std::string, ListTexts>& listTexts()
    {
        static std::map<std::string, ListTexts> s_texts;
        return s_texts;
    }

    // The files beside the engine's forms (the pieces' names of texts), written and removed one
    // after another off the main loop; none of them is needed: a run that finds none reads the
    // list's text instead.
    SerialQueue& pieceNameFiles()
    {
        static SerialQueue s_files { WorkerPool::AtProcessEnd::letGo };
        return s_files;
    }

    // The compiled forms of one text of a list in one folder, shared by the lists of that text. They
    // stay, when no list uses them, until forms of another text of the list are in: a list the store
    // let go is often looked up again soon after, and letting the engine's forms go and loading them
    // again took the main loop tens of milliseconds a list.
    struct Compilation {
        std::string listKey;
        std::vector<std::weak_ptr<const ContentRuleList>> lists;
        // Names this compilation among those of the same forms, one after another.
        std::uint64_t ticket { 0 };
        // Its pieces that wait for a program, dropped together when a newer text comes.
        FilterCompilerPool::Batch batch { 0 };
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

    bool isCurrentCompilation(const std::string& key, std::uint64_t ticket)
    {
        auto found = compilations().find(key);
        return found != compilations().end() && found->second.ticket == ticket;
    }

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

    // The compilations of the list's earlier texts still under way end: their pieces that no program
    // has taken are dropped, and who waited for them waits for the newest text (`newestKey`), or,
    // after a removal, hears that the list is gone.
    void supersedeEarlierTexts(const std::string& listKey, const std::optional<std::string>& newestKey)
    {
        std::vector<ContentFilterCompletion> waiting;
        for (auto entry = compilations().begin(); entry != compilations().end();) {
            auto& [key, compilation] = *entry;
            if (compilation.listKey != listKey || compilation.isDone || (newestKey && key == *newestKey)) {
                ++entry;
                continue;
            }
            FilterCompilerPool::shared().dropWaiting(compilation.batch);
            std::ranges::move(compilation.waiting, std::back_inserter(waiting));
            entry = compilations().erase(entry);
        }
        if (waiting.empty())
            return;
        auto newest = newestKey ? compilations().find(*newestKey) : compilations().end();
        if (newest == compilations().end()) {
            for (const auto& completion : waiting)
                completion({}, "the rule list was removed");
        } else if (newest->second.isDone) {
            for (const auto& completion : waiting)
                completion(newest->second.filters, {});
        } else
            std::ranges::move(waiting, std::back_inserter(newest->second.waiting));
    }

    // Removes the forms of the list (those starting with `prefix`) that `keep` does not name, while
    // `shouldGo` holds when the engine has listed them.
    void removeForms(const StorePtr& store, const std::string& prefix, std::function<bool(const std::string&)> shouldGo)
    {
        webkit_user_content_filter_store_fetch_identifiers(store.get(), nullptr, continueWith,
            callbackData([store, prefix, shouldGo = std::move(shouldGo)](GObject*, GAsyncResult* result) {
                gchar** identifiers = webkit_user_content_filter_store_fetch_identifiers_finish(store.get(), result);
                if (!identifiers)
                    return;
                for (gchar** entry = identifiers; *entry; ++entry) {
                    std::string identifier(*entry);
                    if (!identifier.starts_with(prefix) || !shouldGo(identifier))
                        continue;
                    webkit_user_content_filter_store_remove(store.get(), identifier.c_str(), nullptr, continueWith,
                        callbackData([store](GObject*, GAsyncResult* result) {
                            webkit_user_content_filter_store_remove_finish(store.get(), result, nullptr);
                        }));
                }
                g_strfreev(identifiers);
            }));
    }

    // Removes the names of the pieces of the list's texts in the folder but `kept`'s.
    void removePieceNameFiles(const std::filesystem::path& folder, const std::string& prefix, const std::string& kept = {})
    {
        std::error_code error;
        for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
            auto fileName = entry->path().filename().string();
            if (fileName.starts_with(prefix) && fileName.ends_with(kPieceNamesExtension) && fileName != kept) {
                std::error_code removal;
                std::filesystem::remove(entry->path(), removal);
            }
        }
    }

    // The newest text of the list has all its pieces in: it names them beside its forms, so that a
    // later run finds them without reading the list's text, and the forms of the list it does not
    // use go (earlier texts', pieces a quit left, those named the way of an earlier version).
    void keepOnlyNewestForms(const StorePtr& store, const std::filesystem::path& folder, const std::string& listKey,
        const std::string& prefix, const std::string& name, const std::vector<std::string>& names)
    {
        listTexts()[listKey].newestPieces = std::set(names.begin(), names.end());
        pieceNameFiles().dispatch([folder, prefix, name, names] {
            auto kept = names.size() > 1 ? name + std::string(kPieceNamesExtension) : std::string();
            if (!kept.empty()) {
                std::string lines;
                for (const auto& piece : names)
                    lines += piece + "\n";
                (void)writeFileAtomically(folder / kept, lines);
            }
            removePieceNameFiles(folder, prefix, kept);
        });
        removeForms(store, prefix, [listKey, name](const std::string& identifier) {
            // A newer text that came meanwhile decides at its own end.
            auto& texts = listTexts()[listKey];
            return texts.newest == name && texts.newestPieces && !texts.newestPieces->contains(identifier);
        });
    }

    // Once in a run, before a folder's forms are used: what earlier runs left there goes, off the
    // main loop. The forms named by an earlier version (the list's text's digest and the piece's
    // place, which moved for every piece after a changed rule), and the temporary files of filter
    // compilers a quit killed.
    void removeLeftoversOnce(const std::filesystem::path& folder)
    {
        static std::set<std::filesystem::path> s_cleaned;
        if (!s_cleaned.insert(folder).second)
            return;
        pieceNameFiles().dispatch([folder] {
            static const std::regex earlierPiece(std::string(kEngineFilePrefix) + "[0-9a-f]{32}-[0-9a-f]{64}-[0-9]+of[0-9]+");
            std::error_code error;
            for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
                if (std::regex_match(entry->path().filename().string(), earlierPiece)) {
                    std::error_code removal;
                    std::filesystem::remove(entry->path(), removal);
                }
            }
            FilterCompilerPool::removeStaleTemporaryFolders(folder);
        });
    }

    // The pieces of one text of a list, each loaded where an earlier run (or an earlier text of the
    // list) kept it, the others compiled: by the filter compiler programs, which keep the engine's
    // reading of the JSON off the main loop, or without them here, one piece handed to the engine
    // per turn of the loop. A piece compiled before a quit is kept, so a later run compiles only
    // those still missing. Without the pieces' JSON (forms found kept, the list's text not read) a
    // missing piece hands the list on to `whenAPieceIsMissing` instead. Once a newer text of the
    // list came (or the list was removed), it stops, and a piece compiled since goes unless the
    // newest text uses it.
    class PieceCompilation : public std::enable_shared_from_this<PieceCompilation> {
    public:
        struct Text {
            std::string key;
            std::uint64_t ticket;
            FilterCompilerPool::Batch batch;
            std::string listKey;
            std::string listIdentifier;
            // The text's name, which names its one piece, or its list of pieces.
            std::string name;
        };

        PieceCompilation(Text text, std::vector<std::string> names, std::vector<std::string> pieces,
            std::function<void()> whenAPieceIsMissing = {})
            : m_text(std::move(text))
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
            // Forms compiled earlier from the same pieces are loaded in milliseconds.
            for (std::size_t index = 0; index < m_names.size(); ++index)
                load(index, false);
        }

    private:
        const std::string& name(std::size_t index) const { return m_names[index]; }
        bool isCurrent() const { return isCurrentCompilation(m_text.key, m_text.ticket); }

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
            if (m_hasFailed || !isCurrent())
                return;
            if (m_pieces.empty()) {
                m_hasFailed = true;
                m_whenAPieceIsMissing();
                return;
            }
            auto& compilers = FilterCompilerPool::shared();
            if (!compilers.hasProgram()) {
                m_compiledHere.push_back(index);
                if (m_compiledHere.size() == 1)
                    compileHere();
                return;
            }
            compilers.compile(m_folder, name(index), m_pieces[index],
                [self = shared_from_this(), index](std::optional<std::string> refusal) {
                    if (refusal == FilterCompilerPool::kDropped)
                        return;
                    if (!self->isCurrent()) {
                        self->letGoUnlessNewestUses(index);
                        return;
                    }
                    if (refusal)
                        self->fail(*refusal);
                    else
                        self->load(index, true);
                },
                m_text.batch);
        }

        // The first of the pieces compiled here, which the engine reads on this thread: the next
        // waits for the next turn of the loop.
        void compileHere()
        {
            if (m_compiledHere.empty() || m_hasFailed || !isCurrent())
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
                    if (!self->isCurrent()) {
                        webkit_user_content_filter_unref(filter);
                        self->letGoUnlessNewestUses(index);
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
            if (++m_loadedCount < m_filters.size() || m_hasFailed || !isCurrent())
                return;
            auto& texts = listTexts()[m_text.listKey];
            if (texts.newest == m_text.name && !texts.isRemoved)
                keepOnlyNewestForms(m_store, m_folder, m_text.listKey, identifierPrefix(m_text.listIdentifier), m_text.name, m_names);
            compilationDidEnd(m_text.key, m_text.ticket, std::move(m_filters), {});
        }

        // A piece compiled for a text that a newer one (or a removal) superseded meanwhile stays
        // only while the newest text, once whole, uses it; before that, its end decides.
        void letGoUnlessNewestUses(std::size_t index)
        {
            const auto& texts = listTexts()[m_text.listKey];
            if (!texts.isRemoved && (!texts.newestPieces || texts.newestPieces->contains(name(index))))
                return;
            webkit_user_content_filter_store_remove(m_store.get(), name(index).c_str(), nullptr, continueWith,
                callbackData([store = m_store](GObject*, GAsyncResult* result) {
                    webkit_user_content_filter_store_remove_finish(store.get(), result, nullptr);
                }));
        }

        void fail(const std::string& reason)
        {
            if (std::exchange(m_hasFailed, true))
                return;
            fmt::print(stderr, "webkitgtk: the engine did not compile rule list \"{}\": {}\n", m_text.listIdentifier, reason);
            compilationDidEnd(m_text.key, m_text.ticket, {}, reason);
        }

        Text m_text;
        std::vector<std::string> m_names;
        std::filesystem::path m_folder;
        // Each piece's JSON until its compiled form is in.
        std::vector<std::shared_ptr<const std::string>> m_pieces;
        StorePtr m_store;
        ContentFilters m_filters;
        std::size_t m_loadedCount { 0 };
        std::deque<std::size_t> m_compiledHere;
        std::function<void()> m_whenAPieceIsMissing;
        bool m_hasFailed { false };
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

    // A stable hash of a rule's text, the same in every run: where a piece ends.
    std::uint64_t ruleHash(std::string_view rule)
    {
        std::uint64_t hash = 14695981039346656037ull;
        for (unsigned char character : rule) {
            hash ^= character;
            hash *= 1099511628211ull;
        }
        return hash;
    }

    // Reads the names of a text's pieces (its ".pieces" file) off the main loop, after the writes
    // of such files asked for before, and hands them to the main loop: nothing when there are none.
    void readPieceNames(const std::filesystem::path& file, std::function<void(std::optional<std::vector<std::string>>)> completion)
    {
        pieceNameFiles().dispatch([file, completion = std::move(completion)]() mutable {
            std::optional<std::vector<std::string>> names;
            if (auto bytes = readFile(file, 1 << 20)) {
                std::vector<std::string> read;
                std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
                for (std::size_t start = 0; start < text.size();) {
                    auto end = text.find('\n', start);
                    if (end == std::string_view::npos)
                        break;
                    if (end > start)
                        read.emplace_back(text.substr(start, end - start));
                    start = end + 1;
                }
                if (!read.empty())
                    names = std::move(read);
            }
            RunLoop::main().post([names = std::move(names), completion = std::move(completion)]() mutable { completion(std::move(names)); });
        });
    }

} // namespace

std::vector<std::string> contentFilterPieces(std::string_view json, std::size_t rulesPerPiece, const std::function<bool()>& isGivenUp)
{
    constexpr std::size_t kStepsBetweenAsks = 4096;
    auto givesUpAt = [&](std::size_t step) { return step % kStepsBetweenAsks == 0 && isGivenUp && isGivenUp(); };
    if (givesUpAt(0))
        return {};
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
    // A piece ends after a rule whose hash says so, one in `rulesPerPiece` on average; only a run of
    // rules none of which does is cut by their number.
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    std::size_t start = 0;
    for (std::size_t index = 0; index < tailStart; ++index) {
        if (givesUpAt(index))
            return {};
        bool endsHere = ruleHash((*rules)[index]) % rulesPerPiece == 0 || index + 1 - start == kLongestPieceFactor * rulesPerPiece;
        if (endsHere || index + 1 == tailStart) {
            ranges.emplace_back(start, index + 1 - start);
            start = index + 1;
        }
    }
    if (ranges.size() <= 1)
        return whole;
    auto tail = joinedRules(std::span(*rules).subspan(tailStart));
    std::vector<std::string> pieces;
    for (auto [first, count] : ranges) {
        // Each piece joins a few thousand rules.
        if (isGivenUp && isGivenUp())
            return {};
        auto piece = "[" + joinedRules(std::span(*rules).subspan(first, count));
        if (!tail.empty())
            piece += "," + tail;
        pieces.push_back(piece + "]");
    }
    return pieces;
}

std::string contentFilterPieceName(const std::string& listIdentifier, std::string_view pieceJSON)
{
    return identifierPrefix(listIdentifier) + ContentRuleList::digestOf(pieceJSON);
}

void compiledContentFilter(const std::shared_ptr<const ContentRuleList>& list, const std::filesystem::path& folder,
    std::shared_ptr<const std::string> text, ContentFilterCompletion completion)
{
    removeLeftoversOnce(folder);
    auto prefix = identifierPrefix(list->identifier());
    auto listKey = (folder / prefix).string();
    auto name = prefix + list->digest();
    auto key = (folder / name).string();
    // A text given is the list's newest; so is the first one asked for in this run.
    auto& texts = listTexts()[listKey];
    if ((text || texts.newest.empty()) && texts.newest != name)
        texts = ListTexts { .newest = name, .newestPieces = std::nullopt, .isRemoved = false };
    auto [entry, isNew] = compilations().try_emplace(
        key, Compilation { listKey, {}, ++s_nextTicket, FilterCompilerPool::shared().newBatch(), false, {}, {} });
    auto& compilation = entry->second;
    std::erase_if(compilation.lists, [](const auto& user) { return user.expired(); });
    if (std::ranges::none_of(compilation.lists, [&](const auto& user) { return user.lock() == list; }))
        compilation.lists.push_back(list);
    if (text)
        supersedeEarlierTexts(listKey, key);
    if (compilation.isDone) {
        completion(compilation.filters, {});
        return;
    }
    compilation.waiting.push_back(std::move(completion));
    if (!isNew)
        return;
    PieceCompilation::Text named { key, compilation.ticket, compilation.batch, listKey, list->identifier(), name };
    bool hasText = text != nullptr;
    auto compileFromText = [weakList = std::weak_ptr(list), text = std::move(text), named, folder]() mutable {
        // The pieces of a large list's JSON, and their digests, take a while, and a kept list's text
        // is read from its file: a worker does it.
        WorkerPool::shared().dispatch([weakList, text = std::move(text), named, folder]() mutable {
            auto list = weakList.lock();
            if (!text && list)
                text = list->encodedContentRuleList();
            if (!list || !text) {
                RunLoop::main().post([named, reason = std::string(list ? "the rule list's text is gone" : "the rule list is gone")] {
                    compilationDidEnd(named.key, named.ticket, {}, reason);
                });
                return;
            }
            // A quit ends the cutting, and the compile with it: what is kept is compiled again next time.
            auto pieces = contentFilterPieces(*text, kContentFilterPieceRules, isProcessQuitting);
            if (pieces.empty())
                return;
            std::vector<std::string> names;
            if (pieces.size() == 1)
                names.push_back(named.name);
            else {
                for (const auto& piece : pieces)
                    names.push_back(contentFilterPieceName(named.listIdentifier, piece));
            }
            auto compilation = std::make_shared<PieceCompilation>(named, std::move(names), std::move(pieces));
            list.reset();
            text.reset();
            RunLoop::main().post([compilation, folder] { compilation->start(folder); });
        });
    };
    if (hasText) {
        compileFromText();
        return;
    }
    // A list found kept whose forms are all there loads them without reading its text, a large
    // list's some MiB: its one piece, or the pieces its text's names name. With a piece missing its
    // text is read and the missing pieces compiled.
    auto store = StorePtr::adopt(webkit_user_content_filter_store_new(folder.c_str()));
    webkit_user_content_filter_store_fetch_identifiers(store.get(), nullptr, continueWith,
        callbackData([store, named, folder, compileFromText = std::move(compileFromText)](GObject*, GAsyncResult* result) mutable {
            std::set<std::string> identifiers;
            if (gchar** found = webkit_user_content_filter_store_fetch_identifiers_finish(store.get(), result)) {
                for (gchar** entry = found; *entry; ++entry)
                    identifiers.emplace(*entry);
                g_strfreev(found);
            }
            auto loadKept = [named, folder, compileFromText](std::vector<std::string> names) mutable {
                auto compilation = std::make_shared<PieceCompilation>(named, std::move(names), std::vector<std::string> {},
                    [compileFromText]() mutable { compileFromText(); });
                compilation->start(folder);
            };
            if (identifiers.contains(named.name)) {
                loadKept({ named.name });
                return;
            }
            readPieceNames(folder / (named.name + std::string(kPieceNamesExtension)),
                [identifiers = std::move(identifiers), loadKept, compileFromText](std::optional<std::vector<std::string>> names) mutable {
                    if (names && std::ranges::all_of(*names, [&](const auto& piece) { return identifiers.contains(piece); }))
                        loadKept(std::move(*names));
                    else
                        compileFromText();
                });
        }));
}

void removeContentFilterForms(const std::string& listIdentifier, const std::filesystem::path& folder)
{
    removeLeftoversOnce(folder);
    auto prefix = identifierPrefix(listIdentifier);
    auto listKey = (folder / prefix).string();
    listTexts()[listKey] = ListTexts { .newest = {}, .newestPieces = std::nullopt, .isRemoved = true };
    supersedeEarlierTexts(listKey, std::nullopt);
    std::erase_if(compilations(), [&](const auto& entry) { return entry.second.listKey == listKey; });
    pieceNameFiles().dispatch([folder, prefix] { removePieceNameFiles(folder, prefix); });
    auto store = StorePtr::adopt(webkit_user_content_filter_store_new(folder.c_str()));
    // Unless the list came back meanwhile (a text of it given again), whose newest text then decides.
    removeForms(store, prefix, [listKey](const std::string&) { return listTexts()[listKey].isRemoved; });
}

} // namespace platform
