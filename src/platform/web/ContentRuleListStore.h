#pragma once

#include "platform/foundation/Error.h"
#include "platform/runloop/SerialQueue.h"
#include "platform/web/ContentRuleList.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Compiled rule lists kept by identifier in a folder, so that a list is compiled once and
// looked up on later runs. Each list is one file, written atomically; its name is the
// identifier percent-encoded, so no identifier can reach outside the folder. A list is kept
// only once the default web engine has compiled it too, so a list the engine refuses fails here
// rather than leaving pages unfiltered later; a list looked up is handed out once that engine has
// its compiled form ready, which the list does not hold: it keeps no text of its own but reads its
// file when asked for it. The files are read, written and removed, and lists read from their text,
// on a worker in the order asked for; completions come on the main loop, never before the call
// returns.
class ContentRuleListStore : public std::enable_shared_from_this<ContentRuleListStore> {
public:
    using ListCompletion = std::function<void(Expected<std::shared_ptr<const ContentRuleList>>)>;

    // The folder is made when the first list is stored.
    static std::shared_ptr<ContentRuleListStore> storeWithFolder(std::filesystem::path);

    const std::filesystem::path& folder() const { return m_folder; }

    // Compiles and stores the list, replacing one of the same identifier. A list that does not
    // compile leaves the stored one as it was. A request for the identifier and text of a
    // compilation still running joins it. Only the newest request of an identifier counts: a
    // compilation that a newer one or a removal of the identifier came after stores nothing, and
    // fails with ContentRuleListStoreCompileFailed.
    void compileContentRuleList(std::string identifier, std::string encodedContentRuleList, ListCompletion);
    // An identifier without a stored list fails with ContentRuleListStoreLookUpFailed.
    void lookUpContentRuleList(std::string identifier, ListCompletion);
    // Sorted.
    void getAvailableContentRuleListIdentifiers(std::function<void(std::vector<std::string>)>);
    // What a removal does with the engine's compiled forms of the list: they go with it, unless the
    // list is about to be compiled anew, whose new text may share pieces with the old one.
    enum class EngineForms { removed, keptForANewText };
    // An identifier without a stored list fails with ContentRuleListStoreRemoveFailed; the engine's
    // forms go all the same (when they are to).
    void removeContentRuleList(
        std::string identifier, std::function<void(std::optional<Error>)>, EngineForms = EngineForms::removed);

private:
    explicit ContentRuleListStore(std::filesystem::path folder)
        : m_folder(std::move(folder))
    {
    }
    struct Compilation {
        // Shared with the worker that reads it: a large list's text is never copied on the main loop.
        std::shared_ptr<const std::string> source;
        // Names the compilation in the reports of its steps, which need not carry the text.
        std::uint64_t ticket;
        std::vector<ListCompletion> waiting;
        // A newer compilation or a removal of the identifier came after it.
        bool isSuperseded { false };
    };

    static std::filesystem::path fileForIdentifier(const std::filesystem::path& folder, const std::string&);
    static std::filesystem::path identifierFileFor(const std::filesystem::path& listFile);
    // On the store's worker.
    static Expected<std::shared_ptr<const ContentRuleList>> store(
        const std::filesystem::path& folder, std::shared_ptr<const ContentRuleList>, const std::string& text);
    static Expected<std::shared_ptr<const ContentRuleList>> readList(
        const std::filesystem::path& folder, const std::string& identifier);
    // Back on the main loop with the list read from its text: the engine compiles it next.
    void compiled(const std::string& identifier, std::uint64_t ticket, Expected<std::shared_ptr<const ContentRuleList>>);
    // Back on the main loop with a list read from its file: the engine gets it ready next.
    void makeReady(std::string identifier, std::uint64_t generation, std::shared_ptr<const ContentRuleList>,
        ListCompletion);
    void compilationDidEnd(
        const std::string& identifier, std::uint64_t ticket, Expected<std::shared_ptr<const ContentRuleList>>);
    // The compilations of the identifier under way from now on store nothing.
    void supersedeCompilations(const std::string& identifier);
    bool isSuperseded(const std::string& identifier, std::uint64_t ticket) const;

    std::filesystem::path m_folder;
    // Compilations the engine is still working on, by identifier.
    std::multimap<std::string, Compilation, std::less<>> m_compilations;
    // Lists compiled in this run, so a lookup does not compile the file again.
    std::map<std::string, std::weak_ptr<const ContentRuleList>, std::less<>> m_loaded;
    // Renewed by every removal, so that a lookup read before it is not kept.
    std::uint64_t m_generation { 0 };
    std::uint64_t m_nextTicket { 0 };
    // The files' reads, writes and removals, one after another on a worker in the order asked for;
    // and beside them the lists read from their text, one at a time.
    SerialQueue m_files;
    // A list read at the process's end would be kept by nobody.
    SerialQueue m_compilationQueue { WorkerPool::AtProcessEnd::letGo };
};

} // namespace platform
